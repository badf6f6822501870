#include "media/PixelBufferPool.h"

#include <algorithm>
#include <utility>

namespace tv::media {

PixelBufferPool::PixelBufferPool(Private, int width, int height, PixelFormat format, int retainedBuffers)
    : width_(width), height_(height), format_(format),
      retainedBuffers_(static_cast<std::size_t>(std::max(retainedBuffers, kDefaultRetainedBuffers)))
{
    idle_.reserve(retainedBuffers_);
}

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(int width, int height, PixelFormat format,
                                                         int minimumBuffers)
{
    if (width <= 0 || height <= 0 || width > PixelBuffer::kMaximumSide || height > PixelBuffer::kMaximumSide)
        return nullptr;
    return std::make_shared<PixelBufferPool>(Private{}, width, height, format, minimumBuffers);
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
    std::erase_if(registry, [](const Entry& entry) { return entry.pool.expired(); });
    for (const Entry& entry : registry) {
        if (entry.width == width && entry.height == height && entry.format == format) {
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
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            buffer = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (buffer)
        buffer->markModified();
    else
        buffer = PixelBuffer::allocate(width_, height_, format_);
    if (!buffer)
        return nullptr;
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
    std::unique_ptr<PixelBuffer> owned(buffer);
    std::lock_guard lock(mutex_);
    if (idle_.size() < retainedBuffers_)
        idle_.push_back(std::move(owned));
    // Otherwise `owned` frees the buffer when this scope ends, after the lock.
}

std::size_t PixelBufferPool::idleCount() const
{
    std::lock_guard lock(mutex_);
    return idle_.size();
}

void PixelBufferPool::releaseIdle()
{
    std::vector<std::unique_ptr<PixelBuffer>> freed;
    {
        std::lock_guard lock(mutex_);
        freed.swap(idle_);
    }
}

}  // namespace tv::media
