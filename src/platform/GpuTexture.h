#pragma once
// GpuTexture: one 2D texture of a GPU device, without mipmaps. The handle is
// made on any thread; the GL texture (and, for render targets, its
// framebuffer) is made on first use inside a GPU job. When the last owner
// lets go, on whatever thread, the names are handed to the device for
// deletion on the GPU thread.
//
// Threads: size and format any thread; the GL calls inside GPU jobs only,
// one job at a time per texture (callers serialise).

#include "model/Result.h"
#include "platform/GpuPixelFormat.h"

#include <memory>

namespace tv::platform {

class GpuDevice;
struct GpuContext;

class GpuTexture {
public:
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

    // GPU job: binds a framebuffer whose colour attachment is this texture as
    // the draw and read framebuffer, sets the viewport to the whole texture
    // and checks the framebuffer's status.
    [[nodiscard]] model::Result<void> bindAsRenderTarget(GpuContext& context);
    // GPU job: reads the whole texture (bound as render target first) into
    // `bytes`, rows of `bytesPerRow` bytes, texture row 0 first.
    [[nodiscard]] model::Result<void> readBack(GpuContext& context, void* bytes, std::size_t bytesPerRow);

private:
    std::weak_ptr<GpuDevice> device_;
    const int width_;
    const int height_;
    const GpuPixelFormat format_;
    unsigned name_ = 0;
    unsigned framebuffer_ = 0;
    bool allocated_ = false;
};

}  // namespace tv::platform
