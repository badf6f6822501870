#pragma once
// RegionOutput: one output's picture cut from the composed canvas by a
// region renderer, ready for a sink or a display to send or show. Plain
// value; any thread.

#include <QUuid>

#include <cstdint>
#include <memory>

namespace tv::media {
class PixelBuffer;
class TextureCacheEntry;
}  // namespace tv::media

namespace tv::compositor {

struct RegionOutput {
    QUuid regionID;  // the id of the output's CanvasDisplayConfig
    // Written completely: 'RGhA' for a half-float canvas, else BGRA.
    std::shared_ptr<media::PixelBuffer> pixelBuffer;
    // The GPU texture that stands for pixelBuffer (holding the same pixels,
    // fenced for other GPU devices); consumers may draw it directly. None
    // when the renderer had none to give.
    std::shared_ptr<media::TextureCacheEntry> texture;
    double timestamp = 0.0;  // seconds; the host time the caller passed in
    std::int64_t width = 0;  // pixels
    std::int64_t height = 0;
};

}  // namespace tv::compositor
