/*
 * Holds decoded frames of an image sequence by frame index in a least-recently-used list, with a
 * map from index to list node for lookup. find and touch move a node to the front, and insert adds
 * at the front and then evicts from the back until both the count limit and the byte cost limit
 * hold. One mutex guards the list, the map and the counters. Buffers that are evicted or replaced
 * are moved out and freed only after the lock is released.
 */
#include "media/ImageSequenceFrameCache.h"

#include <utility>

namespace tv::media {

ImageSequenceFrameCache::ImageSequenceFrameCache(std::int64_t countLimit, std::int64_t costLimit)
    : countLimit_(countLimit), costLimit_(costLimit)
{
}

std::int64_t ImageSequenceFrameCache::costOf(const PixelBuffer& buffer)
{
    // The cast makes the product 64-bit, so a large frame's byte count is not cut short, for
    // example 7680 bytes per row x 2160 rows = 16,588,800.
    return static_cast<std::int64_t>(buffer.bytesPerRow()) * buffer.height();
}

std::shared_ptr<PixelBuffer> ImageSequenceFrameCache::find(std::int64_t index)
{
    const std::lock_guard guard(mutex_);
    const auto found = entries_.find(index);
    if (found == entries_.end())
        return nullptr;
    // splice only relinks the node, so the iterator stored in entries_ stays valid and still
    // points at this frame.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->buffer;
}

bool ImageSequenceFrameCache::touch(std::int64_t index)
{
    const std::lock_guard guard(mutex_);
    const auto found = entries_.find(index);
    if (found == entries_.end())
        return false;
    order_.splice(order_.begin(), order_, found->second);
    return true;
}

bool ImageSequenceFrameCache::contains(std::int64_t index) const
{
    const std::lock_guard guard(mutex_);
    return entries_.contains(index);
}

void ImageSequenceFrameCache::insert(std::int64_t index, std::shared_ptr<PixelBuffer> buffer)
{
    // A null buffer or a frame that could never fit is dropped before the lock is taken, so the
    // cache is left as it was.
    if (!buffer)
        return;
    const std::int64_t cost = costOf(*buffer);
    if (cost > costLimit_ || countLimit_ < 1)
        return;
    std::vector<std::shared_ptr<PixelBuffer>> released;
    std::shared_ptr<PixelBuffer> replaced;
    {
        const std::lock_guard guard(mutex_);
        // Replacing a frame first removes its old cost and node, so the index is never held twice
        // and totalCost_ counts each frame once.
        if (const auto found = entries_.find(index); found != entries_.end()) {
            totalCost_ -= found->second->cost;
            replaced = std::move(found->second->buffer);
            order_.erase(found->second);
            entries_.erase(found);
        }
        order_.push_front(Entry{index, std::move(buffer), cost});
        entries_.emplace(index, order_.begin());
        totalCost_ += cost;
        released = evictToLimits();
    }
}

std::vector<std::shared_ptr<PixelBuffer>> ImageSequenceFrameCache::evictToLimits()
{
    std::vector<std::shared_ptr<PixelBuffer>> released;
    // With countLimit 3 and costLimit 100, holding costs 30, 30, 30 and inserting 40 gives count 4
    // and total 130; the oldest 30 goes, leaving count 3 and total 100.
    while (!order_.empty()
           && (static_cast<std::int64_t>(order_.size()) > countLimit_ || totalCost_ > costLimit_)) {
        Entry& oldest = order_.back();
        totalCost_ -= oldest.cost;
        entries_.erase(oldest.index);
        released.push_back(std::move(oldest.buffer));
        order_.pop_back();
        ++evictions_;
    }
    return released;
}

void ImageSequenceFrameCache::clear()
{
    // released is declared before the guard, so it is destroyed after the guard unlocks, and the
    // buffers are freed outside the lock.
    Order released;
    const std::lock_guard guard(mutex_);
    entries_.clear();
    released.swap(order_);
    totalCost_ = 0;
}

std::int64_t ImageSequenceFrameCache::count() const
{
    const std::lock_guard guard(mutex_);
    return static_cast<std::int64_t>(order_.size());
}

std::int64_t ImageSequenceFrameCache::totalCost() const
{
    const std::lock_guard guard(mutex_);
    return totalCost_;
}

std::int64_t ImageSequenceFrameCache::evictionCount() const
{
    const std::lock_guard guard(mutex_);
    return evictions_;
}

}  // namespace tv::media
