// The test programs' case watchdog (tests/support/CaseWatchdog.h): a stalled
// case ends its program with every thread's stack instead of running into
// CTest's timeout.

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr char kStallVariable[] = "TV_CASE_WATCHDOG_STALL";

}  // namespace

// Run only as the child of the test below: stalls far longer than its limit.
TEST(CaseWatchdogChild, Stalls)
{
    if (qEnvironmentVariableIsEmpty(kStallVariable))
        GTEST_SKIP() << "only started by CaseWatchdog.AStalledCaseEndsItsProgramWithEveryStack";
    std::this_thread::sleep_for(std::chrono::minutes(10));
}

TEST(CaseWatchdog, AStalledCaseEndsItsProgramWithEveryStack)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1StringView(kStallVariable), u"1"_s);
    environment.insert(u"TV_TEST_CASE_SECONDS"_s, u"1"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=CaseWatchdogChild.Stalls"_s});
    // Far less than the stall: only the watchdog can end the child in time.
    const bool finished = child.waitForFinished(120000);
    if (!finished)
        child.kill();
    ASSERT_TRUE(finished) << "the stalled case ran on";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(output.contains(u"*** CaseWatchdogChild.Stalls still runs after 1 s"_s)) << output.toStdString();
    // gdb is one of the test tools; the main thread's stack shows the stall.
    EXPECT_TRUE(output.contains(u"Thread 1 "_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"CaseWatchdogChild_Stalls_Test::TestBody"_s)) << output.toStdString();
}
