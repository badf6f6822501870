// The application's exit, in a process of its own (tv_quit_probe): players
// of a cue on air and of one playing in the preview, let go of by a worker
// thread after the application object went, are released while the
// QApplication is destroyed. That release used to wait forever for the
// audio engine's queue, which Qt no longer serves by then.

#include "support/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tv::app {
namespace {

// Above the probe's own step limits (four of 30 s) and under the case
// watchdog: a hang ends here as a failure.
constexpr int kExitDeadlineMilliseconds = 200'000;

TEST(ApplicationQuit, PlayersAWorkerLetsGoOfAfterTheApplicationDoNotHoldUpTheExit)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // The probe is a program of its own, without the test main that keeps
    // system libraries mapped for the leak checker, and it leaves on purpose
    // what its exit must not wait for: this case is about the exit ending.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS")); !asan.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":detect_leaks=0"));
    probe.setProcessEnvironment(environment);
    probe.start(QString::fromStdString(tv::test::besideProgram(TV_QUIT_PROBE_FROM_PROGRAM)),
                {tv::test::fixtureFolder() + QStringLiteral("/decoder/h264_aac.mp4")});
    ASSERT_TRUE(probe.waitForStarted());
    const bool exited = probe.waitForFinished(kExitDeadlineMilliseconds);
    if (!exited) {
        probe.kill();
        probe.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(probe.readAll());
    ASSERT_TRUE(exited) << "the exit hung; output:\n" << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("released"))) << output.toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
}

}  // namespace
}  // namespace tv::app
