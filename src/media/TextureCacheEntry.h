#pragma once
// TextureCacheEntry: a GPU texture that stands for a pixel buffer. GL cannot
// alias CPU memory, so the entry keeps the two in step instead: before the
// texture is sampled it is uploaded from the buffer (once per content
// generation of the buffer, however many entries and readers there are), and
// after the GPU has rendered into it, readBack() copies it into the buffer
// before the command buffer's completion fires. Texture row 0 is the
// buffer's first row (the top of the picture).
//
// Several GPU devices (each its own context and GPU thread, one share group)
// may use the same entry. Every write (an upload, or a read-back after a
// render) leaves a GpuFence in the slot; a job of another device waits for
// that fence before it samples, renders into or reads the texture, and then
// binds it afresh.
//
// Made by TextureCache::makeTexture. The entry keeps its pixel buffer alive.
// Threads: the accessors any thread; the GL operations inside GPU jobs.

#include "model/Result.h"
#include "platform/GpuTexture.h"

#include <cstdint>
#include <memory>
#include <mutex>

class QOpenGLExtraFunctions;

namespace tv::platform {
class GpuFence;
struct GpuContext;
}

namespace tv::media {

class PixelBuffer;

class TextureCacheEntry {
public:
    // What the cache keeps per pixel buffer, shared by every entry of it.
    struct Slot {
        std::mutex lock;  // serialises the GL work on `texture`
        std::weak_ptr<PixelBuffer> buffer;
        std::shared_ptr<platform::GpuTexture> texture;
        std::uint64_t uploadedGeneration = 0;  // guarded by lock; 0: never uploaded
        // After the texture's last write, in the writer's context; none
        // before the first. Guarded by lock.
        std::shared_ptr<platform::GpuFence> writeFence;
    };

    TextureCacheEntry(std::shared_ptr<PixelBuffer> buffer, std::shared_ptr<Slot> slot);

    [[nodiscard]] const std::shared_ptr<PixelBuffer>& pixelBuffer() const { return buffer_; }
    [[nodiscard]] std::shared_ptr<platform::GpuTexture> texture() const { return slot_->texture; }

    // GPU job: the texture bound to GL_TEXTURE_2D of the active unit,
    // holding the buffer's current pixels.
    [[nodiscard]] model::Result<void> prepareForSampling(platform::GpuContext& context);
    // The texture holds the buffer's current pixels (uploaded, or rendered
    // and read back); a sampler outside the GPU devices needs that, since
    // only a device uploads. Any thread.
    [[nodiscard]] bool holdsCurrentPixels() const;
    // For a context of the share group that is no GPU device (an output
    // window's), current on the calling thread: its later commands wait on
    // the GPU for the texture's last write, and the texture is bound afresh
    // to GL_TEXTURE_2D of the active unit. False, binding nothing, when the
    // texture does not hold the buffer's current pixels. The caller keeps
    // the entry (and with it the buffer, out of its pool) until its reads
    // have completed, so that no one writes the texture meanwhile.
    [[nodiscard]] bool bindInSharingContext(QOpenGLExtraFunctions& gl) const;
    // GPU job: the texture bound as the draw framebuffer, viewport set,
    // framebuffer status checked.
    [[nodiscard]] model::Result<void> bindAsRenderTarget(platform::GpuContext& context);
    // GPU job: the texture's pixels copied into the buffer; the buffer's
    // generation moves on, and the texture counts as up to date with it.
    [[nodiscard]] model::Result<void> readBack(platform::GpuContext& context);

private:
    // Under the slot lock: this job's context waits for a write made in
    // another context. Fresh when it waited.
    [[nodiscard]] platform::GpuTexture::Attachment waitForOtherWriter(platform::GpuContext& context) const;
    // Under the slot lock: a fence after this job's write.
    [[nodiscard]] model::Result<void> fenceWrite(platform::GpuContext& context);

    std::shared_ptr<PixelBuffer> buffer_;
    std::shared_ptr<Slot> slot_;
};

}  // namespace tv::media
