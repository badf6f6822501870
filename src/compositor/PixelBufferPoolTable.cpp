/*
 * Keeps one PixelBufferPool per PoolKey in least-recently-used order. pools_ maps each key to its
 * pool and to its node in the order_ list, whose front is the next to evict. pool() looks up under
 * the lock, creates a missing pool outside it, then re-checks before inserting, so when threads
 * race on one key only the first pool inserted is stored.
 */
#include "compositor/PixelBufferPoolTable.h"

#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

#include <vector>

namespace tv::compositor {

PixelBufferPoolTable::PixelBufferPoolTable(std::int64_t capacity) : capacity_(capacity) {}

PixelBufferPoolTable::~PixelBufferPoolTable() = default;

std::size_t PixelBufferPoolTable::size() const
{
    std::lock_guard guard(lock_);
    return pools_.size();
}

void PixelBufferPoolTable::touch(Entry& entry)
{
    // splice relinks the list node without copying it, so the iterator stored in the entry stays
    // valid.
    order_.splice(order_.end(), order_, entry.position);
}

std::shared_ptr<media::PixelBufferPool> PixelBufferPoolTable::pool(const PoolKey& key)
{
    constexpr std::int64_t kMaximumSide = media::PixelBuffer::kMaximumSide;
    if (key.width < 1 || key.height < 1 || key.width > kMaximumSide || key.height > kMaximumSide)
        return nullptr;
    {
        std::lock_guard guard(lock_);
        if (auto found = pools_.find(key); found != pools_.end()) {
            touch(found->second);
            return found->second.pool;
        }
    }
    // Two threads missing the same key may both create a pool here; the pool of the thread that
    // loses the race is dropped below.
    std::shared_ptr<media::PixelBufferPool> made =
        media::PixelBufferPool::create(static_cast<int>(key.width), static_cast<int>(key.height), key.pixelFormat);
    if (!made)
        return nullptr;
    // Evicted pools are released after the lock: their idle buffers are
    // freed then, not while other threads wait for the table.
    std::vector<std::shared_ptr<media::PixelBufferPool>> evicted;
    std::shared_ptr<media::PixelBufferPool> result;
    {
        std::lock_guard guard(lock_);
        if (auto found = pools_.find(key); found != pools_.end()) {
            // Another thread made the same pool meanwhile: keep the stored one.
            touch(found->second);
            result = found->second.pool;
        } else {
            // With capacity 2 and two pools stored, a new key first evicts the front one. A
            // capacity of 0 or less never evicts.
            while (capacity_ > 0 && static_cast<std::int64_t>(order_.size()) >= capacity_) {
                auto oldest = pools_.find(order_.front());
                evicted.push_back(std::move(oldest->second.pool));
                pools_.erase(oldest);
                order_.pop_front();
            }
            order_.push_back(key);
            pools_.emplace(key, Entry{made, std::prev(order_.end())});
            result = std::move(made);
        }
    }
    return result;
}

}  // namespace tv::compositor
