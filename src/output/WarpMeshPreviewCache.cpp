/*
 * Caches warped thumbnails in a small vector guarded by one mutex, ordered from least to most
 * recently used. A hit moves its entry to the back. A miss renders without holding the lock,
 * searches again and then inserts, evicting from the front until there is room.
 */
#include "output/WarpMeshPreviewCache.h"

#include "model/ProjectionWarpMesh.h"
#include "output/MeshWarpRenderer.h"

#include <algorithm>

namespace tv::output {

WarpMeshPreviewCache& WarpMeshPreviewCache::shared()
{
    static WarpMeshPreviewCache cache;
    return cache;
}

std::vector<WarpMeshPreviewCache::Entry>::iterator WarpMeshPreviewCache::find(qint64 imageID, const WarpMeshKey& mesh)
{
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const Entry& entry) { return entry.imageID == imageID && entry.mesh == mesh; });
}

QImage WarpMeshPreviewCache::preview(const QImage& thumbnail, const model::ProjectionWarpMesh& mesh,
                                     const std::function<QImage()>& render)
{
    // The subdivisions take no part in a preview's key.
    const std::optional<WarpMeshKey> key = WarpMeshKey::make(mesh, 0);
    // A mesh without a key cannot be looked up, so it is rendered without touching the cache.
    if (!key)
        return render();
    // QImage::cacheKey changes when the image data changes, so an edited thumbnail misses the
    // cache.
    const qint64 imageID = thumbnail.cacheKey();
    {
        std::lock_guard guard(lock_);
        const auto found = find(imageID, *key);
        if (found != entries_.end()) {
            // Rotating the hit to the end marks it as most recently used and keeps the others in
            // order.
            std::rotate(found, found + 1, entries_.end());
            return entries_.back().picture;
        }
    }
    QImage made = render();
    std::lock_guard guard(lock_);
    // The search runs again because another thread may have stored the same key while render ran.
    // In that case the stored picture is returned and this render is dropped.
    const auto found = find(imageID, *key);
    if (found != entries_.end())
        return found->picture;
    // Drops the oldest entries until one more fits. With a capacity of zero the vector empties and
    // nothing is stored, but the render is still returned.
    while (!entries_.empty() && entries_.size() >= maxCapacity_)
        entries_.erase(entries_.begin());
    if (maxCapacity_ > 0)
        entries_.push_back(Entry{imageID, *key, made});
    return made;
}

QImage WarpMeshPreviewCache::warpedPreview(const QImage& thumbnail, const model::ProjectionWarpMesh& mesh,
                                           MeshWarpRenderer& renderer)
{
    if (!mesh.isEnabled)
        return thumbnail;
    return preview(thumbnail, mesh, [&] { return renderer.warpedThumbnail(thumbnail, mesh); });
}

std::size_t WarpMeshPreviewCache::size() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

}  // namespace tv::output
