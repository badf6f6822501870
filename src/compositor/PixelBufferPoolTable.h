#pragma once
// PixelBufferPoolTable: the pixel-buffer pools of one renderer, one per
// PoolKey, created on demand and kept up to a capacity; beyond it the least
// recently used pool is dropped. A dropped pool's idle buffers go with it;
// its buffers still in use stay valid and are freed when their last
// reference drops (PixelBufferPool hands them back only while it lives).
//
// Threads: any, several at once. The table's lock is held only to look up,
// touch and insert; pools are created outside it and re-checked after.

#include "compositor/PoolKey.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tv::media {
class PixelBufferPool;
}

namespace tv::compositor {

class PixelBufferPoolTable {
public:
    // Unbounded for 0 or less.
    explicit PixelBufferPoolTable(std::int64_t capacity);
    ~PixelBufferPoolTable();
    PixelBufferPoolTable(const PixelBufferPoolTable&) = delete;
    PixelBufferPoolTable& operator=(const PixelBufferPoolTable&) = delete;

    // The pool of the key, made on a miss and then the most recently used;
    // none when the key cannot make pixel buffers (a side below 1 or above
    // media::PixelBuffer::kMaximumSide).
    [[nodiscard]] std::shared_ptr<media::PixelBufferPool> pool(const PoolKey& key);

    [[nodiscard]] std::int64_t capacity() const { return capacity_; }
    [[nodiscard]] std::size_t size() const;

private:
    using Order = std::list<PoolKey>;
    struct Entry {
        std::shared_ptr<media::PixelBufferPool> pool;
        Order::iterator position;  // in order_
    };

    // Moves the key to the back of the order; lock_ held.
    void touch(Entry& entry);

    const std::int64_t capacity_;
    mutable std::mutex lock_;
    Order order_;  // least recently used first; guarded by lock_
    std::unordered_map<PoolKey, Entry> pools_;  // guarded by lock_
};

}  // namespace tv::compositor
