/*
 * Computes the normalised slices that place outputs on a video wall canvas. sliceRect gives grid
 * tiles, and applyLayout gives either equal columns or one horizontal strip built from each
 * display's pixel width. A strip width comes from a custom width or from the text before the first
 * 'x' of the resolution, and heights come from the text after the last 'x'. Each slice is written
 * back into the display configs in place. Only the blended strip returns a canvas size.
 */
#include "output/VideoWallLayoutStrategy.h"

#include "model/CanvasDisplayConfig.h"
#include "output/CanvasGeometry.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::output {

namespace {

bool isBlank(QChar c)
{
    // Tabs and Unicode space separators count as blanks, so line breaks are not trimmed and make
    // the piece fail below.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// One piece of a resolution text as a strip dimension: trimmed of blanks,
// the whole piece a finite decimal number inside the 64-bit range, then
// held to the largest side a canvas may have.
std::optional<double> readStripDimension(QStringView piece)
{
    while (!piece.isEmpty() && isBlank(piece.front()))
        piece = piece.sliced(1);
    while (!piece.isEmpty() && isBlank(piece.back()))
        piece.chop(1);
    // toDouble would skip blanks and line breaks around the number itself.
    if (piece.isEmpty() || std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    bool ok = false;
    const double value = piece.toDouble(&ok);
    // This is qint64's maximum, which rounds up to 2^63 as a double, so every value accepted here
    // converts to a 64-bit integer without overflow.
    constexpr double kLimit = 9223372036854775807.0;
    if (!ok || !std::isfinite(value) || value >= kLimit || value < -kLimit)
        return std::nullopt;
    // Only the upper side is held to kMaximumCanvasSide, and negative values pass through
    // unchanged.
    return std::min(value, static_cast<double>(kMaximumCanvasSide));
}

double stripWidthOf(const model::CanvasDisplayConfig& display)
{
    // A custom width wins over the resolution text and is held to the same maximum.
    if (display.customWidth)
        return static_cast<double>(std::min(*display.customWidth, kMaximumCanvasSide));
    // split always yields at least one piece, so front() is valid even for an empty text, which
    // then reads as the fallback width. For example, "3840x2160" gives 3840.
    const QStringList pieces = display.resolution.split(u'x');
    return readStripDimension(pieces.front()).value_or(VideoWallLayoutStrategy::kFallbackStripWidth);
}

std::optional<double> tallestHeight(const QList<model::CanvasDisplayConfig>& displays)
{
    std::optional<double> tallest;
    for (const model::CanvasDisplayConfig& display : displays) {
        // Every display in the list is scanned, not only the indices being laid out. A text
        // without 'x' yields one piece, which is read as both width and height.
        const QStringList pieces = display.resolution.split(u'x');
        if (const std::optional<double> height = readStripDimension(pieces.back()))
            tallest = tallest ? std::max(*tallest, *height) : *height;
    }
    return tallest;
}

// Truncates toward zero; negative blend overlaps can push a strip past what
// an integer holds, and converting such a double would be undefined.
qint64 saturatingTruncate(double value)
{
    constexpr double kLimit = 9223372036854775807.0;
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

void setSlice(model::CanvasDisplayConfig& display, double x, double width)
{
    // Every slice spans the full canvas height, from y = 0 with height 1.
    display.sliceOriginX = x;
    display.sliceOriginY = 0.0;
    display.sliceWidth = width;
    display.sliceHeight = 1.0;
}

}  // namespace

CanvasSlice VideoWallLayoutStrategy::sliceRect(qint64 column, qint64 row, qint64 columns, qint64 rows) const
{
    // For example, column 1 of 3 gives x = 1/3 and width 1/3.
    const double c = static_cast<double>(columns);
    const double r = static_cast<double>(rows);
    return CanvasSlice{static_cast<double>(column) / c, static_cast<double>(row) / r, 1.0 / c, 1.0 / r};
}

std::optional<CanvasLayoutSize> VideoWallLayoutStrategy::applyLayout(const QList<qsizetype>& indices,
                                                                     QList<model::CanvasDisplayConfig>& displays,
                                                                     bool edgeBlendingEnabled) const
{
    // An empty list returns before touching any display.
    if (indices.isEmpty())
        return std::nullopt;

    if (!edgeBlendingEnabled) {
        // For example, three displays get origins 0, 1/3 and 2/3, each 1/3 wide.
        const double share = 1.0 / static_cast<double>(indices.size());
        for (qsizetype k = 0; k < indices.size(); ++k)
            setSlice(displays[indices[k]], static_cast<double>(k) * share, share);
        return std::nullopt;
    }

    QList<double> origins;
    QList<double> widths;
    origins.reserve(indices.size());
    widths.reserve(indices.size());
    double running = 0.0;
    for (qsizetype index : indices) {
        const model::CanvasDisplayConfig& display = displays[index];
        const double width = stripWidthOf(display);
        origins.append(running);
        widths.append(width);
        // Each next origin steps back by this display's right overlap. For example, two 1920-wide
        // displays with a 200 overlap on the first get origins 0 and 1720. The last display's
        // overlap moves nothing.
        running += width - static_cast<double>(display.blendOverlapRight.value_or(0));
    }
    // The strip ends where the last display ends, 1720 + 1920 = 3640 in that example, so the
    // slices are 0 to 1920/3640 and 1720/3640 to 1. Holding the width to at least 1 keeps the
    // divisor positive.
    const double stripWidth = std::max(origins.back() + widths.back(), 1.0);
    for (qsizetype k = 0; k < indices.size(); ++k)
        setSlice(displays[indices[k]], origins[k] / stripWidth, widths[k] / stripWidth);

    CanvasLayoutSize size;
    size.width = saturatingTruncate(stripWidth);
    // When no resolution text reads, the height is left as CanvasLayoutSize sets it.
    if (const std::optional<double> height = tallestHeight(displays))
        size.height = saturatingTruncate(*height);
    return size;
}

}  // namespace tv::output
