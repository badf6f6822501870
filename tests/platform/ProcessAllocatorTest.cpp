// Frame-sized blocks made and freed on many threads, with the allocator as
// the application sets it up: once a trim has run, what they left behind is
// no longer resident.

#include "platform/MemoryTrimmer.h"
#include "platform/ProcessAllocator.h"
#include "support/ArenaHoles.h"
#include "support/FrameChurn.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace tv::platform {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
// What the threads' small kept blocks and their arenas' first pages take.
constexpr std::int64_t kLeftResidentLimit = 8 * kMiB;

// Regression: freed frames stayed resident in the arenas of the threads
// that made them (a looping show grew by 30-150 MB a minute).
TEST(ProcessAllocator, FramesFreedOnTheirThreadsAreNoLongerResidentAfterATrim)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
    ASSERT_TRUE(configureProcessAllocator());
    (void)MemoryTrimmer::trimNow();
    const std::int64_t before = test::residentBytes();
    test::FrameChurn churn;
    // 1080p BGRA textures and frames, 1080p 4:2:0 planes, 720p BGRA, and a
    // 64 KiB demuxer buffer.
    churn.sizes = {1920 * 1080 * 4, 1920 * 1080, 960 * 540, 1280 * 720 * 4, 65552};
    (void)test::churnFrames(churn);
    (void)MemoryTrimmer::trimNow();
    const std::int64_t left = test::residentBytes() - before;
    EXPECT_LT(left, kLeftResidentLimit) << left << " bytes of freed frames stayed resident";
}

}  // namespace
}  // namespace tv::platform
