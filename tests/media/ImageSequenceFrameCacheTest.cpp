/*
 * Checks ImageSequenceFrameCache, which keeps pixel buffers by frame index under both a count
 * limit and a cost limit and evicts the least recently used entry once either limit is passed. The
 * table test builds one cache per case and runs the inserts in order. Just before the last insert
 * it calls find on the listed indices, and the "use protects" case shows that this marks them as
 * recently used. Each case then checks the kept and evicted sets, the count, the total cost and
 * both limits. A second test checks that find returns the stored buffer, that misses give null,
 * and that clear empties the cache.
 */
#include "media/ImageSequenceFrameCache.h"

#include <gtest/gtest.h>

#include <vector>

using tv::media::ImageSequenceFrameCache;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;

namespace {

// 16 x 4 BGRA: 64 bytes per row, 256 bytes of cost.
constexpr std::int64_t kFrameCost = 256;

// Every frame costs kFrameCost, so each case's expected total cost is its kept count times 256.
std::shared_ptr<PixelBuffer> frame()
{
    return PixelBuffer::create(16, 4, PixelFormat::bgra8);
}

}  // namespace

TEST(ImageSequenceFrameCache, EvictsLeastRecentlyUsedWithinCountAndCost)
{
    struct Case {
        const char* name;
        std::int64_t countLimit;
        std::int64_t costLimit;
        std::vector<std::int64_t> inserts;
        std::vector<std::int64_t> touchedBeforeLast;  // used before the last insert
        std::vector<std::int64_t> kept;
        std::vector<std::int64_t> evicted;
    };
    // In "cost bound" the limit is 2 x 256 + 10 = 522, which holds two frames but not three, so
    // frame 1 goes when frame 3 arrives. In "too costly" a single frame already exceeds the limit,
    // so it is not kept at all. In "replacing keeps one", inserting index 1 twice leaves one
    // entry.
    const Case cases[] = {
        {"count bound", 3, 1 << 20, {1, 2, 3, 4}, {}, {2, 3, 4}, {1}},
        {"cost bound", 48, 2 * kFrameCost + 10, {1, 2, 3}, {}, {2, 3}, {1}},
        {"use protects", 3, 1 << 20, {1, 2, 3, 4}, {1}, {1, 3, 4}, {2}},
        {"too costly", 48, kFrameCost - 1, {1}, {}, {}, {1}},
        {"replacing keeps one", 2, 1 << 20, {1, 1, 2}, {}, {1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSequenceFrameCache cache(c.countLimit, c.costLimit);
        for (std::size_t i = 0; i < c.inserts.size(); ++i) {
            // The touches happen only before the last insert, so in "use protects" frame 1 is the
            // most recently used when frame 4 forces an eviction, and frame 2 goes instead.
            if (i + 1 == c.inserts.size()) {
                for (const std::int64_t index : c.touchedBeforeLast)
                    EXPECT_TRUE(cache.find(index));
            }
            cache.insert(c.inserts[i], frame());
        }
        for (const std::int64_t index : c.kept)
            EXPECT_TRUE(cache.contains(index)) << index;
        for (const std::int64_t index : c.evicted)
            EXPECT_FALSE(cache.contains(index)) << index;
        EXPECT_EQ(cache.count(), std::int64_t(c.kept.size()));
        EXPECT_EQ(cache.totalCost(), std::int64_t(c.kept.size()) * kFrameCost);
        EXPECT_LE(cache.count(), c.countLimit);
        EXPECT_LE(cache.totalCost(), c.costLimit);
    }
}

TEST(ImageSequenceFrameCache, FindReturnsTheStoredBufferAndClearEmpties)
{
    ImageSequenceFrameCache cache(4, 1 << 20);
    const auto buffer = frame();
    cache.insert(7, buffer);
    EXPECT_EQ(cache.find(7), buffer);
    EXPECT_EQ(cache.find(8), nullptr);
    EXPECT_FALSE(cache.touch(8));
    cache.clear();
    EXPECT_EQ(cache.find(7), nullptr);
    EXPECT_EQ(cache.totalCost(), 0);
}
