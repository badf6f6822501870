// A project saver killed at random moments leaves the previous document and
// snapshot or the new ones, whole: never a mix, never an unreadable file.
// The saver is this test program itself, started again as a child that
// saves and snapshots in a loop. The 1,000-kill run is the benchmark
// program tv_bench_project_crash_soak.

#include "CrashSoak.h"

#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tv::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// A sanitized test program takes seconds to start; one batch of savers keeps
// the run inside the test timeout.
constexpr int kKills = 10;
#else
constexpr int kKills = 50;
#endif

// The child: skipped unless started by the soak below.
TEST(ProjectCrashSoak, SaveLoopChildProcess)
{
    const QString folder = qEnvironmentVariable(soak::kFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the soak's child process";
    IsolatedErrorManager errors;
    soak::runSaver(folder, qEnvironmentVariable(soak::kFirstStateVariable).toLongLong(), errors.manager());
}

TEST(ProjectCrashSoak, KilledSaverLeavesAWholeDocumentAndSnapshot)
{
    TempFolder folder;
    const soak::Outcome outcome =
        soak::run(kKills, folder.path(), QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=ProjectCrashSoak.SaveLoopChildProcess")}, 20261214);
    ASSERT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
    soak::print(outcome);
    EXPECT_EQ(outcome.kills, kKills);
    EXPECT_EQ(outcome.unreadableDocuments, 0);
    EXPECT_EQ(outcome.mixedDocuments, 0);
    EXPECT_EQ(outcome.unreadableSnapshots, 0);
    EXPECT_EQ(outcome.mixedSnapshots, 0);
}

}  // namespace
}  // namespace tv::test
