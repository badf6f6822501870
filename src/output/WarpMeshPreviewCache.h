#pragma once
// WarpMeshPreviewCache: the last few warped thumbnails of the editing
// canvas, keyed by the thumbnail (QImage::cacheKey) and its mesh (counts
// and quantised points, as WarpMeshKey), least recently used first out.
// The render function runs outside the lock; when another thread stored
// the same key meanwhile, its picture wins.
//
// Any thread.

#include "output/WarpMeshKey.h"

#include <QImage>

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace tv::output {

class MeshWarpRenderer;

class WarpMeshPreviewCache {
public:
    static constexpr std::size_t kDefaultCapacity = 8;

    explicit WarpMeshPreviewCache(std::size_t maxCapacity = kDefaultCapacity) : maxCapacity_(maxCapacity) {}

    // The process's cache, made on first use.
    [[nodiscard]] static WarpMeshPreviewCache& shared();

    // The cached picture for the thumbnail and mesh, or what `render` makes
    // (stored under them). A mesh whose points have no key is rendered
    // every time.
    [[nodiscard]] QImage preview(const QImage& thumbnail, const model::ProjectionWarpMesh& mesh,
                                 const std::function<QImage()>& render);
    // The thumbnail itself for a mesh that is off; else its warped copy
    // through `renderer`, cached.
    [[nodiscard]] QImage warpedPreview(const QImage& thumbnail, const model::ProjectionWarpMesh& mesh,
                                       MeshWarpRenderer& renderer);

    [[nodiscard]] std::size_t size() const;

private:
    struct Entry {
        qint64 imageID = 0;
        WarpMeshKey mesh;
        QImage picture;
    };

    [[nodiscard]] std::vector<Entry>::iterator find(qint64 imageID, const WarpMeshKey& mesh);

    const std::size_t maxCapacity_;
    mutable std::mutex lock_;
    std::vector<Entry> entries_;  // guarded by lock_; least recently used first
};

}  // namespace tv::output
