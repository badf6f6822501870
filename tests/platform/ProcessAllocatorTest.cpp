// Frame-sized blocks made and freed on many threads go back to the system:
// nothing of them stays behind in malloc's arenas.

#include "platform/ProcessAllocator.h"
#include "support/FrameChurn.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace tv::platform {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
// What the threads' small kept blocks and their arenas' first pages take.
constexpr std::int64_t kLeftBehindLimit = 2 * kMiB;

// Regression: once glibc had seen one frame-sized block freed it kept every
// later one in the arena of the thread that made it, and freed frames piled
// up there (a looping show grew by 30-150 MB a minute).
TEST(ProcessAllocator, FrameSizedBlocksFreedOnTheirThreadsLeaveNothingInTheArenas)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
    ASSERT_TRUE(configureProcessAllocator());
    test::FrameChurn churn;
    // 1080p BGRA textures and frames, 1080p 4:2:0 planes, 720p BGRA, and a
    // block just above the mapping limit.
    churn.sizes = {1920 * 1080 * 4, 1920 * 1080, 960 * 540, 1280 * 720 * 4,
                   ProcessAllocatorSettings::kMappedBlockMinimumBytes + 4096};
    const test::ArenaGrowth growth = test::churnFrames(churn);
    EXPECT_LT(growth.freeBytes, kLeftBehindLimit) << "freed frames stayed in the arenas";
    EXPECT_LT(growth.systemBytes, kLeftBehindLimit) << "the arenas grew by the frames";
}

}  // namespace
}  // namespace tv::platform
