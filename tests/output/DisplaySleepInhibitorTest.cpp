/*
 * Tests the display sleep inhibitor against a fake screen-saver service that is exported on a
 * second session-bus connection under a per-process name. The inhibitor's calls therefore land in
 * the fake's recorded lists. The fixture skips when there is no session bus. It registers the fake
 * object at the inhibitor's object path before it claims the service name, and it undoes both and
 * drops the connection afterwards. The tests check that repeated inhibit calls send one request
 * and that release hands back the cookie the fake gave, even when that cookie arrives after
 * release. They also check that a missing service only logs a warning.
 */
#include "diagnostics/AppLogger.h"
#include "output/DisplaySleepInhibitor.h"
#include "output/FakeScreenSaver.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QList>
#include <QStringList>

using namespace tv;

namespace {

class DisplaySleepInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body, since without a session bus neither the fake
        // nor the inhibitor could reach anything.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        // The process id in the name keeps test runs that overlap from claiming the same bus name.
        service = QStringLiteral("com.tessaro.test.ScreenSaver.p%1").arg(QCoreApplication::applicationPid());
        ASSERT_TRUE(fakeConnection.isConnected());
        // ExportAllSlots makes the fake's public slots, Inhibit and UnInhibit, callable over the
        // bus at the path the inhibitor calls.
        ASSERT_TRUE(fakeConnection.registerObject(output::DisplaySleepInhibitor::kObjectPath, &fake,
                                                  QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(fakeConnection.registerService(service));
    }
    void TearDown() override
    {
        fakeConnection.unregisterService(service);
        fakeConnection.unregisterObject(output::DisplaySleepInhibitor::kObjectPath);
        QDBusConnection::disconnectFromBus(fakeConnection.name());
    }

    test::FakeScreenSaver fake;
    // A named connection of its own, apart from the default session connection the inhibitor uses,
    // so the fake answers as a separate bus peer.
    QDBusConnection fakeConnection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-screensaver"));
    QString service;
};

}  // namespace

TEST_F(DisplaySleepInhibitorTest, InhibitsOnceAndReleasesItsCookie)
{
    // The inhibitor talks on the default session connection to this test's service name.
    output::DisplaySleepInhibitor inhibitor(QDBusConnection::sessionBus(), service);
    inhibitor.inhibit(QStringLiteral("Program output"));
    // A second inhibit while the first is pending or held must not send another request, so the
    // fake records a single entry.
    inhibitor.inhibit(QStringLiteral("Program output"));
    ASSERT_TRUE(test::waitUntil([&] { return inhibitor.isHeld(); }));
    // The fake joins application and reason with ": ", so this checks the application name the
    // inhibitor sends and that the reason is passed as given.
    EXPECT_EQ(fake.inhibitedFor, QStringList{QStringLiteral("Tessaro Vanta: Program output")});
    inhibitor.release();
    EXPECT_FALSE(inhibitor.isHeld());
    ASSERT_TRUE(test::waitUntil([&] { return !fake.released.isEmpty(); }));
    // 41 is the first cookie the fake hands out.
    EXPECT_EQ(fake.released, QList<quint32>{41});
}

TEST_F(DisplaySleepInhibitorTest, ReleaseBeforeTheAnswerReturnsTheLateCookie)
{
    output::DisplaySleepInhibitor inhibitor(QDBusConnection::sessionBus(), service);
    inhibitor.inhibit(QStringLiteral("Program output"));
    // Release comes before the reply carrying the cookie, yet UnInhibit must still be sent for
    // that cookie once it arrives.
    inhibitor.release();
    ASSERT_TRUE(test::waitUntil([&] { return !fake.released.isEmpty(); }));
    EXPECT_EQ(fake.released, QList<quint32>{41});
    EXPECT_FALSE(inhibitor.isHeld());
}

// With no service under that name the call fails; the inhibitor must log a warning, keep wanting
// inhibition and hold nothing.
TEST(DisplaySleepInhibitor, WithoutAServiceTheFailureIsOnlyLogged)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    output::DisplaySleepInhibitor inhibitor(QDBusConnection::sessionBus(),
                                            QStringLiteral("com.tessaro.test.NoSuchScreenSaver"));
    QStringList warnings;
    // Collects warnings only; the sink is reset before the assertion so an early return cannot
    // leave it writing into this local list.
    diagnostics::AppLogger::setSink([&](const diagnostics::AppLogger::Record& record) {
        if (record.level == QtWarningMsg)
            warnings.append(record.message);
    });
    inhibitor.inhibit(QStringLiteral("Program output"));
    const bool logged = test::waitUntil([&] { return !warnings.isEmpty(); });
    diagnostics::AppLogger::setSink(nullptr);
    ASSERT_TRUE(logged);
    EXPECT_TRUE(warnings.front().startsWith(QStringLiteral("Display sleep could not be prevented: ")));
    EXPECT_TRUE(inhibitor.isWanted());
    EXPECT_FALSE(inhibitor.isHeld());
    // Release clears the wish even though nothing was held.
    inhibitor.release();
    EXPECT_FALSE(inhibitor.isWanted());
}
