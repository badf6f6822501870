#pragma once
// CanvasWarpPreviews: the stage canvas's pictures of layers with a warp
// mesh, warped. A warp is made on a thread pool (it waits for the GPU), one
// request per layer at a time, and kept until the picture or the mesh
// changes; until then the unwarped picture (or the last warp) stands in.
// A warp that lands after the previews are gone is dropped.
//
// Main thread only.

#include "output/WarpMeshKey.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>

class QThreadPool;

namespace tv::model {
struct Layer;
}
namespace tv::output {
class MeshWarpRenderer;
class WarpMeshPreviewCache;
}  // namespace tv::output

namespace tv::ui {

class CanvasWarpPreviews final : public QObject {
public:
    // `renderer` none: pictures show unwarped; `cache` none: the process's
    // cache; `pool` none: QThreadPool::globalInstance(). `arrived` runs on
    // the main thread when a warp lands.
    CanvasWarpPreviews(std::shared_ptr<output::MeshWarpRenderer> renderer, output::WarpMeshPreviewCache* cache,
                       QThreadPool* pool, std::function<void()> arrived);
    ~CanvasWarpPreviews() override;

    // The picture warped through the layer's mesh when its warp is at hand;
    // else asks for it and gives the last warp, or the picture itself.
    [[nodiscard]] const QImage* warpedPictureOf(const model::Layer& layer, const QImage& picture);
    // `pictureKey` combined with the warp shown over the layer's picture: a
    // warp that arrived changes what the frame shows, not the layer.
    [[nodiscard]] qint64 shownKey(const QUuid& layerID, qint64 pictureKey) const;
    // Forgets the warps of layers no longer shown; a running request keeps
    // its entry, so a layer that comes back asks no second time.
    void keepShown(const std::function<bool(const QUuid&)>& shown);

private:
    void warpArrived(const QUuid& layerID, qint64 pictureKey, const output::WarpMeshKey& mesh, const QImage& warped);

    struct Warp {
        qint64 pictureKey = 0;  // the small copy that was warped
        output::WarpMeshKey mesh;
        bool made = false;  // `image` is the warp of the two above (null: none could be made)
        QImage image;
        bool pending = false;  // a request runs; the next waits for it
    };

    std::shared_ptr<output::MeshWarpRenderer> renderer_;
    output::WarpMeshPreviewCache* cache_ = nullptr;
    QThreadPool* pool_ = nullptr;
    std::function<void()> arrived_;
    QHash<QUuid, Warp> warps_;
};

}  // namespace tv::ui
