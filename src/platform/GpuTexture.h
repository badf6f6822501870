#pragma once
// GpuTexture: one 2D texture of a GPU device, without mipmaps. The handle is
// made on any thread; the GL texture is made on first use inside a GPU job.
// The texture is shared by every device of the share group; a framebuffer is
// not, so each device that renders into the texture gets a framebuffer of
// its own context. When the last owner lets go, on whatever thread, the
// names are handed to their devices for deletion on their GPU threads.
//
// Threads: size and format any thread; the GL calls inside GPU jobs only,
// one job at a time per texture, whatever the device (callers serialise, and
// order the writes of one context before the reads of another with a
// GpuFence).

#include "model/Result.h"
#include "platform/GpuPixelFormat.h"

#include <memory>
#include <vector>

namespace tv::platform {

class GpuDevice;
struct GpuContext;

class GpuTexture {
public:
    // How a render target is bound: `fresh` attaches the texture to the
    // context's framebuffer again, which GL needs before a framebuffer sees
    // what another context wrote into the texture.
    enum class Attachment { keep, fresh };

    GpuTexture(std::weak_ptr<GpuDevice> device, int width, int height, GpuPixelFormat format);
    ~GpuTexture();
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] GpuPixelFormat pixelFormat() const { return format_; }
    // The GL name; 0 until the first allocate().
    [[nodiscard]] unsigned name() const { return name_; }

    // GPU job: makes the GL texture with storage of its size and format
    // (once) and leaves it bound to GL_TEXTURE_2D of the active unit.
    [[nodiscard]] model::Result<unsigned> allocate(GpuContext& context);

    // GPU job: uploads `bytes` (rows of `bytesPerRow` bytes, top row first,
    // becoming texture row 0) over the whole texture. Uncompressed formats
    // only.
    [[nodiscard]] model::Result<void> upload(GpuContext& context, const void* bytes, std::size_t bytesPerRow);
    // GPU job: replaces the texture's contents with whole 4 x 4 blocks
    // covering the texture; `count` must be the blocks' exact size.
    // Block-compressed formats only.
    [[nodiscard]] model::Result<void> uploadBlocks(GpuContext& context, const void* blocks, std::size_t count);

    // GPU job: binds a framebuffer of the job's context whose colour
    // attachment is this texture as the draw and read framebuffer, sets the
    // viewport to the whole texture and checks the framebuffer's status.
    [[nodiscard]] model::Result<void> bindAsRenderTarget(GpuContext& context,
                                                         Attachment attachment = Attachment::keep);
    // GPU job: reads the whole texture (bound as render target first) into
    // `bytes`, rows of `bytesPerRow` bytes, texture row 0 first.
    [[nodiscard]] model::Result<void> readBack(GpuContext& context, void* bytes, std::size_t bytesPerRow,
                                               Attachment attachment = Attachment::keep);

private:
    // A framebuffer name of one device's context.
    struct Framebuffer {
        std::weak_ptr<GpuDevice> device;
        unsigned name = 0;
    };

    // The job's device's framebuffer, made and attached on first use.
    [[nodiscard]] unsigned framebufferFor(GpuContext& context, Attachment attachment);

    std::weak_ptr<GpuDevice> device_;
    const int width_;
    const int height_;
    const GpuPixelFormat format_;
    unsigned name_ = 0;
    // Usually one; one more per other device that renders into the texture.
    std::vector<Framebuffer> framebuffers_;
    bool allocated_ = false;
};

}  // namespace tv::platform
