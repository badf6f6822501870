/*
 * Computes canvas and output pixel sizes from resolution presets and per-display settings. It also
 * keeps generated display names and labels numbered by position. tileSize and outputPixelSize
 * first try to parse a resolution text, then fall back to custom sides or the default size.
 * effectiveCanvasSize combines the per-display sizes according to the distribution mode.
 * planDisplayRemoval chooses which index to remove and which to select, and bindingAfterRemoval
 * renumbers a stored display index once one has been removed.
 */
#include "output/CanvasGeometry.h"

#include "model/CanvasDisplayConfig.h"

#include <algorithm>

namespace tv::output {

namespace {

const QString kOutputNamePrefix = QStringLiteral("Output ");
const QString kOutputLabelPrefix = QStringLiteral("OUT ");

// Only the upper end is capped; small or negative sides pass through.
qint64 capSide(qint64 side)
{
    return std::min(side, kMaximumCanvasSide);
}

// A side below the minimum becomes that minimum. Any other side is rounded down to even and then
// capped, so 1921 becomes 1920.
qint64 customSide(qint64 side, qint64 minimum)
{
    if (side < minimum)
        return minimum;
    return capSide(side - side % 2);
}

// Labels matching these patterns count as generated and may be overwritten when renumbering; any
// other label is kept.
bool isDefaultLabel(const QString& label)
{
    return label == u"PRIMARY STAGE" || label.startsWith(u"STAGE DISPLAY") || label == u"STAGE LEFT"
           || label == u"STAGE RIGHT" || label.startsWith(kOutputLabelPrefix) || label == u"Output 2";
}

bool isDefaultName(const QString& name)
{
    return name.startsWith(kOutputNamePrefix) || name == u"Primary Display";
}

}  // namespace

qint64 clampGridSide(qint64 cells)
{
    return std::clamp(cells, kMinimumGridSide, kMaximumGridSide);
}

model::ResolutionSize tileSize(model::CanvasResolutionPreset preset, qint64 customWidth, qint64 customHeight)
{
    // A preset whose text parses as a resolution uses it, capped. Custom uses the given sides, and
    // any other preset falls back to the default size.
    if (const std::optional<model::ResolutionSize> size = model::parseResolutionString(model::toString(preset)))
        return model::ResolutionSize{capSide(size->width), capSide(size->height)};
    if (preset == model::CanvasResolutionPreset::custom)
        return model::ResolutionSize{customSide(customWidth, kMinimumCustomCanvasWidth),
                                     customSide(customHeight, kMinimumCustomCanvasHeight)};
    return kDefaultCanvasSize;
}

model::ResolutionSize outputPixelSize(const model::CanvasDisplayConfig& display)
{
    if (const std::optional<model::ResolutionSize> size = model::parseResolutionString(display.resolution))
        return model::ResolutionSize{capSide(size->width), capSide(size->height)};
    // Unlike tileSize, custom sides here are not rounded to even. A missing side takes the default
    // canvas side before the minimum and the cap are applied.
    if (display.resolution == QStringView(kCustomResolutionText)) {
        const qint64 width = display.customWidth.value_or(kDefaultCanvasSize.width);
        const qint64 height = display.customHeight.value_or(kDefaultCanvasSize.height);
        return model::ResolutionSize{capSide(std::max(width, kMinimumCustomCanvasWidth)),
                                     capSide(std::max(height, kMinimumCustomCanvasHeight))};
    }
    return kDefaultCanvasSize;
}

model::ResolutionSize effectiveCanvasSize(const QList<model::CanvasDisplayConfig>& displays,
                                          model::CanvasDistributionMode mode, qint64 gridColumns, qint64 gridRows,
                                          model::ResolutionSize tile)
{
    // With no displays, the canvas is a single tile.
    if (displays.isEmpty())
        return tile;
    qint64 widthSum = 0;
    qint64 widest = 0;
    qint64 tallest = 0;
    for (const model::CanvasDisplayConfig& display : displays) {
        const model::ResolutionSize size = outputPixelSize(display);
        widthSum += size.width;
        widest = std::max(widest, size.width);
        tallest = std::max(tallest, size.height);
    }
    // Independent displays share one canvas as wide as the widest output and as tall as the
    // tallest, never below the default size.
    if (mode == model::CanvasDistributionMode::independentMatrix)
        return model::ResolutionSize{std::max(widest, kDefaultCanvasSize.width),
                                     std::max(tallest, kDefaultCanvasSize.height)};
    const qint64 rows = clampGridSide(gridRows);
    if (rows >= 2) {
        // For widths 1920, 1920 and 1280 with 3 columns and 2 rows, the average is 5120 / 3 = 1706
        // (truncated), giving a canvas 5118 wide and twice the tallest height. No default floor
        // applies here.
        const qint64 averageWidth = widthSum / displays.size();
        return model::ResolutionSize{averageWidth * clampGridSide(gridColumns), tallest * rows};
    }
    // A single row sets the displays side by side: the sum of their widths by the tallest height,
    // each floored at the default size.
    return model::ResolutionSize{std::max(widthSum, kDefaultCanvasSize.width),
                                 std::max(tallest, kDefaultCanvasSize.height)};
}

QString resolutionText(qint64 width, qint64 height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

bool assignDefaultOutputNames(QList<model::CanvasDisplayConfig>& displays)
{
    bool changed = false;
    for (qsizetype index = 0; index < displays.size(); ++index) {
        model::CanvasDisplayConfig& display = displays[index];
        // Positions count from 1, so the display at index 0 becomes "OUT 1" and "Output 1".
        const QString position = QString::number(index + 1);
        // Only generated labels and names are renumbered, and only when they differ, so a list
        // already numbered correctly reports no change.
        if (isDefaultLabel(display.roleLabel) && display.roleLabel != kOutputLabelPrefix + position) {
            display.roleLabel = kOutputLabelPrefix + position;
            changed = true;
        }
        if (isDefaultName(display.name) && display.name != kOutputNamePrefix + position) {
            display.name = kOutputNamePrefix + position;
            changed = true;
        }
    }
    return changed;
}

std::optional<DisplayRemoval> planDisplayRemoval(qint64 selectedIndex, qsizetype displayCount)
{
    if (displayCount <= 0)
        return std::nullopt;
    // A negative selection is treated as index 0.
    const qint64 selected = std::max<qint64>(selectedIndex, 0);
    const qsizetype last = displayCount - 1;
    // Removing a display before the last keeps the same index selected, which now holds the next
    // display. With 5 displays and 2 selected, 2 is removed and 2 stays selected.
    if (selected < last)
        return DisplayRemoval{static_cast<qsizetype>(selected), static_cast<qsizetype>(selected)};
    // The last display, or a selection past it, is removed and the one before it is selected. With
    // 3 displays and 7 selected, 2 is removed and 1 is selected; with one display both are 0.
    return DisplayRemoval{last, std::max<qsizetype>(last - 1, 0)};
}

std::optional<qint64> bindingAfterRemoval(std::optional<qint64> binding, qsizetype removedIndex)
{
    // No binding, or a binding before the removed index, stays as it is.
    if (!binding || *binding < removedIndex)
        return binding;
    // A binding to the removed display is cleared, and one after it moves down by one, so 3
    // becomes 2 when 1 is removed.
    if (*binding == removedIndex)
        return std::nullopt;
    return *binding - 1;
}

}  // namespace tv::output
