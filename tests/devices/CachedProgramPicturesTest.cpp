/*
 * Checks that the cached program pictures come out full-frame: each named test pattern and the
 * text-overlay bands span exactly the size asked for, while a zero width, or an overlay with no
 * line switched on, gives no image at all.
 */
#include "devices/CachedProgramPictures.h"

#include <gtest/gtest.h>

using namespace tv;
using devices::CachedProgramPictures;
using devices::TextOverlayRequest;

namespace {

TEST(CachedProgramPictures, PatternsAndBandsCoverTheWholeFrameAndNothingIsNone)
{
    CachedProgramPictures pictures;
    for (const char* name : {"ColorBars", "Monoscope"}) {
        const auto pattern = pictures.testPatternImage(QString::fromLatin1(name), 320, 180, false, QString(), 1.0);
        ASSERT_TRUE(pattern.has_value()) << name;
        EXPECT_EQ(pattern->extent(), compositor::ImageRect::make(0, 0, 320, 180)) << name;
    }
    // A zero width asks for an empty frame, so no pattern comes back at all.
    EXPECT_FALSE(pictures.testPatternImage(QStringLiteral("ColorBars"), 0, 180, false, QString(), 1.0).has_value());

    TextOverlayRequest request;
    request.width = 640;
    request.height = 360;
    request.cueTimesText = QStringLiteral("00:00:05");
    EXPECT_FALSE(pictures.renderTextOverlay(request).has_value()) << "neither line shown";
    request.showCueTimes = true;
    const auto bands = pictures.renderTextOverlay(request);
    ASSERT_TRUE(bands.has_value());
    EXPECT_EQ(bands->extent(), compositor::ImageRect::make(0, 0, 640, 360));
}

}  // namespace
