#pragma once
// MasterVideoFrame: one picture published on the frame bus, with the GPU
// texture made for it at publication. Immutable; copies share the buffer
// and the texture entry. Any thread.

#include "media/PixelBuffer.h"
#include "media/TextureCacheEntry.h"
#include "platform/GpuTexture.h"

#include <cstdint>
#include <memory>

namespace tv::media {

class MasterVideoFrame {
public:
    MasterVideoFrame(std::shared_ptr<PixelBuffer> pixelBuffer, std::shared_ptr<TextureCacheEntry> cvTexture,
                     double timestamp, std::int64_t width, std::int64_t height)
        : pixelBuffer_(std::move(pixelBuffer)),
          cvTexture_(std::move(cvTexture)),
          timestamp_(timestamp),
          width_(width),
          height_(height)
    {
    }

    [[nodiscard]] const std::shared_ptr<PixelBuffer>& pixelBuffer() const { return pixelBuffer_; }
    // The texture entry made at publication; nullptr when none could be made.
    [[nodiscard]] const std::shared_ptr<TextureCacheEntry>& cvTexture() const { return cvTexture_; }
    // The entry's GPU texture; nullptr without an entry.
    [[nodiscard]] std::shared_ptr<platform::GpuTexture> texture() const
    {
        return cvTexture_ ? cvTexture_->texture() : nullptr;
    }
    // Host monotonic time in seconds, as the publisher gave it.
    [[nodiscard]] double timestamp() const { return timestamp_; }
    [[nodiscard]] std::int64_t width() const { return width_; }
    [[nodiscard]] std::int64_t height() const { return height_; }

private:
    std::shared_ptr<PixelBuffer> pixelBuffer_;
    std::shared_ptr<TextureCacheEntry> cvTexture_;
    double timestamp_;
    std::int64_t width_;
    std::int64_t height_;
};

}  // namespace tv::media
