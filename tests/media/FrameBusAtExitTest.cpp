// The frame bus first asked for by a worker while the application object
// goes, in a process of its own (tv_gpu_exit_probe). Making its GPU device
// calls the GUI thread; that call, the process's first from another
// thread, was neither served nor refused once the application object's
// post routines had run, and the exit hung on the worker.

#include "support/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tv::media {
namespace {

// A deadline for a hang only: the probe ends within a second or two.
constexpr int kExitDeadlineMilliseconds = 200'000;

TEST(FrameBusAtExit, AWorkersFirstUseWhileTheApplicationGoesGetsNoDeviceAndTheExitEnds)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // Without the test main that keeps system libraries mapped for the leak
    // checker; what this case watches is the exit ending.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS")); !asan.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":detect_leaks=0"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    probe.setProcessEnvironment(environment);
    probe.start(QString::fromStdString(tv::test::besideProgram(TV_GPU_EXIT_PROBE_FROM_PROGRAM)), {});
    ASSERT_TRUE(probe.waitForStarted());
    const bool exited = probe.waitForFinished(kExitDeadlineMilliseconds);
    if (!exited) {
        probe.kill();
        probe.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(probe.readAll());
    ASSERT_TRUE(exited) << "the exit hung; output:\n" << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("application made on xcb"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("frame bus made while the application goes: without a device")))
        << output.toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
}

}  // namespace
}  // namespace tv::media
