// The warped-thumbnail cache: hits by thumbnail and quantised mesh, the
// capacity of eight with the least recently used out first, and meshes
// switched off passing the thumbnail through.

#include "model/ProjectionWarpMesh.h"
#include "output/MeshWarpRenderer.h"
#include "output/WarpMeshPreviewCache.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace tv::output {
namespace {

// Each call makes a new image, so identical pixels still give a different cacheKey.
QImage thumbnail()
{
    QImage made(4, 4, QImage::Format_ARGB32_Premultiplied);
    made.fill(Qt::green);
    return made;
}

// Entries are keyed by the thumbnail and the mesh's control points rounded to a grid. Moving a
// point by 0.001 stays in the same entry, and 0.002 does not. An equal-looking new thumbnail
// renders again.
TEST(WarpMeshPreviewCache, RendersOncePerThumbnailAndQuantisedMesh)
{
    WarpMeshPreviewCache cache;
    const QImage image = thumbnail();
    model::ProjectionWarpMesh mesh(true, 3, 3);
    int renders = 0;
    const auto render = [&] {
        ++renders;
        return QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
    };
    (void)cache.preview(image, mesh, render);
    (void)cache.preview(image, mesh, render);
    mesh.setControlPoint(1, 1, {0.501, 0.5});
    (void)cache.preview(image, mesh, render);
    EXPECT_EQ(renders, 1) << "points within half a step share the entry";
    mesh.setControlPoint(1, 1, {0.502, 0.5});
    (void)cache.preview(image, mesh, render);
    (void)cache.preview(thumbnail(), mesh, render);
    EXPECT_EQ(renders, 3) << "another mesh, then another thumbnail";
}

// Nine distinct thumbnails go into a cache of eight, so images[0] is dropped. Touching images[1]
// makes it the newest. Re-adding images[0] then evicts images[2], the least recently used, so
// images[1] stays cached and images[2] renders again.
TEST(WarpMeshPreviewCache, KeepsTheEightMostRecentlyUsed)
{
    WarpMeshPreviewCache cache;
    std::vector<QImage> images;
    for (int i = 0; i < 9; ++i)
        images.push_back(thumbnail());
    const model::ProjectionWarpMesh mesh(true, 3, 3);
    int renders = 0;
    const auto render = [&] {
        ++renders;
        return QImage();
    };
    for (const QImage& image : images)
        (void)cache.preview(image, mesh, render);
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_EQ(renders, 9);
    (void)cache.preview(images[1], mesh, render);  // still cached: becomes the newest
    EXPECT_EQ(renders, 9);
    (void)cache.preview(images[0], mesh, render);  // evicted: rendered again, evicting images[2]
    EXPECT_EQ(renders, 10);
    (void)cache.preview(images[1], mesh, render);
    EXPECT_EQ(renders, 10);
    (void)cache.preview(images[2], mesh, render);
    EXPECT_EQ(renders, 11);
}

// With the mesh off, the renderer built from null pointers is never called. The same image comes
// back, with the same cacheKey, and nothing is cached.
TEST(WarpMeshPreviewCache, MeshSwitchedOffGivesTheThumbnailItself)
{
    WarpMeshPreviewCache cache;
    MeshWarpRenderer renderer(nullptr, nullptr, nullptr);
    const QImage image = thumbnail();
    const model::ProjectionWarpMesh off(false, 3, 3);
    EXPECT_EQ(cache.warpedPreview(image, off, renderer).cacheKey(), image.cacheKey());
    EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace tv::output
