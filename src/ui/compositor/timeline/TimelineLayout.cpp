/*
 * Turns the model's tracks, layers and markers into rectangles in content coordinates and answers
 * what lies under a viewport point. layOutRows fills the row arrays that rowAt, rowTop, laneRect
 * and barRect then read, so it must run before them whenever zoom or lane heights change. barRect
 * folds in the layout's live clip, so a bar under a gesture is hit where it is drawn. clipPartAt
 * builds on barRect and clipGeometry to tell a clip's dots, trim handles, body and open curve
 * lanes apart, and markerAt measures each flag in the layout's font. No function keeps state
 * between calls.
 */
#include "ui/compositor/timeline/TimelineLayout.h"

#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"

#include <QFontMetricsF>

#include <algorithm>

namespace tv::ui::timeline {

namespace {

using compositor::UnfoldedCurveType;
using model::MediaType;

// Lane toggle dots are squares of this size stacked kDotSpacing apart, so three make a column 3*8
// + 2*2.5 = 29 points tall, centred on the bar.
constexpr double kDotSize = 8.0;
constexpr double kDotSpacing = 2.5;
// Thumbnails are square and centred vertically on the bar.
constexpr double kThumbSize = 22.0;
constexpr double kTailThumbMinWidth = 110.0;  // bar width from which a picture's last frame shows too

}  // namespace

// Rows stack from the ruler's bottom, each top being the previous top plus its height plus
// kRowDivider. Heights {40, 60} give tops kRulerHeight and kRulerHeight+40+kRowDivider. Empty
// laneHeights leave contentHeight at kRulerHeight, so rowAt then finds no row.
void layOutRows(TimelineLayout& layout, double compositionDuration, const std::vector<double>& laneHeights)
{
    layout.displayedDuration = displayedDuration(compositionDuration);
    layout.contentWidth = timelineContentWidth(layout.displayedDuration, layout.pixelsPerSecond);
    layout.rowTops.clear();
    layout.rowHeights.clear();
    double y = kRulerHeight;
    for (const double height : laneHeights) {
        layout.rowTops.push_back(y);
        layout.rowHeights.push_back(height);
        y += height + kRowDivider;
    }
    layout.contentHeight = y;
}

double clipBarHeight(double baseLaneHeight)
{
    // The bar is 10 points shorter than its lane but never under 24: a 50-point lane gives 40, and
    // both a 30-point and a 20-point lane give 24.
    return std::max(baseLaneHeight - 10.0, 24.0);
}

QPointF contentPoint(const TimelineLayout& layout, QPointF p)
{
    // The inverse of viewportPoint: lanes start kLanesLeft right of the viewport's edge, and
    // scrolling carries content left and up.
    return {p.x() - kLanesLeft + layout.scrollX, p.y() + layout.scrollY};
}

QPointF viewportPoint(const TimelineLayout& layout, QPointF c)
{
    return {c.x() + kLanesLeft - layout.scrollX, c.y() - layout.scrollY};
}

double rowTop(const TimelineLayout& layout, qsizetype track)
{
    // Out-of-range tracks, negative ones included, map to contentHeight, just under the last row.
    return track >= 0 && track < static_cast<qsizetype>(layout.rowTops.size())
               ? layout.rowTops[static_cast<size_t>(track)]
               : layout.contentHeight;
}

QRectF laneRect(const TimelineLayout& layout, qsizetype track)
{
    // Both arrays are checked, so a mismatch in their sizes gives an empty rect rather than an
    // out-of-range read.
    if (track < 0 || track >= static_cast<qsizetype>(layout.rowTops.size()) ||
        track >= static_cast<qsizetype>(layout.rowHeights.size()))
        return {};
    const auto i = static_cast<size_t>(track);
    return QRectF(0, layout.rowTops[i], layout.contentWidth, layout.rowHeights[i]);
}

std::optional<qsizetype> rowAt(const TimelineLayout& layout, double contentY)
{
    // The ruler and anything past the last divider lie on no row.
    if (contentY < kRulerHeight || contentY >= layout.contentHeight)
        return std::nullopt;
    // upper_bound finds the first top above contentY, so the row before it holds the point; this
    // needs rowTops ascending, as layOutRows leaves them. A point in a row's divider gap counts as
    // that row.
    const auto it = std::upper_bound(layout.rowTops.begin(), layout.rowTops.end(), contentY);
    if (it == layout.rowTops.begin())
        return std::nullopt;
    return static_cast<qsizetype>(it - layout.rowTops.begin()) - 1;
}

QRectF bottomZoneRect(const TimelineLayout& layout)
{
    // The zone starts at the content's bottom in viewport y and fills the rest of the viewport,
    // but is never shorter than kBottomDropZoneMinHeight, so it can reach past the viewport's
    // bottom when rows fill it.
    const double top = layout.contentHeight - layout.scrollY;
    return {0, top, layout.viewport.width(), std::max(kBottomDropZoneMinHeight, layout.viewport.height() - top)};
}

ClipGeometry clipGeometry(const QRectF& bar, bool locked, bool tailThumbnail)
{
    ClipGeometry g;
    g.bar = bar;
    // Locked clips get zero-width trim handles, so their dots and title start right at the bar's
    // edge.
    const double handle = locked ? 0.0 : kTrimHandleWidth;
    g.trimIn = QRectF(bar.left(), bar.top(), handle, bar.height());
    g.trimOut = QRectF(bar.right() - handle, bar.top(), handle, bar.height());
    // Parts run left to right: trim handle, 6 points, dot column, 5 points, head thumbnail, 5
    // points, title.
    double x = bar.left() + handle + 4 + 2;
    const double column = 3 * kDotSize + 2 * kDotSpacing;
    const double top = bar.center().y() - column / 2;
    for (int i = 0; i < kCurveDotCount; ++i)
        g.dots[i] = QRectF(x, top + i * (kDotSize + kDotSpacing), kDotSize, kDotSize);
    x += kDotSize + 5;
    g.headThumb = QRectF(x, bar.center().y() - kThumbSize / 2, kThumbSize, kThumbSize);
    x += kThumbSize + 5;
    // The title stops 4 points inside the trim-out handle, or 2 points left of the tail thumbnail
    // when one shows; on a narrow bar its width is held at zero instead of going negative.
    double right = bar.right() - handle - 4;
    if (tailThumbnail) {
        g.tailThumb = QRectF(right - 2 - kThumbSize, bar.center().y() - kThumbSize / 2, kThumbSize, kThumbSize);
        right = g.tailThumb->left() - 2;
    }
    g.title = QRectF(x, bar.top(), std::max(right - x, 0.0), bar.height());
    return g;
}

bool showsTailThumbnail(const model::Layer& layer, double barWidth)
{
    // Only video and image sources get a last frame, and only on bars at least 110 points wide.
    return barWidth >= kTailThumbMinWidth &&
           (layer.source.mediaType == MediaType::video || layer.source.mediaType == MediaType::image);
}

UnfoldedCurveType curveDotType(int dot)
{
    // Opacity, volume, animation: the order of the curve types.
    constexpr UnfoldedCurveType kTypes[kCurveDotCount] = {UnfoldedCurveType::opacity, UnfoldedCurveType::volume,
                                                          UnfoldedCurveType::animation};
    // `dot` must lie in [0, kCurveDotCount); the array is indexed with no range check.
    return kTypes[dot];
}

bool curveAvailable(UnfoldedCurveType type, const model::Layer& layer)
{
    // Volume needs audio; opacity and animation both need visual content.
    return type == UnfoldedCurveType::volume ? layer.hasAudio() : layer.hasVisual();
}

QRectF barRect(const TimelineLayout& layout, std::size_t track, const model::Layer& layer)
{
    double in = layer.timelineIn;
    double out = layer.timelineOut;
    double dx = 0;
    double dy = 0;
    const LiveClip& live = layout.live;
    // A gesture on this layer carries the whole bar by the live offset or replaces one edge with
    // the proposed trim time; every other layer draws from the model.
    if (live.layerID == layer.id) {
        if (live.edit == LiveClip::Edit::move) {
            dx = live.offsetX;
            dy = live.offsetY;
        } else if (live.edit == LiveClip::Edit::trimIn) {
            in = live.in;
        } else if (live.edit == LiveClip::Edit::trimOut) {
            out = live.out;
        }
    }
    const double pps = layout.pixelsPerSecond;
    // A track past the laid-out rows sits at contentHeight.
    const double top = track < layout.rowTops.size() ? layout.rowTops[track] : layout.contentHeight;
    return {in * pps + dx, top + kClipTopInset + dy, clipBarWidth(in, out, pps), layout.barHeight};
}

QRectF clipBarRect(const TimelineLayout& layout, const model::CompositionTimeline& timeline, const QUuid& layerID)
{
    const auto& tracks = timeline.tracks;
    // Scans every track's layers in order; the first layer with the id wins.
    for (size_t t = 0; t < tracks.size(); ++t) {
        for (const model::Layer& layer : tracks[t].layers) {
            if (layer.id == layerID)
                return barRect(layout, t, layer);
        }
    }
    return {};
}

qsizetype openLaneCount(const OpenCurves& open, const QUuid& layerID)
{
    const auto found = open.find(layerID);
    return found == open.end() ? 0 : static_cast<qsizetype>(found->second.size());
}

ClipPart clipPartAt(const TimelineLayout& layout, const model::CompositionTimeline& timeline, const OpenCurves& open,
                    QPointF viewportPoint, QUuid* layerID)
{
    const QPointF c = contentPoint(layout, viewportPoint);
    // Points over the header column hit nothing, even where scrolled content would lie under them.
    if (viewportPoint.x() < kLanesLeft)
        return ClipPart::none;
    const std::optional<qsizetype> row = rowAt(layout, c.y());
    if (!row)
        return ClipPart::none;
    // rowAt's index goes straight into timeline.tracks, so the layout's rows must match the
    // timeline's tracks one to one.
    const model::CompositionTrack& track = timeline.tracks[static_cast<size_t>(*row)];
    // Later clips draw above earlier ones: the last hit wins.
    for (auto it = track.layers.end(); it != track.layers.begin();) {
        --it;
        const model::Layer& layer = *it;
        const QRectF bar = barRect(layout, static_cast<std::size_t>(*row), layer);
        const bool locked = track.isLocked || layer.isLocked;
        if (bar.contains(c)) {
            if (layerID)
                *layerID = layer.id;
            const ClipGeometry g = clipGeometry(bar, locked, showsTailThumbnail(layer, bar.width()));
            for (int i = 0; i < kCurveDotCount; ++i) {
                // Dots hit one point beyond their rectangle on each side, and a dot for a curve
                // the layer lacks falls through to the trim and body tests. Dot i maps to
                // opacityDot + i, so ClipPart's dot order must follow curveDotType.
                if (curveAvailable(curveDotType(i), layer) && g.dots[i].adjusted(-1, -1, 1, 1).contains(c))
                    return static_cast<ClipPart>(int(ClipPart::opacityDot) + i);
            }
            // Dots are tested first, so a dot wins over an overlapping trim handle; trims only hit
            // on unlocked clips.
            if (!locked && g.trimIn.contains(c))
                return ClipPart::trimIn;
            if (!locked && g.trimOut.contains(c))
                return ClipPart::trimOut;
            return ClipPart::body;
        }
        // Open curve lanes hang one spacing below the bar, each kCurveLaneHeight plus
        // kCurveLaneSpacing tall: two lanes give a rect 2*(height+spacing) tall. Since each
        // layer's bar and lanes are tested together, a later clip's lanes are tried before any
        // earlier clip's bar.
        const qsizetype lanes = openLaneCount(open, layer.id);
        const QRectF lanesRect(bar.left(), bar.bottom() + kCurveLaneSpacing, bar.width(),
                               lanes * (kCurveLaneHeight + kCurveLaneSpacing));
        if (lanes > 0 && lanesRect.contains(c)) {
            if (layerID)
                *layerID = layer.id;
            return ClipPart::curveLane;
        }
    }
    return ClipPart::none;
}

QRectF markerFlagRect(const TimelineLayout& layout, const model::CompositionMarker& marker)
{
    // The flag is measured in the area's font, bold at kFlagFontPoints, so its width follows the
    // marker's name.
    QFont font = layout.font;
    font.setPointSizeF(kFlagFontPoints);
    font.setBold(true);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(marker.name);
    const double height = 2 + std::max(QFontMetricsF(font).height(), 8.0) + 2;
    // The flag starts at the marker's time, 1 point below the ruler's top; it is 4+8+2 points wide
    // before the text and 4 after, and as tall as the font's line (at least 8) plus 2 above and
    // below.
    return {marker.time * layout.pixelsPerSecond, 1, 4 + 8 + 2 + textWidth + 4, height};
}

std::optional<QUuid> markerAt(const TimelineLayout& layout, const std::vector<model::CompositionMarker>& markers,
                              QPointF viewportPoint)
{
    if (viewportPoint.x() < kLanesLeft)
        return std::nullopt;
    const QPointF c = contentPoint(layout, viewportPoint);
    // Later flags draw above earlier ones.
    for (qsizetype i = static_cast<qsizetype>(markers.size()) - 1; i >= 0; --i) {
        if (markerFlagRect(layout, markers[static_cast<size_t>(i)]).contains(c))
            return markers[static_cast<size_t>(i)].id;
    }
    return std::nullopt;
}

}  // namespace tv::ui::timeline
