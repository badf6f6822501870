#include "media/ImageAnalysisUtils.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

TEST(ImageAnalysisUtils, IsMostlyBlackBelowFivePercentOfWhite)
{
    struct Case {
        int grey;
        bool black;
    };
    // 12 of 255 is 4.7 %, 13 is 5.1 %.
    const Case cases[] = {{0, true}, {12, true}, {13, false}, {128, false}, {255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grey);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(c.grey, c.grey, c.grey));
        EXPECT_EQ(tv::media::ImageAnalysisUtils::isMostlyBlack(image), c.black);
    }
    EXPECT_FALSE(tv::media::ImageAnalysisUtils::isMostlyBlack(QImage()));
}

TEST(ImageAnalysisUtils, AveragesOverTheWholeImage)
{
    // A black frame with a white quarter is not black.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, 0xFFFFFFFF);
    EXPECT_FALSE(tv::media::ImageAnalysisUtils::isMostlyBlack(image));
}
