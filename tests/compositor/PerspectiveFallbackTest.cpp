// The perspective warp fallback: the identity mesh reassembles the picture,
// moved control points carry their cells, counts outside 2 to 16 pass the
// picture through, and missing points read as (0, 0).

#include "compositor/ImageGraph.h"
#include "compositor/PerspectiveFallback.h"
#include "model/ProjectionWarpMesh.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <limits>

namespace tv::compositor {
namespace {

using namespace test::pictures;

TEST(PerspectiveFallback, TheIdentityMeshReassemblesThePicture)
{
    const auto card = testCard(24, 18);
    const ImageGraph image = ImageGraph::fromPixelBuffer(card);
    const ImageRect frame = ImageRect::make(0, 0, 24, 18);
    for (qint64 count : {2, 3, 4}) {
        const auto points = model::ProjectionWarpMesh::defaultControlPoints(count, count);
        const auto out = renderOnCpu(applyPerspectiveFallback(image, count, count, points, frame), frame);
        ASSERT_TRUE(out);
        EXPECT_LE(largestDifference(*out, *card), 1.0) << count;
    }
}

TEST(PerspectiveFallback, CellsFollowTheirControlPoints)
{
    // 3 x 2 mesh: the middle column moved to x 0.25 squeezes the left half
    // of the picture into the left quarter of the frame.
    Rows rows(4, std::vector<Pixel>(16, kBlue));
    for (auto& row : rows)
        for (std::size_t x = 0; x < 8; ++x)
            row[x] = kRed;
    const ImageGraph image = ImageGraph::fromPixelBuffer(picture(rows));
    const std::vector<QPointF> points = {{0, 0}, {0.25, 0}, {1, 0}, {0, 1}, {0.25, 1}, {1, 1}};
    const ImageRect frame = ImageRect::make(0, 0, 16, 4);
    const auto out = renderOnCpu(applyPerspectiveFallback(image, 3, 2, points, frame), frame);
    ASSERT_TRUE(out);
    EXPECT_EQ(pixelAt(*out, 1, 2), kRed);
    EXPECT_EQ(pixelAt(*out, 6, 2), kBlue);
    EXPECT_EQ(pixelAt(*out, 14, 2), kBlue);
}

TEST(PerspectiveFallback, PassesThroughWhatItCannotWarp)
{
    const ImageGraph image = ImageGraph::fromPixelBuffer(testCard(8, 8));
    const ImageRect frame = ImageRect::make(0, 0, 8, 8);
    const auto points = model::ProjectionWarpMesh::defaultControlPoints(3, 3);
    struct Case {
        const char* what;
        qint64 columns, rows;
        ImageRect target;
    };
    const Case cases[] = {
        {"10^9 columns and rows", 1'000'000'000, 1'000'000'000, frame},
        {"17 columns", 17, 3, frame},
        {"1 row", 3, 1, frame},
        {"negative columns", -3, 3, frame},
        {"the largest count", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), frame},
        {"an empty target", 3, 3, ImageRect::null()},
        {"an infinite target", 3, 3, ImageRect::infinite()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyPerspectiveFallback(image, c.columns, c.rows, points, c.target).root(), image.root()) << c.what;
    EXPECT_TRUE(applyPerspectiveFallback(ImageGraph(), 3, 3, points, frame).isEmpty());
}

TEST(PerspectiveFallback, MissingPointsReadAsTheOrigin)
{
    const ImageGraph image = ImageGraph::fromPixelBuffer(testCard(8, 8));
    const ImageRect frame = ImageRect::make(0, 0, 8, 8);
    // Only the top row of a 2 x 2 mesh is stored: both bottom corners read
    // (0, 0), the same point as the top-left, so the one cell is degenerate,
    // skipped, and the picture passes unchanged.
    EXPECT_EQ(applyPerspectiveFallback(image, 2, 2, {{0, 0}, {1, 0}}, frame).root(), image.root());
    // A 3 x 2 mesh missing its last point: the right cell's bottom-right
    // corner folds to the frame's top-left (the cell is a triangle, still a
    // map), while the left cell lands where its points say.
    const std::vector<QPointF> points = {{0, 0}, {0.5, 0}, {1, 0}, {0, 1}, {0.5, 1}};
    const auto out = renderOnCpu(applyPerspectiveFallback(image, 3, 2, points, frame), frame);
    ASSERT_TRUE(out);
    const auto card = renderOnCpu(image, frame);
    EXPECT_EQ(pixelAt(*out, 1, 6), pixelAt(*card, 1, 6));
}

}  // namespace
}  // namespace tv::compositor
