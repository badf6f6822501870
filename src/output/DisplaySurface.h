#pragma once
// DisplaySurface: where a display output renderer puts its pictures (an
// output window's GL surface; a recording fake in tests).
//
// Threads: everything only on the renderer's render queue.

#include "compositor/StageRegionUniforms.h"
#include "platform/GpuPixelFormat.h"

#include <cstdint>
#include <memory>

namespace tv::media {
class PixelBuffer;
class TextureCacheEntry;
}  // namespace tv::media

namespace tv::output {

class DisplaySurface {
public:
    // One output's region, drawn by the surface itself with the stage
    // region renderer's shaders straight from the canvas's texture.
    struct RegionDraw {
        // Holds the canvas's current pixels (TextureCacheEntry::
        // holdsCurrentPixels).
        std::shared_ptr<media::TextureCacheEntry> canvas;
        compositor::StageRegionUniforms uniforms;
        std::int64_t width = 0;  // the output's pixels
        std::int64_t height = 0;
    };

    virtual ~DisplaySurface() = default;

    // Draws `picture` (BGRA or half float, top row first) over the whole
    // drawable and presents it; true when a frame was presented.
    [[nodiscard]] virtual bool present(const std::shared_ptr<media::PixelBuffer>& picture) = 0;

    // Whether presentRegion() draws a region of `width` x `height` from a
    // canvas texture of `canvasFormat` exactly as the region renderer's
    // picture would be presented; the renderer then leaves the region
    // renderer out. Never, unless a surface says so.
    [[nodiscard]] virtual bool drawsRegion(std::int64_t /*width*/, std::int64_t /*height*/,
                                           platform::GpuPixelFormat /*canvasFormat*/)
    {
        return false;
    }
    // Draws the region over the whole drawable and presents it; true when a
    // frame was presented.
    [[nodiscard]] virtual bool presentRegion(const RegionDraw& /*draw*/) { return false; }
};

}  // namespace tv::output
