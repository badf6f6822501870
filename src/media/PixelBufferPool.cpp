/*
 * Recycles PixelBuffers of one size and format. acquire() hands out a shared_ptr whose deleter
 * does not free the buffer while the pool still lives; it passes the buffer to giveBack(), which
 * files it at the end of idle_ with the time it came back. Both paths first sweep buffers idle
 * longer than kIdleLifetime off the front of idle_, and every buffer that leaves the pool is
 * destroyed after mutex_ is released. shared() keeps a process-wide registry of weak references,
 * so callers asking for the same size and format get one pool.
 */
#include "media/PixelBufferPool.h"

#include <algorithm>
#include <utility>

namespace tv::media {

PixelBufferPool::PixelBufferPool(Private, int width, int height, PixelFormat format, int retainedBuffers,
                                 Clock clock)
    : width_(width), height_(height), format_(format),
      retainedBuffers_(static_cast<std::size_t>(std::max(retainedBuffers, kDefaultRetainedBuffers))),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    idle_.reserve(retainedBuffers_);
}

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(int width, int height, PixelFormat format,
                                                         int minimumBuffers, Clock clock)
{
    // Sides are checked here, before any buffer exists, against the same limit PixelBuffer::create
    // applies, so a pool is never made that could only fail in acquire().
    if (width <= 0 || height <= 0 || width > PixelBuffer::kMaximumSide || height > PixelBuffer::kMaximumSide)
        return nullptr;
    return std::make_shared<PixelBufferPool>(Private{}, width, height, format, minimumBuffers, std::move(clock));
}

std::shared_ptr<PixelBufferPool> PixelBufferPool::shared(int width, int height, PixelFormat format)
{
    struct Entry {
        int width;
        int height;
        PixelFormat format;
        std::weak_ptr<PixelBufferPool> pool;
    };
    static std::mutex registryMutex;
    static std::vector<Entry> registry;
    std::shared_ptr<PixelBufferPool> pool;
    const std::lock_guard lock(registryMutex);
    // Entries whose pool is gone are dropped on every call, so the registry does not keep growing
    // with sizes no longer in use.
    std::erase_if(registry, [](const Entry& entry) { return entry.pool.expired(); });
    for (const Entry& entry : registry) {
        if (entry.width == width && entry.height == height && entry.format == format) {
            // lock() can still come back empty if the pool's last holder let go on another thread
            // after the sweep; the search then goes on and a new pool is made.
            if ((pool = entry.pool.lock()))
                return pool;
        }
    }
    pool = create(width, height, format, kDefaultRetainedBuffers);
    if (pool)
        registry.push_back(Entry{width, height, format, pool});
    return pool;
}

std::shared_ptr<PixelBuffer> PixelBufferPool::acquire()
{
    std::unique_ptr<PixelBuffer> buffer;
    std::vector<IdleBuffer> stale;
    {
        const auto now = clock_();
        std::lock_guard lock(mutex_);
        // Stale buffers land in `stale`, which is declared outside the locked block, so they are
        // freed when acquire() returns, after the lock is gone.
        takeStale(now, stale);
        if (!idle_.empty()) {
            // Taking from the back leaves the longest-idle buffers at the front, where takeStale
            // looks for them.
            buffer = std::move(idle_.back().buffer);
            idle_.pop_back();
        }
    }
    // A reused buffer keeps its old pixels; bumping the generation makes the texture cache upload
    // it again instead of treating it as already uploaded.
    if (buffer)
        buffer->markModified();
    else
        buffer = PixelBuffer::allocate(width_, height_, format_);
    if (!buffer)
        return nullptr;
    // The deleter holds the pool only weakly, so buffers in use do not keep the pool alive; once
    // the pool is gone they are simply deleted.
    std::weak_ptr<PixelBufferPool> owner = weak_from_this();
    return std::shared_ptr<PixelBuffer>(buffer.release(), [owner](PixelBuffer* returned) {
        if (auto pool = owner.lock())
            pool->giveBack(returned);
        else
            std::default_delete<PixelBuffer>()(returned);
    });
}

void PixelBufferPool::giveBack(PixelBuffer* buffer)
{
    // Declared before the lock, so both are destroyed after the lock is released.
    std::unique_ptr<PixelBuffer> owned(buffer);
    std::vector<IdleBuffer> stale;
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    takeStale(now, stale);
    // When the pool is full, the returned buffer is the one dropped, not an older idle one.
    if (idle_.size() < retainedBuffers_)
        idle_.push_back(IdleBuffer{std::move(owned), now});
    // Otherwise `owned` frees the buffer when this scope ends, after the lock,
    // as `stale` frees what had been idle too long.
}

void PixelBufferPool::takeStale(std::chrono::steady_clock::time_point now, std::vector<IdleBuffer>& stale)
{
    // The scan relies on idle_ being ordered by return time and stops at the first buffer returned
    // at or after the cutoff. For example, with returns at 0 s, 10 s and 40 s and now at 45 s, the
    // cutoff is 15 s and the first two are taken.
    const auto cutoff = now - kIdleLifetime;
    auto end = idle_.begin();
    while (end != idle_.end() && end->returned < cutoff)
        ++end;
    if (end == idle_.begin())
        return;
    stale.assign(std::make_move_iterator(idle_.begin()), std::make_move_iterator(end));
    idle_.erase(idle_.begin(), end);
}

std::size_t PixelBufferPool::idleCount() const
{
    std::lock_guard lock(mutex_);
    return idle_.size();
}

void PixelBufferPool::releaseIdle()
{
    std::vector<IdleBuffer> freed;
    {
        std::lock_guard lock(mutex_);
        // Swapping moves every idle buffer out under the lock; they are destroyed when `freed`
        // goes out of scope, after the lock is released.
        freed.swap(idle_);
    }
}

}  // namespace tv::media
