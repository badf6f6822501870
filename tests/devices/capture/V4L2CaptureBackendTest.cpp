/*
 * Tests V4L2CaptureBackend over a fake device folder: FakeDeviceFolder makes plain files for node
 * names and gives the backend a probe function that answers from a map keyed by file name, so
 * listing, identification, permission, hot-plug and session opening run with no kernel devices.
 * Node files are what the backend finds, and the map decides what each probe of them reports.
 * Tests check the device order, ids taken from by-id links or else from bus and card, the rule for
 * denied permission, hot-plug signals seen through QSignalSpy, that probing happens off the main
 * thread while answers arrive on it, and that VideoCaptureDeviceDiscovery shows only the newest of
 * overlapping refreshes.
 */
#include "devices/capture/V4L2CaptureBackend.h"
#include "devices/capture/VideoCaptureDeviceDiscovery.h"

#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>

namespace tv::devices {
namespace {

// A probe result for a capture node with the uvcvideo driver and one format, 1280 by 720 YUYV at a
// fixed 30 frames a second.
V4L2NodeProbe captureNode(const char* card, const char* busInfo)
{
    V4L2NodeProbe probe;
    probe.outcome = V4L2NodeProbe::Outcome::capture;
    probe.card = QString::fromLatin1(card);
    probe.busInfo = QString::fromLatin1(busInfo);
    probe.driver = QStringLiteral("uvcvideo");
    probe.formats = {CaptureFormat{1280, 720, QStringLiteral("YUYV"), {{30, 30}}}};
    return probe;
}

// A probe result with only an outcome and an errno value; card, bus and formats stay empty.
V4L2NodeProbe nodeOf(V4L2NodeProbe::Outcome outcome, int error = 0)
{
    V4L2NodeProbe probe;
    probe.outcome = outcome;
    probe.error = error;
    return probe;
}

// A /dev of plain files whose kernel answers the test scripts by node name.
class FakeDeviceFolder {
public:
    // The answer is stored before the file is made, so a watcher rescan that finds the new file
    // can already probe it.
    void add(const QString& node, V4L2NodeProbe probe)
    {
        answers[node] = std::move(probe);
        QFile file(dev.filePath(node));
        (void)file.open(QIODevice::WriteOnly);
    }
    // Deletes only the file; its answer stays in the map.
    void remove(const QString& node) { QFile::remove(dev.filePath(node)); }
    // Creates the by-id folder if needed and a symbolic link named name that points at the node
    // file.
    void linkById(const QString& name, const QString& node)
    {
        QDir().mkpath(byId());
        QFile::link(dev.filePath(node), QDir(byId()).filePath(name));
    }
    [[nodiscard]] QString byId() const { return dev.filePath(QStringLiteral("v4l/by-id")); }

    // watch sets whether the backend follows changes to the folder itself.
    V4L2CaptureBackend::Options options(bool watch)
    {
        V4L2CaptureBackend::Options o;
        o.deviceFolder = dev.path();
        o.byIdFolder = byId();
        o.watchForChanges = watch;
        // The probe captures this, so the folder must outlive the backend, which every test gets
        // by declaring the folder first; a node with no answer fails with ENOTTY.
        o.probe = [this](const QString& path) {
            const auto it = answers.find(QFileInfo(path).fileName());
            return it == answers.end() ? nodeOf(V4L2NodeProbe::Outcome::failed, ENOTTY) : it->second;
        };
        return o;
    }

    tv::test::TempFolder dev;
    // Tests may overwrite an entry to change what the next probe of that node reports.
    std::map<QString, V4L2NodeProbe> answers;
};

// Nodes are added out of order to show that the listing orders them by number and not by name,
// since "video10" sorts before "video2" as text.
TEST(V4L2CaptureBackend, IdentifiesCaptureNodesByIdElseByBusAndCard)
{
    FakeDeviceFolder folder;
    folder.add(QStringLiteral("video10"), captureNode("Cam C", "usb-3"));
    folder.add(QStringLiteral("video0"), captureNode("Cam A", "usb-1"));
    folder.add(QStringLiteral("video1"), nodeOf(V4L2NodeProbe::Outcome::notCapture));
    folder.add(QStringLiteral("video2"), captureNode("Cam B", "usb-2"));
    // Same card on the same bus, so it must merge with video2 into one device.
    folder.add(QStringLiteral("video3"), captureNode("Cam B", "usb-2"));  // second node of the same card
    folder.linkById(QStringLiteral("usb-Cam_A-video-index0"), QStringLiteral("video0"));
    V4L2CaptureBackend backend(folder.options(false));

    const auto devices = backend.devices();

    // Five nodes give three devices: video1 is not a capture node and video3 joins video2.
    ASSERT_EQ(devices.size(), 3U);
    // A node with a by-id link takes the link's name as its id; the others take bus and card
    // joined by a space.
    EXPECT_EQ(devices[0].info, (VideoCaptureDeviceInfo{QStringLiteral("usb-Cam_A-video-index0"),
                                                       QStringLiteral("Cam A"), QStringLiteral("uvcvideo"), true, false}));
    EXPECT_EQ(devices[1].info.id, QStringLiteral("usb-2 Cam B"));
    EXPECT_EQ(devices[2].info.id, QStringLiteral("usb-3 Cam C")) << "video10 comes after video2";
    EXPECT_EQ(devices[0].formats.size(), 1U);
    // The default device is the first one listed.
    EXPECT_EQ(backend.defaultDevice()->info.id, QStringLiteral("usb-Cam_A-video-index0"));
}

// Permission is denied only when there is at least one node and each of them refuses; no nodes
// counts as authorized.
TEST(V4L2CaptureBackend, PermissionIsDeniedOnlyWhenEveryNodeRefuses)
{
    struct Case {
        const char* what;
        std::vector<V4L2NodeProbe> nodes;
        CaptureAuthorization status;
    };
    const Case cases[] = {
        {"no nodes", {}, CaptureAuthorization::authorized},
        {"every node refuses",
         {nodeOf(V4L2NodeProbe::Outcome::denied, EACCES), nodeOf(V4L2NodeProbe::Outcome::denied, EPERM)},
         CaptureAuthorization::denied},
        {"one capture node opens",
         {nodeOf(V4L2NodeProbe::Outcome::denied, EACCES), captureNode("Cam", "usb-1")},
         CaptureAuthorization::authorized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDeviceFolder folder;
        for (std::size_t i = 0; i < c.nodes.size(); ++i)
            folder.add(QStringLiteral("video%1").arg(i), c.nodes[i]);
        V4L2CaptureBackend backend(folder.options(false));
        std::optional<bool> granted;

        // requestAccess answers before it returns, with whether the status is authorized.
        backend.requestAccess([&](bool answer) { granted = answer; });

        EXPECT_EQ(backend.authorizationStatus(), c.status);
        EXPECT_EQ(granted, c.status == CaptureAuthorization::authorized) << "answered at once, nobody is asked";
    }
}

TEST(V4L2CaptureBackend, HotPlugSignalsTheDevicesThatCameAndWent)
{
    FakeDeviceFolder folder;
    folder.add(QStringLiteral("video0"), captureNode("Cam A", "usb-1"));
    V4L2CaptureBackend backend(folder.options(true));
    // Spies are attached before the change so no signal is missed.
    QSignalSpy connected(&backend, &CaptureBackend::deviceConnected);
    QSignalSpy disconnected(&backend, &CaptureBackend::deviceDisconnected);
    // A list read between the change and the watch's rescan must not hide
    // the connection.
    folder.add(QStringLiteral("video2"), captureNode("Cam B", "usb-2"));
    (void)backend.devices();

    // The connection is still signalled once, even though devices() already read the new node
    // before the watcher's rescan.
    ASSERT_TRUE(tv::test::waitUntil([&] { return connected.count() == 1; }));
    EXPECT_EQ(connected.front().front().value<VideoCaptureDeviceInfo>().id, QStringLiteral("usb-2 Cam B"));

    // Removing the file is enough for the watcher to signal the device as gone.
    folder.remove(QStringLiteral("video0"));
    ASSERT_TRUE(tv::test::waitUntil([&] { return disconnected.count() == 1; }));
    EXPECT_EQ(disconnected.front().front().value<VideoCaptureDeviceInfo>().id, QStringLiteral("usb-1 Cam A"));
    // The removal does not raise a second connection.
    EXPECT_EQ(connected.count(), 1);
}

TEST(V4L2CaptureBackend, SessionOfANodeThatNoLongerOpensFailsWithItsReason)
{
    FakeDeviceFolder folder;
    folder.add(QStringLiteral("video0"), captureNode("Cam A", "usb-1"));
    V4L2CaptureBackend backend(folder.options(false));
    ASSERT_EQ(backend.devices().size(), 1U);
    platform::SerialQueue videoData(QStringLiteral("test.videoData"));

    // The first open probes a node that still answers as a capture node.
    EXPECT_TRUE(backend.openSession(QStringLiteral("usb-1 Cam A"), {}, videoData, {}).ok());
    // The node now refuses, so the next open's fresh probe fails.
    folder.answers[QStringLiteral("video0")] = nodeOf(V4L2NodeProbe::Outcome::denied, EACCES);
    const auto refused = backend.openSession(QStringLiteral("usb-1 Cam A"), {}, videoData, {});

    ASSERT_FALSE(refused.ok());
    // The session error is the text of the probe's errno, here EACCES.
    EXPECT_EQ(refused.error(), QStringLiteral("Permission denied"));
    // An id that matches no listed device is refused.
    EXPECT_FALSE(backend.openSession(QStringLiteral("unknown"), {}, videoData, {}).ok());
}

// True only on the thread of the QCoreApplication instance.
bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

TEST(V4L2CaptureBackend, RefreshesAndHotPlugRescansProbeOffTheMainThreadAndAnswerOnIt)
{
    FakeDeviceFolder folder;
    folder.add(QStringLiteral("video0"), captureNode("Cam A", "usb-1"));
    V4L2CaptureBackend::Options options = folder.options(false);
    std::atomic<int> mainThreadProbes{0};
    // Wraps the folder's probe to count probes that run on the main thread.
    options.probe = [&mainThreadProbes, probe = options.probe](const QString& path) {
        if (onMainThread())
            ++mainThreadProbes;
        return probe(path);
    };
    V4L2CaptureBackend backend(options);
    mainThreadProbes = 0;  // construction probes where the backend is made
    folder.add(QStringLiteral("video1"), captureNode("Cam B", "usb-2"));
    std::optional<std::size_t> listed;
    bool answeredOnMain = false;
    // listDevices returns at once and calls the callback later with the list and the status.
    backend.listDevices([&](std::vector<CaptureDevice> devices, CaptureAuthorization) {
        listed = devices.size();
        answeredOnMain = onMainThread();
    });
    // Nothing is answered before listDevices returns.
    EXPECT_FALSE(listed) << "the caller does not wait for the nodes";
    ASSERT_TRUE(tv::test::waitUntil([&] { return listed.has_value(); }));
    // The list includes video1, added after construction, so listDevices probes the folder again.
    EXPECT_EQ(*listed, 2U);
    EXPECT_TRUE(answeredOnMain);

    QSignalSpy disconnected(&backend, &CaptureBackend::deviceDisconnected);
    folder.remove(QStringLiteral("video0"));
    // rescan also returns before probing, so no signal has been raised yet.
    backend.rescan();
    EXPECT_EQ(disconnected.count(), 0);
    ASSERT_TRUE(tv::test::waitUntil([&] { return disconnected.count() == 1; }));
    // After the rescan only Cam B is known.
    EXPECT_EQ(backend.knownDevices().size(), 1U);
    // No probe ran on the main thread after construction, neither for the list nor for the rescan.
    EXPECT_EQ(mainThreadProbes, 0);
}

TEST(V4L2CaptureBackend, TheDiscoveryShowsTheNewestRefreshAndNamesADeviceThatWent)
{
    FakeDeviceFolder folder;
    folder.add(QStringLiteral("video0"), captureNode("Cam A", "usb-1"));
    V4L2CaptureBackend::Options options = folder.options(false);
    QSemaphore held;
    std::atomic<bool> hold{false};
    // While hold is set each probe waits for a permit on held, up to 5000 ms, which keeps a
    // refresh in flight.
    options.probe = [&held, &hold, probe = options.probe](const QString& path) {
        if (hold)
            (void)held.tryAcquire(1, 5000);
        return probe(path);
    };
    V4L2CaptureBackend backend(options);
    VideoCaptureDeviceDiscovery discovery(backend);
    // The construction's refresh must finish before the list is read.
    ASSERT_TRUE(tv::test::waitUntil([&] { return !discovery.isRefreshing(); }));
    ASSERT_EQ(discovery.availableDevices().size(), 1);
    std::vector<qsizetype> published;
    QObject::connect(&discovery, &VideoCaptureDeviceDiscovery::availableDevicesChanged,
                     [&] { published.push_back(discovery.availableDevices().size()); });

    // The first refresh starts while probes wait, so it can only see video0; the second is asked
    // after Cam B was added.
    hold = true;
    discovery.refreshDevices();  // its probe waits on the first node
    folder.add(QStringLiteral("video1"), captureNode("Cam B", "usb-2"));
    discovery.refreshDevices();  // asked after Cam B came
    hold = false;
    // One permit lets a waiting probe go on; later probes no longer wait since hold is false.
    held.release();
    ASSERT_TRUE(tv::test::waitUntil([&] { return !discovery.isRefreshing(); }));
    // Only one list, of two devices, is published: the first refresh's one-device answer is
    // dropped because a newer refresh was asked.
    EXPECT_EQ(published, std::vector<qsizetype>{2}) << "an older refresh's answer is never shown";

    folder.remove(QStringLiteral("video0"));
    // After video0 is removed, a rescan reports Cam A's disconnection to the discovery.
    backend.rescan();
    // The lost device keeps its name, so the user can be told which one went.
    ASSERT_TRUE(tv::test::waitUntil([&] { return !discovery.lostDevices().isEmpty(); }));
    EXPECT_EQ(discovery.lostDevices().front().name, QStringLiteral("Cam A"));
    ASSERT_EQ(discovery.availableDevices().size(), 1);
    EXPECT_EQ(discovery.availableDevices().front().name, QStringLiteral("Cam B"));
}

}  // namespace
}  // namespace tv::devices
