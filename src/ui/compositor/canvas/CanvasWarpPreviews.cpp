#include "ui/compositor/canvas/CanvasWarpPreviews.h"

#include "model/Layer.h"
#include "output/MeshWarpRenderer.h"
#include "output/WarpMeshPreviewCache.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace tv::ui {

CanvasWarpPreviews::CanvasWarpPreviews(std::shared_ptr<output::MeshWarpRenderer> renderer,
                                       output::WarpMeshPreviewCache* cache, QThreadPool* pool,
                                       std::function<void()> arrived)
    : renderer_(std::move(renderer)), cache_(cache), pool_(pool), arrived_(std::move(arrived))
{
}

CanvasWarpPreviews::~CanvasWarpPreviews() = default;

const QImage* CanvasWarpPreviews::warpedPictureOf(const model::Layer& layer, const QImage& picture)
{
    const std::shared_ptr<output::MeshWarpRenderer>& renderer = renderer_;
    if (!renderer || !layer.warpMesh)
        return &picture;
    const model::ProjectionWarpMesh& mesh = *layer.warpMesh;
    // A mesh is known by its quantised points, as the warp caches know it.
    // One without a key (a point not finite or too large) is never warped,
    // and asking would repeat at every paint, as no key ever matches.
    std::optional<output::WarpMeshKey> key = output::WarpMeshKey::make(mesh, 0);
    if (!key)
        return &picture;
    Warp& warp = warps_[layer.id];
    if (warp.made && warp.pictureKey == picture.cacheKey() && warp.mesh == *key)
        return warp.image.isNull() ? &picture : &warp.image;
    if (!warp.pending) {
        warp.pending = true;
        output::WarpMeshPreviewCache* cache = cache_ ? cache_ : &output::WarpMeshPreviewCache::shared();
        QThreadPool* pool = pool_ ? pool_ : QThreadPool::globalInstance();
        QPointer<CanvasWarpPreviews> self(this);
        pool->start([self, renderer, cache, id = layer.id, picture, mesh, key = std::move(*key)] {
            const QImage warped = cache->warpedPreview(picture, mesh, *renderer);
            // Back on the main thread, where the previews may be gone by then.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app,
                    [self, id, pictureKey = picture.cacheKey(), key, warped] {
                        if (self)
                            self->warpArrived(id, pictureKey, key, warped);
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    return warp.image.isNull() ? &picture : &warp.image;
}

void CanvasWarpPreviews::warpArrived(const QUuid& layerID, qint64 pictureKey, const output::WarpMeshKey& mesh,
                                     const QImage& warped)
{
    const auto found = warps_.find(layerID);
    if (found == warps_.end())
        return;  // the layer left the canvas meanwhile
    found->pending = false;
    found->pictureKey = pictureKey;
    found->mesh = mesh;
    found->made = true;
    found->image = warped;
    // A picture or mesh that changed meanwhile asks again at the next paint.
    if (arrived_)
        arrived_();
}

qint64 CanvasWarpPreviews::shownKey(const QUuid& layerID, qint64 pictureKey) const
{
    qint64 key = pictureKey;
    if (const auto warp = warps_.constFind(layerID); warp != warps_.constEnd() && !warp->image.isNull())
        key = key * 31 + warp->image.cacheKey();
    return key;
}

void CanvasWarpPreviews::keepShown(const std::function<bool(const QUuid&)>& shown)
{
    for (auto it = warps_.begin(); it != warps_.end();)
        it = it->pending || shown(it.key()) ? std::next(it) : warps_.erase(it);
}

}  // namespace tv::ui
