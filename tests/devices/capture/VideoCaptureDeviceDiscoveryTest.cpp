/*
 * Tests VideoCaptureDeviceDiscovery against FakeCaptureBackend, where each call and signal is
 * answered synchronously so nothing needs to wait. The discovery copies the backend's devices into
 * availableDevices, follows plug and unplug with no call, and signals availableDevicesChanged on
 * each refresh, even when the list is unchanged. requestAccess refreshes only on authorization,
 * asks the backend only while it is undecided, and follows the answer. The tests also check that
 * equality and qHash of VideoCaptureDeviceInfo depend on each of its five fields.
 */
#include "devices/capture/VideoCaptureDeviceDiscovery.h"

#include "devices/capture/FakeCaptureBackend.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tv::devices {
namespace {

using test::FakeCaptureBackend;

TEST(CaptureDeviceDiscovery, PluggingACameraFillsTheListWithoutACall)
{
    FakeCaptureBackend backend;
    VideoCaptureDeviceDiscovery discovery(backend);
    EXPECT_TRUE(discovery.availableDevices().isEmpty());

    // Plugging updates the list synchronously, with no refreshDevices call.
    backend.plug(test::cameraNamed(QStringLiteral("cam-1"), QStringLiteral("Cam 1")));
    ASSERT_EQ(discovery.availableDevices().size(), 1);
    EXPECT_EQ(discovery.availableDevices().front().name, QStringLiteral("Cam 1"));

    backend.unplug(QStringLiteral("cam-1"));
    EXPECT_TRUE(discovery.availableDevices().isEmpty());
}

// Flags are copied as they are and the backend's order is kept: B before A, and a disconnected
// device is still listed.
TEST(CaptureDeviceDiscovery, ListsEveryDeviceInOrderWithItsFlags)
{
    FakeCaptureBackend backend;
    auto suspended = test::cameraNamed(QStringLiteral("b"), QStringLiteral("B"));
    suspended.info.isSuspended = true;
    auto gone = test::cameraNamed(QStringLiteral("a"), QStringLiteral("A"));
    gone.info.isConnected = false;
    backend.connected = {suspended, gone};

    VideoCaptureDeviceDiscovery discovery(backend);

    ASSERT_EQ(discovery.availableDevices().size(), 2);
    EXPECT_EQ(discovery.availableDevices()[0], suspended.info);
    EXPECT_EQ(discovery.availableDevices()[1], gone.info);
}

// Two refreshes of an unchanged list give equal lists and two signals, one for each refresh.
TEST(CaptureDeviceDiscovery, TwoRefreshesPublishEqualListsAndNotifyTwice)
{
    FakeCaptureBackend backend;
    backend.connected = {test::cameraNamed(QStringLiteral("a"), QStringLiteral("A"))};
    VideoCaptureDeviceDiscovery discovery(backend);
    QSignalSpy changed(&discovery, &VideoCaptureDeviceDiscovery::availableDevicesChanged);

    discovery.refreshDevices();
    const auto first = discovery.availableDevices();
    discovery.refreshDevices();

    EXPECT_EQ(discovery.availableDevices(), first);
    EXPECT_EQ(changed.count(), 2);
}

TEST(CaptureDeviceDiscovery, DeviceInfoEqualityAndHashCoverEveryField)
{
    // Fields in order: id, name, modelID, isConnected, isSuspended.
    const VideoCaptureDeviceInfo base{QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("m"), true, false};
    // Five copies, each differing from base in exactly one field.
    std::vector<VideoCaptureDeviceInfo> changed(5, base);
    changed[0].id = QStringLiteral("ID");
    changed[1].name = QStringLiteral("N");
    changed[2].modelID = QStringLiteral("M");
    changed[3].isConnected = false;
    changed[4].isSuspended = true;
    for (const auto& other : changed) {
        EXPECT_NE(other, base);
        // Each field must change the hash as well as equality.
        EXPECT_NE(qHash(other), qHash(base));
    }
    // A copy hashes like the original.
    EXPECT_EQ(qHash(base), qHash(VideoCaptureDeviceInfo(base)));
}

TEST(CaptureDeviceDiscovery, AccessByPermission)
{
    struct Case {
        const char* what;
        CaptureAuthorization status;
        bool granted;
        CaptureAuthorization after;
        int prompts;
        bool refreshed;
    };
    // Decided statuses never prompt; only authorized gives true and refreshes the list, while
    // denied and restricted answer false at once and leave it empty.
    const Case cases[] = {
        {"authorised: true and refreshed", CaptureAuthorization::authorized, true, CaptureAuthorization::authorized, 0,
         true},
        {"denied: false at once, list kept", CaptureAuthorization::denied, false, CaptureAuthorization::denied, 0,
         false},
        {"restricted: false at once", CaptureAuthorization::restricted, false, CaptureAuthorization::restricted, 0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCaptureBackend backend;
        backend.authorization = c.status;
        VideoCaptureDeviceDiscovery discovery(backend);
        // The camera appears after construction, so the list holds it only if requestAccess
        // refreshes.
        backend.connected = {test::cameraNamed(QStringLiteral("a"), QStringLiteral("A"))};
        std::optional<bool> answer;

        discovery.requestAccess([&](bool granted) { answer = granted; });

        EXPECT_EQ(answer, c.granted);
        EXPECT_EQ(discovery.authorizationStatus(), c.after);
        EXPECT_EQ(backend.accessRequests, c.prompts);
        EXPECT_EQ(discovery.availableDevices().size(), c.refreshed ? 1 : 0);
    }
}

// With the status undecided the backend is asked once, and the callback waits until the fake
// backend answers.
TEST(CaptureDeviceDiscovery, UndecidedPermissionPromptsOnceAndFollowsTheAnswer)
{
    for (const bool grant : {false, true}) {
        SCOPED_TRACE(grant ? "granted" : "refused");
        FakeCaptureBackend backend;
        backend.authorization = CaptureAuthorization::notDetermined;
        VideoCaptureDeviceDiscovery discovery(backend);
        EXPECT_EQ(discovery.authorizationStatus(), CaptureAuthorization::notDetermined);
        backend.connected = {test::cameraNamed(QStringLiteral("a"), QStringLiteral("A"))};
        std::optional<bool> answer;

        discovery.requestAccess([&](bool granted) { answer = granted; });
        EXPECT_EQ(backend.accessRequests, 1);
        EXPECT_FALSE(answer.has_value()) << "the answer waits for the user";
        // A grant sets authorized and refreshes the list; a refusal sets denied and leaves the
        // list empty.
        backend.answerAccess(grant);

        EXPECT_EQ(answer, grant);
        EXPECT_EQ(discovery.authorizationStatus(),
                  grant ? CaptureAuthorization::authorized : CaptureAuthorization::denied);
        EXPECT_EQ(discovery.availableDevices().size(), grant ? 1 : 0) << "only a grant refreshes";
    }
}

}  // namespace
}  // namespace tv::devices
