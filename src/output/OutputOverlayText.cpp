/*
 * Builds the overlay's text and guide lines. It picks the target screen, formats canvas and screen
 * sizes, the scale mode, the colour profile and the output, refresh and engine rates, and lays out
 * a grid path. The two helpers truncate and round doubles to qint64, saturating instead of
 * overflowing, so huge or NaN inputs still produce text.
 */
#include "output/OutputOverlayText.h"

#include "model/CanvasDisplayConfig.h"
#include "output/GravityFit.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tv::output {

namespace {

constexpr int kGridColumns = 8;
constexpr int kGridRows = 6;
const QString kDefaultColorProfile = QStringLiteral("Display P3");

// Drops the fraction, saturating instead of overflowing.
qint64 wholeNumber(double value)
{
    // As a double this constant is exactly 2^63, one past the qint64 maximum, so values at or
    // above it would overflow the cast.
    constexpr double kLimit = 9223372036854775807.0;
    // NaN fails every comparison, so it has to be caught before the range checks.
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// Nearest whole number, halves away from zero.
qint64 roundedRate(double rate)
{
    return wholeNumber(std::round(rate));
}

}  // namespace

// An empty list gives a zero size with ratio 1. A negative or too-large index falls back to the
// first screen.
HudScreen hudTargetScreen(const QList<HudScreen>& screens, qint64 selectedScreenIndex)
{
    if (screens.isEmpty())
        return HudScreen{QSizeF(0, 0), 1.0};
    if (selectedScreenIndex >= 0 && selectedScreenIndex < screens.size())
        return screens[static_cast<qsizetype>(selectedScreenIndex)];
    return screens.front();
}

QString canvasPushText(qint64 width, qint64 height)
{
    return QStringLiteral("%1 x %2 px").arg(width).arg(height);
}

QString hdmiTargetText(const HudScreen& screen)
{
    const qint64 w = wholeNumber(screen.sizeInPoints.width());
    const qint64 h = wholeNumber(screen.sizeInPoints.height());
    const qint64 p = wholeNumber(screen.sizeInPoints.width() * screen.devicePixelRatio);
    const qint64 q = wholeNumber(screen.sizeInPoints.height() * screen.devicePixelRatio);
    // For example, 1512 × 982 pt at ratio 2 gives "1512 x 982 pt (3024 x 1964 px)". At ratio 1, or
    // when the sizes match, the point size is shown as pixels and repeated as the maximum.
    if (screen.devicePixelRatio > 1.0 && (w != p || h != q))
        return QStringLiteral("%1 x %2 pt (%3 x %4 px)").arg(w).arg(h).arg(p).arg(q);
    return QStringLiteral("%1 x %2 px (Max: %1 x %2)").arg(w).arg(h);
}

QString scaleModeText(const QList<model::CanvasDisplayConfig>& displays, std::optional<qint64> screenIndex)
{
    // With no index, or one outside the list, the mode shows as stretch.
    if (!screenIndex || *screenIndex < 0 || *screenIndex >= displays.size())
        return model::toString(model::VideoWallGravity::stretch).toUpper();
    const model::CanvasDisplayConfig& display = displays[static_cast<qsizetype>(*screenIndex)];
    const model::VideoWallGravity gravity = screenFitGravity(display.screenFitMode);
    if (gravity != model::VideoWallGravity::custom)
        return model::toString(gravity).toUpper();
    // The C library's formatting: QString::asprintf rounds exact halves up
    // (2.125 -> 2.13) where printf rounds them to even (2.12).
    char text[768];  // room for two of the largest doubles in full
    std::snprintf(text, sizeof text, "CUSTOM (%.2fx, %.2fx)", display.screenFitCustomScaleX.value_or(1.0),
                  display.screenFitCustomScaleY.value_or(1.0));
    return QString::fromLatin1(text);
}

QString colorProfileText(const QList<model::CanvasDisplayConfig>& displays)
{
    return displays.isEmpty() ? kDefaultColorProfile : displays.front().colorSpace;
}

QString frameRateText(double outputFps, qint64 refreshRateHz, double engineFps)
{
    // A refresh rate below 1 shows as "--". For example, 59.94, 60 and 29.5 give "60 Out (60Hz) /
    // 30 Engine".
    const QString refresh = refreshRateHz >= 1 ? QString::number(refreshRateHz) + QStringLiteral("Hz")
                                               : QStringLiteral("--");
    return QStringLiteral("%1 Out (%2) / %3 Engine").arg(roundedRate(outputFps)).arg(refresh).arg(roundedRate(engineFps));
}

QList<QLineF> gridPath(double width, double height)
{
    QList<QLineF> lines;
    // This reserves 7 vertical, 5 horizontal and 2 diagonal lines. The interior lines sit at k/8
    // of the width and k/6 of the height, and the outer edges are left out.
    lines.reserve(kGridColumns - 1 + kGridRows - 1 + 2);
    for (int k = 1; k < kGridColumns; ++k) {
        const double x = width * k / kGridColumns;
        lines.append(QLineF(x, 0.0, x, height));
    }
    for (int k = 1; k < kGridRows; ++k) {
        const double y = height * k / kGridRows;
        lines.append(QLineF(0.0, y, width, y));
    }
    lines.append(QLineF(0.0, 0.0, width, height));
    lines.append(QLineF(width, 0.0, 0.0, height));
    return lines;
}

}  // namespace tv::output
