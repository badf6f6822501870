#pragma once
// FrameBus: the process-wide exchange through which program pictures reach
// the outputs. A renderer publishes each finished picture under its program
// layer; every output reads the latest picture of the layer it shows, on its
// own clock. Nothing is queued: one frame per layer, replaced by the next,
// never removed. Handlers subscribed to a layer are called with every frame
// published under it, on the publishing thread, after the bus's lock is
// released (so they may publish, read or subscribe themselves).
//
// The bus also lends the process's GPU to every GPU user: the device, one
// command queue on it, and makeTexture, which gives a texture entry standing
// for a pixel buffer (see TextureCacheEntry). The texture cache is flushed
// once per 30 publications, whatever their layers.
//
// Threads: any, for every operation. The lock is held only for a map store
// or read and a counter step; the replaced frame is released, and the cache
// flushed, after it is let go (so the flush frees the replaced frame's
// texture too). No pixel is copied.

#include "media/MasterVideoFrame.h"
#include "media/ProgramLayerID.h"

#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tv::platform {
class GpuCommandQueue;
class GpuDevice;
class GpuTexture;
}  // namespace tv::platform

namespace tv::media {

class PixelBuffer;
class TextureCache;
class TextureCacheEntry;

class FrameBus final {
public:
    using Handler = std::function<void(const MasterVideoFrame&)>;

    // Publications between two texture-cache flushes.
    static constexpr std::int64_t kFlushInterval = 30;

    // The process's bus, made on first use with the system's GPU device
    // (none without a display or OpenGL 3.3 core). Never destroyed; its GPU
    // thread stops when the application object goes.
    [[nodiscard]] static FrameBus& shared();

    // A bus on `device`; without one, frames are stored and handed on with no
    // texture, and makeTexture gives none.
    explicit FrameBus(std::shared_ptr<platform::GpuDevice> device);
    ~FrameBus();
    FrameBus(const FrameBus&) = delete;
    FrameBus& operator=(const FrameBus&) = delete;

    // Fixed from construction on.
    [[nodiscard]] const std::shared_ptr<platform::GpuDevice>& device() const { return device_; }
    [[nodiscard]] const std::shared_ptr<platform::GpuCommandQueue>& commandQueue() const { return commandQueue_; }
    [[nodiscard]] const std::shared_ptr<TextureCache>& textureCache() const { return textureCache_; }

    // Stores the buffer as the key's latest frame (with a texture entry made
    // for it) and calls the key's handlers. A missing buffer, or one with a
    // side below 1, is ignored. `timestamp` is host time in seconds; the bus
    // never reads it.
    void publish(const ProgramLayerID& key, std::shared_ptr<PixelBuffer> pixelBuffer, double timestamp);
    // A copy of the key's latest frame; none before the key's first frame.
    [[nodiscard]] std::optional<MasterVideoFrame> latestFrame(const ProgramLayerID& key) const;

    // A texture entry for the buffer; none without a GPU device or buffer.
    [[nodiscard]] std::shared_ptr<TextureCacheEntry> makeTexture(const std::shared_ptr<PixelBuffer>& pixelBuffer) const;
    // The texture of makeTexture's entry; none when there is no entry.
    [[nodiscard]] std::shared_ptr<platform::GpuTexture> texture(const std::shared_ptr<PixelBuffer>& pixelBuffer) const;

    // Registers `handler` for the key under `token`, replacing the handler
    // already there under the same key and token.
    void subscribe(const ProgramLayerID& key, const QUuid& token, Handler handler);
    // Removes the handler of that key and token, if any.
    void unsubscribe(const ProgramLayerID& key, const QUuid& token);

    // Publications since the last texture-cache flush (keeps rising without
    // a texture cache).
    [[nodiscard]] std::int64_t flushCounter() const;

private:
    // Copy-on-write: publish takes a reference to the key's current map
    // under the lock and calls it afterwards; (un)subscribe replace it.
    using Handlers = std::map<QUuid, Handler>;

    const std::shared_ptr<platform::GpuDevice> device_;
    const std::shared_ptr<platform::GpuCommandQueue> commandQueue_;
    const std::shared_ptr<TextureCache> textureCache_;

    mutable std::mutex lock_;
    std::unordered_map<ProgramLayerID, MasterVideoFrame> frames_;                       // guarded by lock_
    std::unordered_map<ProgramLayerID, std::shared_ptr<const Handlers>> listeners_;  // guarded by lock_
    std::int64_t flushCounter_ = 0;                                                     // guarded by lock_
};

}  // namespace tv::media
