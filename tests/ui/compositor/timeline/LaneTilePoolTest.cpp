// The timeline's pool of lane tile images: every image it hands out has its
// shape, only images of that shape come back, and a pool can go while its
// worker is still writing.

#include "ui/compositor/timeline/LaneTilePool.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::ui::timeline {
namespace {

TEST(LaneTilePool, HandsOutItsShapeAndTakesBackOnlyThat)
{
    LaneTilePool pool(QSize(64, 32), 2.0, QImage::Format_RGB32);
    pool.prepare(3);
    std::vector<QImage> taken;
    for (int i = 0; i < 6; ++i) {  // from the worker or made on the spot, whichever is first
        taken.push_back(pool.take());
        const QImage& image = taken.back();
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(64, 32));
        EXPECT_EQ(image.devicePixelRatio(), 2.0);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
    }
    const uchar* given = taken.front().constBits();
    pool.give(std::move(taken.front()));
    for (QImage other : {QImage(32, 32, QImage::Format_RGB32), QImage(64, 32, QImage::Format_ARGB32_Premultiplied)})
        pool.give(other);
    QImage withOtherRatio(64, 32, QImage::Format_RGB32);
    pool.give(withOtherRatio);  // ratio 1
    // Images still coming from the worker may lie above it; none of the foreign ones may.
    bool found = false;
    for (int i = 0; i < 8 && !found; ++i) {
        const QImage image = pool.take();
        EXPECT_EQ(image.size(), QSize(64, 32));
        EXPECT_EQ(image.devicePixelRatio(), 2.0);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        found = image.constBits() == given;
    }
    EXPECT_TRUE(found) << "the image given back was not handed out again";
}

// Under the sanitizers: the worker must not reach the pool once it is gone.
TEST(LaneTilePool, GoesWhileItsWorkerWrites)
{
    for (int i = 0; i < 20; ++i) {
        LaneTilePool pool(QSize(512, 256), 1.0, QImage::Format_RGB32);
        pool.prepare(16);
        if (i % 2)
            (void)pool.take();
    }
}

}  // namespace
}  // namespace tv::ui::timeline
