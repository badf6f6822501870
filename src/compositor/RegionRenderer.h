#pragma once
// RegionRenderer: what output sinks and display windows need of the stage
// region renderer: one output's region cut from the composed canvas. They
// hold this interface (StageRegionRenderer implements it; their tests pass
// fakes).
//
// Threads: renderRegion from any thread, several at once; it never waits
// for the GPU.

#include "compositor/RegionOutput.h"

#include <functional>
#include <memory>
#include <optional>

namespace tv::media {
class TextureCacheEntry;
}

namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::compositor {

class RegionRenderer {
public:
    // The picture, or none when nothing could be rendered.
    using Completion = std::function<void(std::optional<RegionOutput>)>;

    virtual ~RegionRenderer() = default;

    // Renders `display`'s region of `canvas` (the composed canvas's texture
    // entry, from the frame bus) and calls `completion` exactly once: with
    // the finished picture, or with none. `lift`, `gamma` and `exponent`
    // shape the edge-blend curve (EdgeBlendCurve; callers pass 0, 1, 1);
    // `timestamp` (host seconds) is handed back in the output.
    virtual void renderRegion(const model::CanvasDisplayConfig& display,
                              std::shared_ptr<media::TextureCacheEntry> canvas, Completion completion, float lift,
                              float gamma, float exponent, double timestamp) = 0;
};

}  // namespace tv::compositor
