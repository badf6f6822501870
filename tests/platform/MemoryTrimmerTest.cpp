// The trimmer gives the free pages inside malloc's arenas back: holes that
// small blocks of many lifetimes leave behind stop being resident.

#include "platform/MemoryTrimmer.h"
#include "platform/ProcessAllocator.h"
#include "support/ArenaHoles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tv::platform {
namespace {

// Regression: holes between blocks still in use stayed resident, and a
// long show grew by a few MB a minute with the memory in use level.
TEST(MemoryTrimmer, ATrimGivesBackTheFreePagesInsideTheArenas)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
    ASSERT_TRUE(configureProcessAllocator());
    test::ArenaHoles holes;
    const std::int64_t pages = holes.pageBytes();
    ASSERT_GT(holes.residentBytes(), pages * 3 / 4) << "the holes were not resident to begin with";
    EXPECT_TRUE(MemoryTrimmer::trimNow());
    const std::int64_t left = holes.residentBytes();
    EXPECT_LT(left, pages / 4) << "of " << pages << " bytes of holes " << left << " stayed resident";
}

TEST(MemoryTrimmer, TrimsOnceWhenItStartsAndThenEveryInterval)
{
    const std::uint64_t before = MemoryTrimmer::processTrims();
    MemoryTrimmer trimmer(std::chrono::milliseconds(10));
    EXPECT_TRUE(test::waitUntil([&] { return MemoryTrimmer::processTrims() >= before + 3; }));
}

}  // namespace
}  // namespace tv::platform
