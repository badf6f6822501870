#pragma once
// TextureCache: GPU textures for pixel buffers, one per buffer, kept while
// the buffer lives so that a buffer is uploaded once per content generation
// and a recycled pooled buffer reuses its texture. flush() drops the
// textures of buffers that no entry holds any more; their GL names are
// deleted on the GPU thread.
//
// Threads: any; makeTexture and flush take a short internal lock.

#include "media/PixelFormat.h"
#include "media/TextureCacheEntry.h"
#include "platform/GpuPixelFormat.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tv::platform {
class GpuDevice;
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

    std::weak_ptr<platform::GpuDevice> device_;
    mutable std::mutex lock_;
    // Keyed by address: a pooled buffer keeps its address from use to use.
    // A slot whose buffer has expired (no entry can hold it then) is taken
    // over by the next buffer at that address.
    std::unordered_map<const PixelBuffer*, std::shared_ptr<Slot>> slots_;  // guarded by lock_
};

}  // namespace tv::media
