// The mesh warp renderer: its cache keys, pools and vertex cache without a
// GPU; the pictures it leaves alone; and its warps on the frame bus's GL
// device (identity, orientation, sizes, placement, both formats, the
// caller's job list). The GL tests need a display with OpenGL 3.3 core
// (scripts/test-env.sh) and are skipped otherwise.

#include "compositor/ImageGraph.h"
#include "compositor/ImageRect.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "model/ProjectionWarpMesh.h"
#include "output/MeshWarpRenderer.h"
#include "output/WarpMeshKey.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"

#include "compositor/GpuTestEvaluator.h"
#include "compositor/TestPictures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

namespace tv::output {
namespace {

using compositor::ImageGraph;
using compositor::ImageRect;
using media::PixelBuffer;
using media::PixelFormat;
using model::ProjectionWarpMesh;
using namespace test::pictures;

// Levels of 255 a GL picture may differ by (bilinear weights in fixed point).
constexpr double kTolerance = 3.0;

// Builds an enabled mesh of columns × rows control points; the tests treat its default points as
// the identity warp.
ProjectionWarpMesh identityMesh(qint64 columns = 3, qint64 rows = 3)
{
    return ProjectionWarpMesh(true, columns, rows);
}

// The warp renderer without a GPU: pools and caches only.
MeshWarpRenderer& offlineRenderer()
{
    // Has no command queue, texture cache or evaluator, and is shared by the tests that touch only
    // pools, caches and the fallback.
    static MeshWarpRenderer renderer(nullptr, nullptr, nullptr);
    return renderer;
}

std::shared_ptr<MeshWarpRenderer> glRenderer()
{
    // Built once per process; it stays null without a shared GPU device, which TV_REQUIRE_GL turns
    // into a skip.
    static const std::shared_ptr<MeshWarpRenderer> renderer =
        test::gpu::sharedDevice() ? MeshWarpRenderer::create(media::FrameBus::shared()) : nullptr;
    return renderer;
}

// A macro because GTEST_SKIP must return from the test body itself.
#define TV_REQUIRE_GL()   \
    if (!glRenderer())    \
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";

// The buffer a warp result reads (a source, possibly moved).
std::shared_ptr<PixelBuffer> bufferOf(const ImageGraph& image)
{
    // A warp result is either a source node or an affine warp of one; any other shape gives null,
    // which the tests assert against.
    const compositor::graph::Node* node = &image.node();
    if (const auto* moved = std::get_if<compositor::graph::AffineWarp>(&node->operation))
        node = moved->input.get();
    const auto* source = std::get_if<compositor::graph::Source>(&node->operation);
    return source ? source->buffer : nullptr;
}

// Keys are value × 400 rounded: 0.501 gives 200.4 → 200, and 0.00125 gives exactly 0.5, which
// rounds away from zero to 1 or -1. A product outside int32 or not finite gives no key.
TEST(WarpMeshKey, QuantisesToFourHundredthsRoundingHalvesAwayFromZero)
{
    struct Case {
        double value;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {0.5, 200},
        {0.501, 200},
        {0.502, 201},
        {0.00125, 1},
        {-0.00125, -1},
        {5368709.0, 2147483600},    // just below 2^31
        {5368710.0, std::nullopt},  // x 400 is above 2^31 - 1
        {-5368710.0, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WarpMeshKey::quantized(c.value), c.expected) << c.value;
}

// The cases pin the growth: 3 × 3 stays at the floor of 4, 16 × 16 gives 30, and 17 × 40 is held
// at the cap of 32.
TEST(MeshWarpRenderer, SubdivisionsGrowWithTheGridWithinFourToThirtyTwo)
{
    struct Case {
        qint64 columns, rows, expected;
    };
    const Case cases[] = {{2, 2, 4}, {3, 3, 4}, {4, 4, 6}, {3, 5, 8}, {16, 16, 30}, {17, 40, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(MeshWarpRenderer::subdivisions(c.columns, c.rows), c.expected) << c.columns << " x " << c.rows;
}

TEST(MeshWarpRenderer, TessellationHasSixVerticesPerCell)
{
    MeshWarpRenderer renderer(nullptr, nullptr, nullptr);
    // The count is subdivisions² quads of two triangles each: 4 × 4 × 6 = 96 for a 3 × 3 grid, and
    // 30 × 30 × 6 = 5400 for 16 × 16.
    EXPECT_EQ(renderer.vertexCount(identityMesh(3, 3), MeshWarpRenderer::subdivisions(3, 3)), 96u);
    // 96 vertices in 1536 bytes means kVertexStride is 16 bytes.
    EXPECT_EQ(96 * MeshWarpRenderer::kVertexStride, 1536u);
    EXPECT_EQ(renderer.vertexCount(identityMesh(16, 16), MeshWarpRenderer::subdivisions(16, 16)), 5400u);
}

TEST(MeshWarpRenderer, VertexCacheSharesMeshesWithinHalfAQuantisationStep)
{
    MeshWarpRenderer renderer(nullptr, nullptr, nullptr);
    const qint64 subdivisions = MeshWarpRenderer::subdivisions(3, 3);
    ProjectionWarpMesh mesh = identityMesh();
    (void)renderer.vertexCount(mesh, subdivisions);
    (void)renderer.vertexCount(mesh, subdivisions);
    // Asking twice for the same mesh makes a single cache entry.
    EXPECT_EQ(renderer.cachedVertexBufferCount(), 1u);
    mesh.setControlPoint(1, 1, {0.501, 0.5});
    (void)renderer.vertexCount(mesh, subdivisions);
    EXPECT_EQ(renderer.cachedVertexBufferCount(), 1u) << "0.501 x 400 rounds to the centre's 200";
    mesh.setControlPoint(1, 1, {0.502, 0.5});
    (void)renderer.vertexCount(mesh, subdivisions);
    EXPECT_EQ(renderer.cachedVertexBufferCount(), 2u) << "0.502 x 400 rounds to 201";
}

TEST(MeshWarpRenderer, VertexCacheKeepsTheThirtyTwoLatestMeshes)
{
    MeshWarpRenderer renderer(nullptr, nullptr, nullptr);
    // 33 meshes whose centre x values differ by 0.01, which is four quantisation steps, so no two
    // share a key and one more is offered than the cache holds.
    for (int i = 0; i < 33; ++i) {
        ProjectionWarpMesh mesh = identityMesh();
        mesh.setControlPoint(1, 1, {0.3 + i * 0.01, 0.5});
        (void)renderer.vertexCount(mesh, 4);
    }
    EXPECT_EQ(renderer.cachedVertexBufferCount(), MeshWarpRenderer::kCachedVertexBuffers);
}

TEST(MeshWarpRenderer, TexturePoolKeepsEightPerSizeAndFormat)
{
    MeshWarpRenderer renderer(nullptr, nullptr, nullptr);
    // Nine bgra8 buffers of one size, one beyond the eight kept, so 8 plus the single rgba16f
    // buffer make 9.
    for (int i = 0; i < 9; ++i)
        renderer.recycleTexture(PixelBuffer::create(4, 4, PixelFormat::bgra8));
    renderer.recycleTexture(PixelBuffer::create(4, 4, PixelFormat::rgba16f));
    EXPECT_EQ(renderer.pooledTextureCount(), 9u);
    // Dequeue takes a pooled buffer of matching size and format, here the only rgba16f one.
    const std::shared_ptr<PixelBuffer> reused = renderer.dequeueTexture(4, 4, PixelFormat::rgba16f);
    ASSERT_TRUE(reused);
    EXPECT_EQ(renderer.pooledTextureCount(), 8u);
    // A zero width gives no texture, whatever the pool holds.
    EXPECT_FALSE(renderer.dequeueTexture(0, 4, PixelFormat::bgra8));
    // clearCaches also empties the texture pool.
    renderer.clearCaches();
    EXPECT_EQ(renderer.pooledTextureCount(), 0u);
}

TEST(MeshWarpRenderer, ApplyLeavesPicturesItMustNotWarpAsTheyAre)
{
    const ImageGraph image = ImageGraph::fromPixelBuffer(testCard(8, 8));
    const ImageRect frame = ImageRect::make(0, 0, 8, 8);
    struct Case {
        const char* what;
        ProjectionWarpMesh mesh;
        ImageRect frame;
    };
    ProjectionWarpMesh off = identityMesh();
    off.isEnabled = false;
    ProjectionWarpMesh oneColumn = identityMesh();
    oneColumn.columns = 1;
    // Counts a document may carry beyond what the grid allows.
    ProjectionWarpMesh wide = identityMesh();
    // Above the sixteen columns the grid allows.
    wide.columns = 17;
    ProjectionWarpMesh notFinite = identityMesh();
    notFinite.setControlPoint(1, 1, {std::numeric_limits<double>::quiet_NaN(), 0.5});
    ProjectionWarpMesh tooFar = identityMesh();
    // 1e9 × 400 = 4e11, far beyond the 2^31 - 1 a key holds, so this point cannot be quantised.
    tooFar.setControlPoint(2, 2, {1.0e9, 1.0});
    const Case cases[] = {
        {"a mesh switched off", off, frame},
        {"a single column", oneColumn, frame},
        {"17 columns", wide, frame},
        {"a point that is not a number", notFinite, frame},
        {"a point whose x 400 is beyond 32 bits", tooFar, frame},
        {"a frame of no width", identityMesh(), ImageRect::make(0, 0, 0, 8)},
    };
    // A GPU renderer would warp a usable mesh; the cases must not get there.
    MeshWarpRenderer& renderer = glRenderer() ? *glRenderer() : offlineRenderer();
    for (const Case& c : cases) {
        MeshWarpRenderer::TexturesInFlight textures;
        const ImageGraph result = renderer.apply(image, nullptr, textures, platform::GpuPixelFormat::bgra8Unorm,
                                                 c.mesh, c.frame);
        // The same root means apply handed back the input graph itself, not a warped copy.
        EXPECT_EQ(result.root(), image.root()) << c.what;
        EXPECT_TRUE(textures.empty()) << c.what;
    }
}

TEST(MeshWarpRenderer, WithoutAGpuApplyUsesThePerspectiveFallback)
{
    MeshWarpRenderer::TexturesInFlight textures;
    const ImageGraph image = ImageGraph::fromPixelBuffer(testCard(8, 8));
    // render needs the GPU and returns nothing here; apply then uses the perspective fallback,
    // which gives a new non-empty graph and takes no texture.
    EXPECT_FALSE(offlineRenderer().render(image, nullptr, textures, platform::GpuPixelFormat::bgra8Unorm,
                                          identityMesh(), ImageRect::make(0, 0, 8, 8)));
    const ImageGraph result = offlineRenderer().apply(image, nullptr, textures, platform::GpuPixelFormat::bgra8Unorm,
                                                      identityMesh(), ImageRect::make(0, 0, 8, 8));
    EXPECT_NE(result.root(), image.root());
    EXPECT_FALSE(result.isEmpty());
    EXPECT_TRUE(textures.empty());
}

// Runs each GL test once per pixel format, requesting the GPU format that matches the buffer's
// format.
class MeshWarpFormat : public ::testing::TestWithParam<PixelFormat> {
protected:
    [[nodiscard]] platform::GpuPixelFormat gpuFormat() const
    {
        return GetParam() == PixelFormat::rgba16f ? platform::GpuPixelFormat::rgba16Float
                                                  : platform::GpuPixelFormat::bgra8Unorm;
    }
};

TEST_P(MeshWarpFormat, IdentityMeshGivesTheInputBack)
{
    TV_REQUIRE_GL();
    const std::shared_ptr<PixelBuffer> card = testCard(32, 24, GetParam());
    MeshWarpRenderer::TexturesInFlight textures;
    // With no command buffer the result can be read straight away.
    const std::optional<ImageGraph> warped = glRenderer()->render(
        ImageGraph::fromPixelBuffer(card), nullptr, textures, gpuFormat(), identityMesh(), ImageRect::make(0, 0, 32, 24));
    ASSERT_TRUE(warped);
    const std::shared_ptr<PixelBuffer> result = bufferOf(*warped);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format(), GetParam());
    EXPECT_LE(largestDifference(*result, *card), kTolerance);
    // Exactly one texture stays in flight, and the test hands it back to the pool afterwards.
    ASSERT_EQ(textures.size(), 1u);
    glRenderer()->recycleTextures(std::move(textures));
}

TEST_P(MeshWarpFormat, MeshRowZeroIsTheTopOfThePicture)
{
    TV_REQUIRE_GL();
    // Rows 1 and 2 of the grid pulled up to the middle: the picture fills
    // the top half only (upside down it would fill the bottom half).
    ProjectionWarpMesh squeezed = identityMesh();
    // Row 1 moves to y 0.25 and row 2 to y 0.5, with x kept at 0, 0.5 and 1 across the columns.
    for (qint64 c = 0; c < 3; ++c) {
        squeezed.setControlPoint(c, 1, {c / 2.0, 0.25});
        squeezed.setControlPoint(c, 2, {c / 2.0, 0.5});
    }
    const std::shared_ptr<PixelBuffer> red = picture(Rows(8, std::vector<Pixel>(8, kRed)), GetParam());
    MeshWarpRenderer::TexturesInFlight textures;
    const std::optional<ImageGraph> warped = glRenderer()->render(ImageGraph::fromPixelBuffer(red), nullptr, textures,
                                                                  gpuFormat(), squeezed, ImageRect::make(0, 0, 8, 8));
    ASSERT_TRUE(warped);
    const std::shared_ptr<PixelBuffer> result = bufferOf(*warped);
    ASSERT_TRUE(result);
    // Row 1 of 8 lies in the top half and row 6 in the bottom half; kClear there shows that the
    // area the warp does not cover stays transparent.
    EXPECT_EQ(pixelAt(*result, 3, 1), kRed);
    EXPECT_EQ(pixelAt(*result, 3, 6), kClear);
    glRenderer()->recycleTextures(std::move(textures));
}

// The name generator gives each of the two formats a readable suffix.
INSTANTIATE_TEST_SUITE_P(BothFormats, MeshWarpFormat, ::testing::Values(PixelFormat::bgra8, PixelFormat::rgba16f),
                         [](const auto& info) {
                             return std::string(info.param == PixelFormat::rgba16f ? "HalfFloat" : "Bgra8");
                         });

TEST(MeshWarpRendererGl, ResultSitsAtTheFrameOriginWhateverTheSourceOrigin)
{
    TV_REQUIRE_GL();
    // The source sits at (100, 50), but the frame at (7, 9) must decide where the result lies.
    const ImageGraph moved = ImageGraph::fromPixelBuffer(testCard(16, 8))
                                 .transformed(compositor::AffineTransform::translation(100, 50));
    MeshWarpRenderer::TexturesInFlight textures;
    const std::optional<ImageGraph> warped = glRenderer()->render(
        moved, nullptr, textures, platform::GpuPixelFormat::bgra8Unorm, identityMesh(), ImageRect::make(7, 9, 16, 8));
    ASSERT_TRUE(warped);
    EXPECT_EQ(warped->extent(), ImageRect::make(7, 9, 16, 8));
    const std::shared_ptr<PixelBuffer> result = bufferOf(*warped);
    ASSERT_TRUE(result);
    // The content equals the card itself, so the source's offset did not shift the pixels inside
    // the result.
    EXPECT_LE(largestDifference(*result, *testCard(16, 8)), kTolerance);
    glRenderer()->recycleTextures(std::move(textures));
}

TEST(MeshWarpRendererGl, AFrameUnderOnePixelWideRendersOnePixelWide)
{
    TV_REQUIRE_GL();
    MeshWarpRenderer::TexturesInFlight textures;
    const std::optional<ImageGraph> warped =
        glRenderer()->render(ImageGraph::fromPixelBuffer(testCard(8, 8)), nullptr, textures,
                             platform::GpuPixelFormat::bgra8Unorm, identityMesh(), ImageRect::make(0, 0, 0.5, 8));
    ASSERT_TRUE(warped);
    ASSERT_TRUE(bufferOf(*warped));
    EXPECT_EQ(bufferOf(*warped)->width(), 1);
    glRenderer()->recycleTextures(std::move(textures));
}

TEST(MeshWarpRendererGl, HalfFloatSourceKeepsHalfFloatForABgraRequest)
{
    TV_REQUIRE_GL();
    MeshWarpRenderer::TexturesInFlight textures;
    // Although bgra8Unorm is requested, a half-float source keeps rgba16f.
    const ImageGraph result = glRenderer()->apply(ImageGraph::fromPixelBuffer(testCard(8, 8, PixelFormat::rgba16f)),
                                                  nullptr, textures, platform::GpuPixelFormat::bgra8Unorm,
                                                  identityMesh(), ImageRect::make(0, 0, 8, 8));
    ASSERT_TRUE(bufferOf(result));
    EXPECT_EQ(bufferOf(result)->format(), PixelFormat::rgba16f);
    glRenderer()->recycleTextures(std::move(textures));
}

TEST(MeshWarpRendererGl, EncodedWarpIsReadyWhenTheCallersListCompletesAndReturnsItsSource)
{
    TV_REQUIRE_GL();
    // A renderer of its own, so its pool counts start at zero and are not shared with
    // glRenderer's.
    MeshWarpRenderer renderer(media::FrameBus::shared().commandQueue(), media::FrameBus::shared().textureCache(),
                              test::gpu::sharedEvaluator());
    const std::shared_ptr<PixelBuffer> card = testCard(20, 10);
    const std::shared_ptr<platform::GpuCommandBuffer> commands =
        media::FrameBus::shared().commandQueue()->makeCommandBuffer();
    MeshWarpRenderer::TexturesInFlight textures;
    // Encoding into the caller's command buffer defers the GPU work until that buffer is
    // committed.
    const std::optional<ImageGraph> warped = renderer.render(ImageGraph::fromPixelBuffer(card), commands.get(),
                                                             textures, platform::GpuPixelFormat::bgra8Unorm,
                                                             identityMesh(4, 2), ImageRect::make(0, 0, 20, 10));
    ASSERT_TRUE(warped);
    EXPECT_EQ(renderer.pooledTextureCount(), 0u) << "nothing returns before the list has run";
    commands->commit();
    commands->waitUntilCompleted();
    ASSERT_TRUE(commands->succeeded()) << commands->error().toStdString();
    EXPECT_EQ(renderer.pooledTextureCount(), 1u) << "the source went back when the list completed";
    EXPECT_LE(largestDifference(*bufferOf(*warped), *card), kTolerance);
    renderer.recycleTextures(std::move(textures));
    // Recycling the in-flight texture makes it the second pooled buffer.
    EXPECT_EQ(renderer.pooledTextureCount(), 2u);
}

TEST(MeshWarpRendererGl, SynchronousWarpOwnsItsPixels)
{
    TV_REQUIRE_GL();
    MeshWarpRenderer renderer(media::FrameBus::shared().commandQueue(), media::FrameBus::shared().textureCache(),
                              test::gpu::sharedEvaluator());
    const std::shared_ptr<PixelBuffer> card = testCard(12, 12);
    // applySynchronously returns both pooled buffers itself, and its result lies in a buffer
    // outside the pool.
    const ImageGraph result = renderer.applySynchronously(ImageGraph::fromPixelBuffer(card),
                                                          platform::GpuPixelFormat::bgra8Unorm, identityMesh(),
                                                          ImageRect::make(0, 0, 12, 12));
    const std::shared_ptr<PixelBuffer> owned = bufferOf(result);
    ASSERT_TRUE(owned);
    EXPECT_EQ(renderer.pooledTextureCount(), 2u) << "both pooled buffers went back";
    // The next warp of that size reuses the pooled buffers; the first
    // result must not change under it.
    const Rows before = pixels(*owned);
    (void)renderer.applySynchronously(ImageGraph::fromPixelBuffer(picture(Rows(12, std::vector<Pixel>(12, kBlue)))),
                                      platform::GpuPixelFormat::bgra8Unorm, identityMesh(),
                                      ImageRect::make(0, 0, 12, 12));
    // After a blue warp of the same size has reused the pooled buffers, the unchanged pixels show
    // that the first result does not share a pooled buffer.
    EXPECT_EQ(pixels(*owned), before);
    EXPECT_LE(largestDifference(*owned, *card), kTolerance);
}

TEST(MeshWarpRendererGl, WarpedThumbnailIsAnImageOfItsOwnOfTheSameSize)
{
    TV_REQUIRE_GL();
    QImage thumbnail(10, 6, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::red);
    ProjectionWarpMesh off = identityMesh();
    off.isEnabled = false;
    // A disabled mesh returns the very same image, shown by the equal cacheKey.
    EXPECT_EQ(glRenderer()->warpedThumbnail(thumbnail, off).cacheKey(), thumbnail.cacheKey());
    const QImage warped = glRenderer()->warpedThumbnail(thumbnail, identityMesh());
    ASSERT_EQ(warped.size(), thumbnail.size());
    // Even an identity mesh produces a new image rather than the input.
    EXPECT_NE(warped.cacheKey(), thumbnail.cacheKey());
    EXPECT_EQ(warped.pixel(5, 3), thumbnail.pixel(5, 3));
}

}  // namespace
}  // namespace tv::output

namespace tv::output {
namespace {

// Without a GPU, thumbnails still warp, through the fallback.
TEST(MeshWarpRenderer, WithoutAGpuThumbnailsWarpThroughTheFallback)
{
    MeshWarpRenderer renderer(nullptr, nullptr, nullptr);
    QImage thumbnail(8, 8, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::red);
    // The right column of points pulled to the middle: the right half clears.
    model::ProjectionWarpMesh squeezed(true, 3, 3);
    for (qint64 r = 0; r < 3; ++r) {
        // Column 1 moves to x 0.25 and column 2 to 0.5, so the picture covers x 0..4 of the 8
        // pixels.
        squeezed.setControlPoint(1, r, {0.25, r / 2.0});
        squeezed.setControlPoint(2, r, {0.5, r / 2.0});
    }
    const QImage warped = renderer.warpedThumbnail(thumbnail, squeezed);
    ASSERT_EQ(warped.size(), thumbnail.size());
    // Pixel x 1 lies in the covered left half, while x 6 lies in the cleared right half.
    EXPECT_EQ(qAlpha(warped.pixel(1, 4)), 255);
    EXPECT_EQ(qAlpha(warped.pixel(6, 4)), 0);
}

}  // namespace
}  // namespace tv::output
