// Frame-sized blocks made and freed on many threads, with the allocator as
// the application sets it up: once a trim has run, what they left behind is
// no longer resident, the arenas have not grown by them, and a freed frame
// does not move the limit above which blocks are mapped on their own; many
// threads at once share a capped number of arenas.

#include "platform/MemoryTrimmer.h"
#include "platform/ProcessAllocator.h"
#include "support/ArenaHoles.h"
#include "support/FrameChurn.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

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

// Regression: with frames kept in the arenas their free space was given
// back but not their address space, which grew by 35 MB a minute of a show.
TEST(ProcessAllocator, FramesFreedOnTheirThreadsLeaveTheArenasNoLarger)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
    ASSERT_TRUE(configureProcessAllocator());
    test::FrameChurn churn;
    churn.sizes = {1920 * 1080 * 4, 1920 * 1080, 960 * 540, 1280 * 720 * 4};
    const test::ArenaGrowth growth = test::churnFrames(churn);
    // The threads' arenas start with a heap's first pages and the kept
    // blocks; 16 frames of up to 8 MiB were churned on each of 4 threads.
    EXPECT_LT(growth.systemBytes, kLeftResidentLimit) << growth.systemBytes << " bytes of arenas for freed frames";
}

// Regression: glibc raised its mapping limit to the size of the first mapped
// block freed, and every frame after that came from the arenas.
TEST(ProcessAllocator, AFreedFrameLeavesTheMappingLimitWhereItWas)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
    ASSERT_TRUE(configureProcessAllocator());
    constexpr std::size_t kFrameBytes = 1920 * 1080 * 4;
    std::free(std::malloc(kFrameBytes));
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void* next = std::malloc(kFrameBytes);
    ASSERT_NE(next, nullptr);
    const std::size_t mapped = mallinfo2().hblkhd - mappedBefore;
    std::free(next);
    EXPECT_GE(mapped, kFrameBytes) << "the next frame came from an arena";
}

// Regression: every new thread got an arena of its own, up to eight per
// core, and what the frames freed left behind was spread over 23 arenas
// eighteen minutes into a show.
TEST(ProcessAllocator, ThreadsAtOnceShareAtMostTheCappedArenas)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
    // glibc fixes its arena limit once the process has more than eight
    // arenas, as it may have after the tests before this one: the cap is
    // set, as the application sets it, in a fresh process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!configureProcessAllocator())
                std::_Exit(2);
            // More threads than the cap, as a show with a few cues has.
            const int arenas = test::arenasForThreadsAtOnce(4 * ProcessAllocatorSettings::kMaximumArenas);
            std::fprintf(stderr, "%d arenas for %d threads\n", arenas, 4 * ProcessAllocatorSettings::kMaximumArenas);
            std::_Exit(arenas > 0 && arenas <= ProcessAllocatorSettings::kMaximumArenas ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "arenas for");
}

}  // namespace
}  // namespace tv::platform
