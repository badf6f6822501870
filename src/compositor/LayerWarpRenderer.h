#pragma once
// LayerWarpRenderer: what the composition renderer asks of the mesh warp
// renderer (built with the outputs) for a layer whose warp mesh is on. The
// application sets one on the renderer; without one, layers warp through
// applyPerspectiveFallback.
//
// Threads: render() and recycleTextures() on the composition renderer's
// calling thread (one pass at a time); recycleTextures() also on the GPU
// thread, from the pass's completion.

#include "platform/GpuPixelFormat.h"

#include <memory>
#include <optional>
#include <vector>

namespace tv::media {
class PixelBuffer;
}

namespace tv::model {
struct ProjectionWarpMesh;
}

namespace tv::platform {
class GpuCommandBuffer;
}

namespace tv::compositor {

class ImageGraph;
struct ImageRect;

class LayerWarpRenderer {
public:
    // The pooled buffers a pass's warps render into (through the texture
    // cache): in use until the pass's job list has run, then handed back
    // with recycleTextures().
    using TexturesInFlight = std::vector<std::shared_ptr<media::PixelBuffer>>;

    virtual ~LayerWarpRenderer() = default;

    // `image` warped through `mesh` (counts 2 to 16) onto `frame`, the
    // layer's rectangle on the canvas (y up), in the pass's GPU format:
    // a picture that reads buffers appended to `textures`. With `commands`
    // the warp is encoded into that job list (not committed) and its
    // picture is valid once the list has run; without, the picture must be
    // complete when render() returns. None when the warp cannot be made
    // (the caller then falls back to applyPerspectiveFallback).
    [[nodiscard]] virtual std::optional<ImageGraph> render(const ImageGraph& image, platform::GpuCommandBuffer* commands,
                                                           TexturesInFlight& textures, platform::GpuPixelFormat format,
                                                           const model::ProjectionWarpMesh& mesh,
                                                           const ImageRect& frame) = 0;
    // Takes back a pass's buffers once nothing reads or writes them.
    virtual void recycleTextures(TexturesInFlight textures) = 0;
};

}  // namespace tv::compositor
