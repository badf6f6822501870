/*
 * Hands out an entry per makeTexture call, and all entries of one buffer share a Slot looked up by
 * the buffer's address. A slot takes an idle texture of matching size and format when there is
 * one; otherwise a new GpuTexture object is made, with no GL work. flush() releases the idle
 * textures left from the previous flush, turns each slot that only the map still holds into an
 * idle texture, then lets the device collect garbage. lock_ guards the map and the idle list, and
 * flushLock_ keeps what a flush drops until lock_ is let go.
 */
#include "media/TextureCache.h"

#include "media/PixelBuffer.h"
#include "platform/GpuDevice.h"
#include "platform/GpuFence.h"
#include "platform/RecyclingAllocator.h"

#include <iterator>
#include <vector>

namespace tv::media {

TextureCache::TextureCache(std::weak_ptr<platform::GpuDevice> device) : device_(std::move(device)) {}

platform::GpuPixelFormat TextureCache::texturePixelFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::rgba16f: return platform::GpuPixelFormat::rgba16Float;
    case PixelFormat::bgra8: return platform::GpuPixelFormat::bgra8Unorm;
    }
    // Reached only for a value outside the enumerators, which falls back to 8-bit BGRA.
    return platform::GpuPixelFormat::bgra8Unorm;
}

std::shared_ptr<TextureCacheEntry> TextureCache::makeTexture(const std::shared_ptr<PixelBuffer>& buffer)
{
    if (!buffer || device_.expired())
        return nullptr;
    // Depends only on the buffer, so it is worked out before taking the lock.
    const platform::GpuPixelFormat format = texturePixelFormat(buffer->format());
    std::shared_ptr<Slot> slot;
    std::shared_ptr<platform::GpuTexture> freed;  // released outside the lock
    {
        std::lock_guard lock(lock_);
        // operator[] inserts an empty pointer for an unseen address, which the else-branch fills;
        // a slot whose weak buffer still locks to this buffer is returned unchanged.
        std::shared_ptr<Slot>& stored = slots_[buffer.get()];
        if (stored && stored->buffer.lock() != buffer) {
            // A new buffer at an expired buffer's address: its texture is
            // kept when it fits, but holds nothing of this buffer yet.
            std::lock_guard slotLock(stored->lock);
            stored->buffer = buffer;
            stored->uploadedGeneration = 0;
            const platform::GpuTexture& texture = *stored->texture;
            // Example: a 1920x1080 bgra8 texture left by the old buffer, and a 1280x720 buffer
            // now: that texture is dropped, and an idle 1280x720 bgra8 one is taken or a new one
            // made.
            if (texture.width() != buffer->width() || texture.height() != buffer->height()
                || texture.pixelFormat() != format) {
                freed = std::move(stored->texture);
                Idle reused = takeIdle(buffer->width(), buffer->height(), format);
                // The old fence ordered writes to the old texture.
                stored->writeFence = std::move(reused.writeFence);
                stored->texture = reused.texture ? std::move(reused.texture)
                                                 : std::allocate_shared<platform::GpuTexture>(
                                                       platform::RecyclingAllocator<platform::GpuTexture>(), device_,
                                                       buffer->width(), buffer->height(), format);
            }
        } else if (!stored) {
            stored = std::allocate_shared<Slot>(platform::RecyclingAllocator<Slot>());
            stored->buffer = buffer;
            Idle reused = takeIdle(buffer->width(), buffer->height(), format);
            stored->writeFence = std::move(reused.writeFence);
            stored->texture = reused.texture ? std::move(reused.texture)
                                             : std::allocate_shared<platform::GpuTexture>(
                                                   platform::RecyclingAllocator<platform::GpuTexture>(), device_,
                                                   buffer->width(), buffer->height(), format);
        }
        // The entry holds the slot, so while any entry lives the slot's use count stays above 1
        // and flush keeps it.
        slot = stored;
    }
    // Entries are made per render, every frame: their blocks are recycled.
    return std::allocate_shared<TextureCacheEntry>(platform::RecyclingAllocator<TextureCacheEntry>(), buffer,
                                                   std::move(slot));
}

TextureCache::Idle TextureCache::takeIdle(int width, int height, platform::GpuPixelFormat format)
{
    // First match in a linear search; the caller holds lock_.
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        const platform::GpuTexture& texture = *it->texture;
        if (texture.width() == width && texture.height() == height && texture.pixelFormat() == format) {
            Idle taken = std::move(*it);
            idle_.erase(it);
            return taken;
        }
    }
    // A null texture, which makeTexture answers by making a new one, and a null fence.
    return {};
}

void TextureCache::flush()
{
    {
        const std::lock_guard flushing(flushLock_);
        {
            std::lock_guard lock(lock_);
            // Textures no buffer took since the last flush move to expired_ and are destroyed
            // below, once lock_ is released.
            std::move(idle_.begin(), idle_.end(), std::back_inserter(expired_));
            idle_.clear();
            for (auto it = slots_.begin(); it != slots_.end();) {
                // Count 1 means only the map holds the slot; the slot's weak buffer pointer does
                // not add to it.
                if (it->second.use_count() == 1) {
                    Slot& slot = *it->second;
                    std::lock_guard slotLock(slot.lock);
                    // Only a texture with GL storage is worth keeping.
                    if (slot.texture && slot.texture->name() != 0)
                        idle_.push_back(Idle{std::move(slot.texture), std::move(slot.writeFence)});
                    // The slot object, with its texture already moved out when kept, dies after
                    // lock_ is released.
                    released_.push_back(std::move(it->second));
                    it = slots_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Destruction happens here, outside lock_ but under flushLock_; clear() keeps the vectors'
        // capacity for the next flush.
        released_.clear();
        expired_.clear();
    }
    // Done after both locks are released, so the device collects the names the destroyed textures
    // handed it.
    if (const std::shared_ptr<platform::GpuDevice> device = device_.lock())
        device->collectGarbage();
}

std::size_t TextureCache::cachedTextureCount() const
{
    std::lock_guard lock(lock_);
    // Includes slots whose buffer has expired, until the next flush removes them.
    return slots_.size();
}

}  // namespace tv::media
