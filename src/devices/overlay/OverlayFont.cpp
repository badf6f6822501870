/*
 * Builds the overlay face with a clamped point size and sets an image's resolution so painted
 * point sizes equal pixels.
 */
#include "devices/overlay/OverlayFont.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>

namespace tv::devices {

QFont overlayFont(double pointSize, QFont::Weight weight)
{
    // NaN or infinity gives 12 points; 5 is raised to 8; 32.4 stays 32.4.
    const double size = std::isfinite(pointSize) ? std::max(pointSize, kMinimumOverlayPointSize)
                                                  : kFallbackOverlayPointSize;
    QFont font(QStringLiteral("DejaVu Sans"));
    // Any sans face with tabular digits serves when DejaVu is missing.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(size);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void setOnePointPerPixel(QImage& image)
{
    constexpr double kPointsPerInch = 72.0;
    constexpr double kMetresPerInch = 0.0254;
    // 72 / 0.0254 ≈ 2834.6, rounded to 2835 dots per metre on both axes.
    const int dotsPerMetre = static_cast<int>(std::lround(kPointsPerInch / kMetresPerInch));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
}

}  // namespace tv::devices
