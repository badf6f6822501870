#pragma once
// The lower-third title card of a stage composition layer: a translucent
// black band with a coloured accent bar, a bold title and a lighter
// subtitle, drawn once into a fixed-size BGRA8 buffer. The composition
// renderer places and scales it like any other layer picture.
// Any thread (QPainter on a QImage only; no GUI objects).

#include "model/RgbaColor.h"

#include <QString>

#include <memory>
#include <optional>

namespace tv::media {
class PixelBuffer;
}

namespace tv::compositor {

struct LowerThirdCard {
    static constexpr int kWidth = 900;   // pixels
    static constexpr int kHeight = 220;  // pixels
    // One point of the card's layout is one pixel. Positions below are
    // measured from the card's bottom-left corner, y growing upwards.
    static constexpr double kBandInset = 4.0;
    static constexpr double kBandCornerRadius = 6.0;
    static constexpr double kBandAlpha = 0.72;
    static constexpr double kAccentBarWidth = 8.0;
    static constexpr double kTextLeft = 34.0;
    static constexpr double kTitleLineBottom = 132.0;
    static constexpr double kSubtitleLineBottom = 92.0;
    static constexpr int kTitlePixelSize = 44;
    static constexpr int kSubtitlePixelSize = 26;
    static constexpr double kSubtitleAlpha = 0.82;
};

// The card for `title` and `subtitle` with the bar in `accent` (opaque white
// when none). Texts are drawn on one line each, never wrapped or shortened;
// an empty text is not drawn. nullptr when the buffer cannot be had.
[[nodiscard]] std::shared_ptr<media::PixelBuffer> makeLowerThirdCard(const QString& title, const QString& subtitle,
                                                                     const std::optional<model::RgbaColor>& accent);

}  // namespace tv::compositor
