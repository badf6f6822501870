// The allocator as the application sets it up: frames that decoder and
// renderer threads make and free after the application started go back to
// the system instead of piling up in the threads' arenas, and the free
// holes that small blocks leave in the arenas are given back.

#include "app/Application.h"
#include "platform/MemoryTrimmer.h"
#include "support/FrameChurn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tv::app {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kLeftBehindLimit = 2 * kMiB;

// Regression: a looping show grew by 30-150 MB a minute, every freed frame
// kept in the arena of the thread that made it.
TEST(MemoryOnApplication, FramesFreedAfterTheApplicationStartedLeaveNothingInTheArenas)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    Application application;
    test::FrameChurn churn;
    churn.sizes = {1920 * 1080 * 4, 1920 * 1080, 960 * 540, 65552};
    const test::ArenaGrowth growth = test::churnFrames(churn);
    EXPECT_LT(growth.freeBytes, kLeftBehindLimit) << "freed frames stayed in the arenas";
    EXPECT_LT(growth.systemBytes, kLeftBehindLimit) << "the arenas grew by the frames";
}

// Regression: holes between small blocks still in use stayed resident, a
// few MB more each minute of a show (what a trim gives back is held by the
// platform suite).
TEST(MemoryOnApplication, TheApplicationTrimsTheArenasOnceItStarts)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    const std::uint64_t trims = platform::MemoryTrimmer::processTrims();
    Application application;
    EXPECT_TRUE(test::waitUntil([&] { return platform::MemoryTrimmer::processTrims() > trims; }))
        << "the application never trimmed";
}

}  // namespace
}  // namespace tv::app
