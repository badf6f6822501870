#pragma once
// MeshWarpRenderer: warps pictures through a projection warp mesh on the
// GPU, for the composition renderer's layers (as its LayerWarpRenderer)
// and for warped thumbnails. It works on one GPU device, the frame bus's
// (the composition renderer's job lists run there): the picture is drawn
// into a pooled source buffer by the image-graph evaluator, then the mesh's
// triangles ("projectionMeshVertex" / "projectionMeshFragment", 16 bytes per
// vertex: position then texCoord, two floats each) draw the source into a
// pooled destination buffer of the target's size, read back before the job
// list completes. The destination's picture sits at the target frame's
// origin.
//
// Pools: buffers ("textures") are kept per width, height and format, at
// most kPooledTexturesPerKey each; vertex data per quantised mesh (see
// WarpMeshKey), at most kCachedVertexBuffers, least recently used first
// out. Both are guarded by one lock held only for map and list operations;
// tessellation, buffer creation and GPU waits happen outside it, and an
// entry stored meanwhile by another thread wins.
//
// Threads: any, several at once. render() never waits for the GPU when
// given a job list; without one, and in applySynchronously(), it waits
// (never call those on the GPU thread). Completions of job lists recycle
// source buffers on the GPU thread.

#include "compositor/LayerWarpRenderer.h"
#include "media/PixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class QImage;

namespace tv::media {
class FrameBus;
class TextureCache;
}  // namespace tv::media

namespace tv::platform {
class GpuCommandQueue;
}

namespace tv::compositor {
class GpuImageEvaluator;
}

namespace tv::output {

namespace detail {
struct MeshWarpState;
}

class MeshWarpRenderer final : public compositor::LayerWarpRenderer {
public:
    static constexpr char kVertexProgram[] = "projectionMeshVertex";
    static constexpr char kFragmentProgram[] = "projectionMeshFragment";
    static constexpr std::size_t kVertexStride = 16;  // bytes: position, texCoord (2 floats each)
    static constexpr std::size_t kPooledTexturesPerKey = 8;
    static constexpr std::size_t kCachedVertexBuffers = 32;
    // Subdivisions are 2 (larger count - 1), within these bounds.
    static constexpr qint64 kMinimumSubdivisions = 4;
    static constexpr qint64 kMaximumSubdivisions = 32;

    // The process's renderer on the frame bus's device, made on first use.
    [[nodiscard]] static const std::shared_ptr<MeshWarpRenderer>& shared();
    // A renderer on the bus's device, queue and texture cache; one without
    // a GPU (every render gives none) when the bus has none.
    [[nodiscard]] static std::shared_ptr<MeshWarpRenderer> create(const media::FrameBus& bus);

    MeshWarpRenderer(std::shared_ptr<platform::GpuCommandQueue> queue, std::shared_ptr<media::TextureCache> textures,
                     std::shared_ptr<compositor::GpuImageEvaluator> evaluator);
    ~MeshWarpRenderer() override;
    MeshWarpRenderer(const MeshWarpRenderer&) = delete;
    MeshWarpRenderer& operator=(const MeshWarpRenderer&) = delete;

    // 2 (max(columns, rows) - 1), raised to 4 and cut to 32.
    [[nodiscard]] static qint64 subdivisions(qint64 columns, qint64 rows);

    // ---- LayerWarpRenderer ----
    // The warp, or none when it cannot be made (no GPU, an empty or
    // infinite picture, a target below one pixel or above the GPU's
    // largest texture, unusable counts, a point that has no cache key, or
    // a failed job list when waiting for it).
    [[nodiscard]] std::optional<compositor::ImageGraph> render(const compositor::ImageGraph& image,
                                                               platform::GpuCommandBuffer* commands,
                                                               TexturesInFlight& textures,
                                                               platform::GpuPixelFormat format,
                                                               const model::ProjectionWarpMesh& mesh,
                                                               const compositor::ImageRect& frame) override;
    void recycleTextures(TexturesInFlight textures) override;

    // ---- warping a picture ----
    // The picture unchanged when the mesh is off, its counts lie outside
    // 2 ... 16, a point is not finite or too large to quantise, or the
    // picture or frame has no positive size; else the warp (a half-float
    // source keeps a BGRA request in half float), else the perspective
    // fallback.
    [[nodiscard]] compositor::ImageGraph apply(const compositor::ImageGraph& image,
                                               platform::GpuCommandBuffer* commands, TexturesInFlight& textures,
                                               platform::GpuPixelFormat format, const model::ProjectionWarpMesh& mesh,
                                               const compositor::ImageRect& frame);
    // apply() waiting for the GPU: the result is copied into a buffer of
    // its own before the pooled buffers go back, so it stays valid however
    // long it is held.
    [[nodiscard]] compositor::ImageGraph applySynchronously(const compositor::ImageGraph& image,
                                                            platform::GpuPixelFormat format,
                                                            const model::ProjectionWarpMesh& mesh,
                                                            const compositor::ImageRect& frame);
    // A thumbnail warped over its own size in BGRA, as an image of its own;
    // the thumbnail itself when the mesh is off.
    [[nodiscard]] QImage warpedThumbnail(const QImage& thumbnail, const model::ProjectionWarpMesh& mesh);

    // ---- pools ----
    // A pooled buffer of that size and format (reused when one waits),
    // none for a side below 1.
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> dequeueTexture(int width, int height,
                                                                     media::PixelFormat format);
    // Keeps the buffer for reuse while its key holds fewer than 8.
    void recycleTexture(std::shared_ptr<media::PixelBuffer> buffer);
    void clearCaches();
    [[nodiscard]] std::size_t cachedVertexBufferCount() const;
    [[nodiscard]] std::size_t pooledTextureCount() const;
    // Buffers made (not taken from the pool) so far; a steady show makes
    // none after its first frames.
    [[nodiscard]] std::uint64_t createdTextureCount() const;
    // Vertices of the cached tessellation of `mesh` (0 when it has none);
    // builds and caches it on a miss.
    [[nodiscard]] std::size_t vertexCount(const model::ProjectionWarpMesh& mesh, qint64 subdivisions);

private:
    std::shared_ptr<platform::GpuCommandQueue> queue_;
    std::shared_ptr<media::TextureCache> textures_;
    std::shared_ptr<compositor::GpuImageEvaluator> evaluator_;
    int maximumTextureSide_ = 0;
    // Pools, cache and GL objects; shared with job lists that may outlive
    // the renderer.
    std::shared_ptr<detail::MeshWarpState> state_;
};

}  // namespace tv::output
