#pragma once
// ImageSequenceFrameCache: decoded frames of one image sequence by frame
// index, bounded by a count and by the bytes of pixel data (bytes per row x
// height of each buffer); the least recently used frames go first. An entry
// may be evicted at any time; callers never count on one staying.
//
// Threads: any; every call takes a short internal lock and never decodes.

#include "media/PixelBuffer.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tv::media {

class ImageSequenceFrameCache {
public:
    ImageSequenceFrameCache(std::int64_t countLimit, std::int64_t costLimit);

    // The frame, marked as just used; nullptr when it is not held.
    [[nodiscard]] std::shared_ptr<PixelBuffer> find(std::int64_t index);
    // Whether the frame is held; marks it as just used when it is.
    [[nodiscard]] bool touch(std::int64_t index);
    // Whether the frame is held, without changing the eviction order.
    [[nodiscard]] bool contains(std::int64_t index) const;
    // Stores (or replaces) a frame, then evicts the least recently used ones
    // until both limits hold. A frame costing more than the whole limit is
    // not stored.
    void insert(std::int64_t index, std::shared_ptr<PixelBuffer> buffer);
    void clear();

    [[nodiscard]] static std::int64_t costOf(const PixelBuffer& buffer);
    [[nodiscard]] std::int64_t countLimit() const { return countLimit_; }
    [[nodiscard]] std::int64_t costLimit() const { return costLimit_; }
    [[nodiscard]] std::int64_t count() const;
    [[nodiscard]] std::int64_t totalCost() const;
    [[nodiscard]] std::int64_t evictionCount() const;

private:
    struct Entry {
        std::int64_t index = 0;
        std::shared_ptr<PixelBuffer> buffer;
        std::int64_t cost = 0;
    };
    using Order = std::list<Entry>;  // front = most recently used

    // Unlinks the least recently used frames until both limits hold and
    // hands them back, so that their memory is freed after the lock is let go.
    [[nodiscard]] std::vector<std::shared_ptr<PixelBuffer>> evictToLimits();  // mutex_ held

    const std::int64_t countLimit_;
    const std::int64_t costLimit_;
    mutable std::mutex mutex_;
    Order order_;                                                // guarded by mutex_
    std::unordered_map<std::int64_t, Order::iterator> entries_;  // guarded by mutex_
    std::int64_t totalCost_ = 0;                                 // guarded by mutex_
    std::int64_t evictions_ = 0;                                 // guarded by mutex_
};

}  // namespace tv::media
