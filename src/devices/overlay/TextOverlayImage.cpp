/*
 * Draws the cue-times band near the top and the subtitles band near the bottom of an otherwise
 * clear BGRA frame, each as yellow text on a translucent black strip centred across, and caches
 * the last image under a key made of the flags, texts and size. The band rectangles come from the
 * same functions the drawing uses, so sizes and places scale with the frame height above fixed
 * floors.
 */
#include "devices/overlay/TextOverlayImage.h"

#include "devices/PaintedBgraBuffer.h"
#include "devices/overlay/OverlayFont.h"
#include "media/PixelBuffer.h"

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace tv::devices {

namespace {

// Margins and sizes as fractions of the frame height, with their floors in
// pixels (points).
constexpr double kMarginOfHeight = 0.08;
constexpr double kCueTimesTopFloor = 30.0;
constexpr double kSubtitlesBottomFloor = 40.0;
constexpr double kCueTimesSizeOfHeight = 0.05;
constexpr double kCueTimesSizeFloor = 24.0;
constexpr double kSubtitlesSizeOfHeight = 0.045;
constexpr double kSubtitlesSizeFloor = 22.0;

QString padded(const QString& text)
{
    return QStringLiteral("  ") + text + QStringLiteral("  ");
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool showsCueTimes(const TextOverlayRequest& r)
{
    return r.showCueTimes && !r.cueTimesText.isEmpty();
}

bool showsSubtitles(const TextOverlayRequest& r)
{
    return r.showSubtitles && !r.subtitlesText.isEmpty();
}

// The band of `text` in `font` with its top at `top`, centred across.
QRectF band(const QString& text, const QFont& font, double width, double top)
{
    // Metrics at one point per pixel, as the overlay is painted.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    setOnePointPerPixel(probe);
    const QFontMetricsF metrics(font, &probe);
    const double advance = metrics.horizontalAdvance(padded(text));
    // Centred by the advance of the padded text; a band wider than the frame gets a negative left
    // edge, and drawBand's TextDontClip lets the text run past it.
    return {(width - advance) / 2.0, top, advance, metrics.height()};
}

void drawBand(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font)
{
    painter.fillRect(rect, QColor::fromRgbF(0.0f, 0.0f, 0.0f, static_cast<float>(TextOverlayImage::kBandAlpha)));
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1.0f, 1.0f, 0.0f));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine, padded(text));
}

}  // namespace

QString TextOverlayImage::cacheKey(const TextOverlayRequest& r)
{
    // The four strings fill %1 to %4 in one pass; width and height then fill %5 and %6.
    return QStringLiteral("%1_%2_%3_%4_%5_%6")
        .arg(flag(r.showCueTimes), r.cueTimesText, flag(r.showSubtitles), r.subtitlesText)
        .arg(r.width)
        .arg(r.height);
}

QFont TextOverlayImage::cueTimesFont(int height)
{
    // At height 1080 the size is 54 points; below 480 rows the 24-point floor applies.
    return overlayFont(std::max(kCueTimesSizeOfHeight * height, kCueTimesSizeFloor), QFont::Bold);
}

QFont TextOverlayImage::subtitlesFont(int height)
{
    return overlayFont(std::max(kSubtitlesSizeOfHeight * height, kSubtitlesSizeFloor), QFont::DemiBold);
}

std::optional<QRectF> TextOverlayImage::cueTimesBand(const TextOverlayRequest& r)
{
    if (!showsCueTimes(r))
        return std::nullopt;
    // At 1080 rows the top is 86.4; at 300 rows 24 is below the floor, so 30.
    const double top = std::max(kMarginOfHeight * r.height, kCueTimesTopFloor);
    return band(r.cueTimesText, cueTimesFont(r.height), r.width, top);
}

std::optional<QRectF> TextOverlayImage::subtitlesBand(const TextOverlayRequest& r)
{
    if (!showsSubtitles(r))
        return std::nullopt;
    // At 1080 rows the bottom is 993.6; the band is measured at top 0, then moved so its bottom
    // sits there.
    const double bottom = r.height - std::max(kMarginOfHeight * r.height, kSubtitlesBottomFloor);
    QRectF rect = band(r.subtitlesText, subtitlesFont(r.height), r.width, 0.0);
    rect.moveBottom(bottom);
    return rect;
}

std::shared_ptr<media::PixelBuffer> TextOverlayImage::draw(const TextOverlayRequest& r)
{
    // Clear wherever no band is drawn.
    return paintedBgraBuffer(r.width, r.height, QPainter::TextAntialiasing, [&r](QPainter& painter) {
        if (const std::optional<QRectF> cue = cueTimesBand(r))
            drawBand(painter, *cue, r.cueTimesText, cueTimesFont(r.height));
        if (const std::optional<QRectF> subtitles = subtitlesBand(r))
            drawBand(painter, *subtitles, r.subtitlesText, subtitlesFont(r.height));
    });
}

std::shared_ptr<const media::PixelBuffer> TextOverlayImage::image(const TextOverlayRequest& request)
{
    if (request.width < 1 || request.height < 1)
        return nullptr;
    const QString key = cacheKey(request);
    {
        std::lock_guard guard(lock_);
        // Only the last image is kept; a request differing in any key field is drawn anew.
        if (cached_ && cachedKey_ == key)
            return cached_;
    }
    // Drawn outside the lock, so callers with the same new key may each draw; whichever stores
    // last is cached.
    std::shared_ptr<const media::PixelBuffer> drawn = draw(request);
    if (!drawn)
        return nullptr;
    std::lock_guard guard(lock_);
    cachedKey_ = key;
    cached_ = drawn;
    return drawn;
}

}  // namespace tv::devices
