#pragma once
// TextureCache: GPU textures for pixel buffers, one per buffer, kept while
// the buffer lives so that a buffer is uploaded once per content generation
// and a recycled pooled buffer reuses its texture. flush() drops the
// textures of buffers that no entry holds any more; their GL names are
// deleted on the GPU thread.
//
// Threads: any; makeTexture and flush take a short internal lock.
//
// A texture dropped by a flush and made again for the same buffer (a buffer
// published every other frame, say) reuses recycled blocks for its slot,
// texture object and map node, so steady publishing does not allocate.
// A flush keeps the GL textures it drops until the next flush, and a buffer
// of their size and format takes one over: a player's pooled buffers, which
// no entry holds between frames, then cost an upload after a flush, not new
// GL storage (which the software rasteriser clears page by page). The
// textures no buffer took by the next flush are deleted then.

#include "media/PixelFormat.h"
#include "media/TextureCacheEntry.h"
#include "platform/GpuPixelFormat.h"
#include "platform/RecyclingAllocator.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tv::platform {
class GpuDevice;
class GpuFence;
}

namespace tv::media {

class PixelBuffer;

class TextureCache {
public:
    explicit TextureCache(std::weak_ptr<platform::GpuDevice> device);

    // The texture format that stands for a buffer format.
    [[nodiscard]] static platform::GpuPixelFormat texturePixelFormat(PixelFormat format);

    // An entry for the buffer; nullptr for no buffer or once the device is
    // gone. No GL work happens here.
    [[nodiscard]] std::shared_ptr<TextureCacheEntry> makeTexture(const std::shared_ptr<PixelBuffer>& buffer);

    // Releases the textures of buffers without a live entry.
    void flush();

    // Buffers with a texture in the cache.
    [[nodiscard]] std::size_t cachedTextureCount() const;

private:
    using Slot = TextureCacheEntry::Slot;
    using SlotMap = std::unordered_map<
        const PixelBuffer*, std::shared_ptr<Slot>, std::hash<const PixelBuffer*>, std::equal_to<const PixelBuffer*>,
        platform::RecyclingAllocator<std::pair<const PixelBuffer* const, std::shared_ptr<Slot>>>>;

    std::weak_ptr<platform::GpuDevice> device_;
    mutable std::mutex lock_;
    // Keyed by address: a pooled buffer keeps its address from use to use.
    // A slot whose buffer has expired (no entry can hold it then) is taken
    // over by the next buffer at that address.
    SlotMap slots_;  // guarded by lock_
    // A GL texture a flush dropped, with the fence of its last write.
    struct Idle {
        std::shared_ptr<platform::GpuTexture> texture;
        std::shared_ptr<platform::GpuFence> writeFence;
    };

    // Under lock_: an idle texture of that size and format, taken out of
    // idle_; none without one.
    [[nodiscard]] Idle takeIdle(int width, int height, platform::GpuPixelFormat format);

    // Dropped by the last flush and taken by no buffer since.
    std::vector<Idle> idle_;  // guarded by lock_
    // The slots and idle textures a flush lets go of, released outside lock_
    // (their textures hand their names to the device); kept for their
    // capacity.
    std::mutex flushLock_;
    std::vector<std::shared_ptr<Slot>> released_;  // guarded by flushLock_
    std::vector<Idle> expired_;                    // guarded by flushLock_
};

}  // namespace tv::media
