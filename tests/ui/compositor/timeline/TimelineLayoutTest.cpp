// The compositor timeline's geometry without a widget: which row, clip part,
// trim handle, lane toggle, open curve lane (and keyframe on it), marker
// flag or empty spot lies under a point, scrolled and with a clip under a
// gesture.

#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "ui/compositor/timeline/CurveLaneRules.h"
#include "ui/compositor/timeline/TimelineLayout.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tv::ui::timeline {
namespace {

using compositor::UnfoldedCurveType;
using namespace Qt::Literals::StringLiterals;

// Builds a UUID whose last group is n in decimal, padded with zeros to 12 digits, so small numbers
// give distinct, readable ids: idOf(60) ends in 000000000060.
QUuid idOf(int n)
{
    return QUuid(u"00000000-0000-0000-0000-%1"_s.arg(n, 12, 10, QChar(u'0')));
}

// Sets only the id, media type and timeline span; every other field keeps its default.
model::Layer layerOf(int id, model::MediaType type, double in, double out)
{
    model::Layer layer;
    layer.id = idOf(id);
    layer.source.mediaType = type;
    layer.timelineIn = in;
    layer.timelineOut = out;
    return layer;
}

// Row 0: a video clip 0…10 s with its opacity lane open (two keyframes) and
// a sound clip 12…20 s. Row 1: two overlapping video clips, 2…6 s and
// 4…8 s. Row 2, locked: a still 0…5 s. One marker at 15 s.
struct Scene {
    Scene()
    {
        model::CompositionTrack first;
        first.id = idOf(100);
        model::Layer video = layerOf(1, model::MediaType::video, 0, 10);
        video.keyframes = {model::Keyframe(idOf(50), model::KeyframeProperty::opacity, 1.0, 0.5),
                           model::Keyframe(idOf(51), model::KeyframeProperty::opacity, 6.0, 1.0)};
        first.layers = {video, layerOf(2, model::MediaType::audio, 12, 20)};
        model::CompositionTrack second;
        second.id = idOf(101);
        second.layers = {layerOf(3, model::MediaType::video, 2, 6), layerOf(4, model::MediaType::video, 4, 8)};
        model::CompositionTrack third;
        third.id = idOf(102);
        third.isLocked = true;
        third.layers = {layerOf(5, model::MediaType::image, 0, 5)};
        timeline.tracks = {first, second, third};
        model::CompositionMarker marker;
        marker.id = idOf(60);
        marker.name = u"Verse"_s;
        marker.time = 15;
        timeline.markers = {marker};
        // Opens the opacity lane of layer 1 only, and that lane's height is what row 0 adds to its
        // 68 points.
        open[idOf(1)] = {UnfoldedCurveType::opacity};

        // At 30 points a second, the video clip of 0…10 s spans content x 0 to 300, and the sound
        // clip starts at 360.
        layout.pixelsPerSecond = 30;
        // The bar sits inside a 68 point row, and the rows test expects it to be 58 high.
        layout.barHeight = clipBarHeight(68);
        // Row 0 holds its open lane under the bar.
        layOutRows(layout, 20, {68 + kCurveLaneHeight + kCurveLaneSpacing + 3, 68, 68});
        layout.viewport = QSizeF(1000, 500);
        // With scrollY at 10, a content point 40 down lies 30 down in the viewport.
        layout.scrollY = 10;
        layout.font = QApplication::font();
    }
    // clipPartAt works on viewport points, so the content point is converted first. When layerID
    // is given, it receives the hit layer's id.
    [[nodiscard]] ClipPart partAt(QPointF content, QUuid* layerID = nullptr) const
    {
        return clipPartAt(layout, timeline, open, viewportPoint(layout, content), layerID);
    }
    // Gives the vertical centre of a row's clip bar in content points: the row top, plus the
    // inset, plus half the 58 point bar.
    [[nodiscard]] double barMiddle(qsizetype row) const
    {
        return rowTop(layout, row) + kClipTopInset + layout.barHeight / 2;
    }

    model::CompositionTimeline timeline;
    OpenCurves open;
    TimelineLayout layout;
};

TEST(TimelineLayout, RowsStackUnderTheRulerWithADividerEach)
{
    const Scene s;
    // Row 0 is 126 points high with its lane, the others 68.
    EXPECT_EQ(s.layout.rowTops, (std::vector<double>{32, 159, 228}));
    EXPECT_DOUBLE_EQ(s.layout.contentHeight, 297);
    EXPECT_DOUBLE_EQ(s.layout.barHeight, 58);
    const struct {
        double y;  // content
        std::optional<qsizetype> row;
    } cases[] = {
        {0, std::nullopt},    {31.9, std::nullopt}, {32, 0},   {158.5, 0},  // the divider belongs to the row above
        {159, 1},             {227.9, 1},           {228, 2},  {296.9, 2},
        {297, std::nullopt},  {1e6, std::nullopt},
    };
    // A point on row 0's divider at 158.5 still counts for row 0, and from contentHeight (297) on
    // no row is hit.
    for (const auto& c : cases)
        EXPECT_EQ(rowAt(s.layout, c.y), c.row) << c.y;
    EXPECT_EQ(laneRect(s.layout, 1), QRectF(0, 159, s.layout.contentWidth, 68));
    // Row 3 does not exist, so its lane rect is empty, and rowTop for it or for -1 gives
    // contentHeight.
    EXPECT_TRUE(laneRect(s.layout, 3).isEmpty());
    EXPECT_DOUBLE_EQ(rowTop(s.layout, 3), s.layout.contentHeight);
    EXPECT_DOUBLE_EQ(rowTop(s.layout, -1), s.layout.contentHeight);
}

// The horizontal axis shifts right by kLanesLeft and left by scrollX, the vertical one up by
// scrollY, and contentPoint undoes both.
TEST(TimelineLayout, ViewportAndContentPointsFollowTheScroll)
{
    const Scene s;
    const QPointF content(90, 40);
    const QPointF viewport = viewportPoint(s.layout, content);
    EXPECT_EQ(viewport, QPointF(90 + kLanesLeft, 30));
    EXPECT_EQ(contentPoint(s.layout, viewport), content);
    Scene scrolled;
    scrolled.layout.scrollX = 30;
    // A scrollX of 30, one second at this scale, moves the same content point 30 points left.
    EXPECT_EQ(viewportPoint(scrolled.layout, content), QPointF(90 + kLanesLeft - 30, 30));
    EXPECT_EQ(contentPoint(scrolled.layout, viewportPoint(scrolled.layout, content)), content);
    // The bottom zone starts under the last row and fills the view below it.
    EXPECT_EQ(bottomZoneRect(s.layout), QRectF(0, 287, 1000, 213));
}

// Each row gives a content point and the part and layer expected under it. The x values follow
// from 30 points a second, so 296 is just inside the end of the clip that ends at 300.
TEST(TimelineLayout, EachPointHitsItsClipPart)
{
    const Scene s;
    const double row0 = s.barMiddle(0);
    const double row1 = s.barMiddle(1);
    const double row2 = s.barMiddle(2);
    // Lane toggles sit 22 points into an unlocked bar, 8 points wide, 10.5 apart.
    const double dotX = 22 + 4;
    // Where two clips overlap, at 5.5 s or 165 points, the one listed later on the track is hit. A
    // locked clip has no trim handles at its ends, and its toggles sit 6 points in instead of 22.
    const struct {
        const char* where;
        QPointF at;  // content
        ClipPart part;
        int layer;  // 0: none
    } cases[] = {
        {"the ruler", {150, 10}, ClipPart::none, 0},
        {"the middle of a clip", {150, row0}, ClipPart::body, 1},
        {"its start handle", {4, row0}, ClipPart::trimIn, 1},
        {"its end handle", {296, row0}, ClipPart::trimOut, 1},
        {"just inside the handle", {300 - kTrimHandleWidth - 1, row0}, ClipPart::body, 1},
        {"the bar's top edge", {150, rowTop(s.layout, 0) + kClipTopInset}, ClipPart::body, 1},
        {"just above the bar", {150, rowTop(s.layout, 0) + kClipTopInset - 0.5}, ClipPart::none, 0},
        {"the opacity toggle", {dotX, row0 - 10.5}, ClipPart::opacityDot, 1},
        {"the volume toggle", {dotX, row0}, ClipPart::volumeDot, 1},
        {"the animation toggle", {dotX, row0 + 10.5}, ClipPart::animationDot, 1},
        {"a sound clip's volume toggle", {360 + dotX, row0}, ClipPart::volumeDot, 2},
        {"a sound clip's opacity toggle, which it has not", {360 + dotX, row0 - 10.5}, ClipPart::body, 2},
        {"the empty lane between two clips", {330, row0}, ClipPart::none, 0},
        {"the open curve lane", {150, rowTop(s.layout, 0) + kClipTopInset + 58 + kCurveLaneSpacing + 20},
         ClipPart::curveLane, 1},
        {"beside the open curve lane", {330, rowTop(s.layout, 0) + kClipTopInset + 58 + kCurveLaneSpacing + 20},
         ClipPart::none, 0},
        {"where two clips overlap: the later one", {5.5 * 30, row1}, ClipPart::body, 4},
        {"the earlier clip where it shows alone", {100, row1}, ClipPart::body, 3},
        {"a locked clip's edge", {2, row2}, ClipPart::body, 5},
        {"a locked clip's end", {148, row2}, ClipPart::body, 5},
        {"a locked clip's toggle, 6 points in", {10, row2 - 10.5}, ClipPart::opacityDot, 5},
        {"under the last row", {150, s.layout.contentHeight + 5}, ClipPart::none, 0},
    };
    // A miss is expected to leave the id null, and a hit to fill in the layer's id.
    for (const auto& c : cases) {
        QUuid layerID;
        EXPECT_EQ(s.partAt(c.at, &layerID), c.part) << c.where;
        EXPECT_EQ(layerID, c.layer == 0 ? QUuid() : idOf(c.layer)) << c.where;
    }
    // Scrolled a second on, the start handle lies under the header column.
    Scene scrolled;
    scrolled.layout.scrollX = 30;
    // Content x 4 becomes viewport x 4 + kLanesLeft - 30, so nothing is hit there, while content x
    // 34 is back over the clip's body.
    EXPECT_EQ(scrolled.partAt({4, row0}), ClipPart::none);
    EXPECT_EQ(scrolled.partAt({34, row0}), ClipPart::body);
}

// The open lane starts under the bar's bottom-left corner, after kCurveLaneSpacing. dotCentre and
// dotAt both work relative to that origin, so each side of the check is converted the same way.
TEST(TimelineLayout, AKeyframeOnAnOpenLaneLiesUnderItsDot)
{
    const Scene s;
    const model::Layer& video = s.timeline.tracks[0].layers[0];
    const QRectF bar = clipBarRect(s.layout, s.timeline, video.id);
    const QPointF laneOrigin(bar.left(), bar.bottom() + kCurveLaneSpacing);
    // Built from the scene's own inputs: 30 points a second, the lane height and the opacity
    // scale. The keyframes at 1 s and 6 s therefore sit 30 and 180 points right of the bar's left
    // edge.
    const CurveLaneGeometry geometry = curveLaneGeometry(video, s.layout.pixelsPerSecond, kCurveLaneHeight,
                                                         curveLaneScale(model::KeyframeProperty::opacity));
    for (const model::Keyframe& keyframe : video.keyframes) {
        const QPointF onDot = laneOrigin + dotCentre(keyframe, geometry);
        EXPECT_EQ(s.partAt(onDot), ClipPart::curveLane);
        EXPECT_EQ(dotAt(video.keyframes, geometry, onDot - laneOrigin), keyframe.id);
    }
    // Between the two dots the lane is the lane's, with no keyframe.
    const QPointF between = laneOrigin + QPointF(3.5 * 30, kCurveLaneHeight / 2);
    EXPECT_EQ(s.partAt(between), ClipPart::curveLane);
    EXPECT_EQ(dotAt(video.keyframes, geometry, between - laneOrigin), std::nullopt);
}

// Setting layout.live makes hit testing use the clip as the gesture moves or trims it, without
// touching the timeline. Each case replaces the previous one, so only one gesture applies at a
// time.
TEST(TimelineLayout, AClipUnderAGestureIsHitWhereTheGestureHasIt)
{
    Scene s;
    const double row0 = s.barMiddle(0);
    // Moves are given in points and trims in seconds. A move of 90 (3 s) puts the clip at 90 to
    // 390. Trimming out to 11 s ends it at 330, so 326 is on its end handle. Trimming in to 2 s
    // starts it at 60, so 64 is on its start handle.
    const struct {
        const char* gesture;
        LiveClip live;
        QPointF at;  // content
        ClipPart part;
    } cases[] = {
        {"moved 3 s right: its old start", {idOf(1), LiveClip::Edit::move, 90, 0, 0, 0}, {30, row0}, ClipPart::none},
        {"moved 3 s right: its new middle", {idOf(1), LiveClip::Edit::move, 90, 0, 0, 0}, {240, row0},
         ClipPart::body},
        {"moved 10 points down: its old top edge", {idOf(1), LiveClip::Edit::move, 0, 10, 0, 0},
         {150, rowTop(s.layout, 0) + kClipTopInset}, ClipPart::none},
        {"moved 10 points down: its new top edge", {idOf(1), LiveClip::Edit::move, 0, 10, 0, 0},
         {150, rowTop(s.layout, 0) + kClipTopInset + 10}, ClipPart::body},
        {"trimmed out to 11 s: its new end", {idOf(1), LiveClip::Edit::trimOut, 0, 0, 0, 11}, {326, row0},
         ClipPart::trimOut},
        {"trimmed in to 2 s: its old start", {idOf(1), LiveClip::Edit::trimIn, 0, 0, 2, 0}, {30, row0},
         ClipPart::none},
        {"trimmed in to 2 s: its new start", {idOf(1), LiveClip::Edit::trimIn, 0, 0, 2, 0}, {64, row0},
         ClipPart::trimIn},
        {"a scrub: the clip stays", {QUuid(), LiveClip::Edit::none, 0, 0, 0, 0}, {4, row0}, ClipPart::trimIn},
    };
    for (const auto& c : cases) {
        // A null id with Edit::none stands for a scrub, which leaves every clip where the timeline
        // has it.
        s.layout.live = c.live;
        EXPECT_EQ(s.partAt(c.at), c.part) << c.gesture;
    }
}

// The marker at 15 s starts its flag at x 450. The flag counts only on the ruler, so the same x at
// content y 60, which is on row 0, gives no marker.
TEST(TimelineLayout, AFlagIsHitOnTheRulerOnly)
{
    const Scene s;
    const QRectF flag = markerFlagRect(s.layout, s.timeline.markers[0]);
    EXPECT_DOUBLE_EQ(flag.left(), 15 * 30);
    const struct {
        const char* where;
        QPointF at;  // content
        bool hit;
    } cases[] = {
        {"the flag's left end", {flag.left() + 1, flag.center().y()}, true},
        {"its name", {flag.right() - 2, flag.center().y()}, true},
        {"beside it", {flag.right() + 2, flag.center().y()}, false},
        {"under it, on a lane", {flag.left() + 1, 60}, false},
    };
    for (const auto& c : cases) {
        // markerAt expects viewport points, like clipPartAt, hence the conversion.
        const std::optional<QUuid> marker = markerAt(s.layout, s.timeline.markers, viewportPoint(s.layout, c.at));
        EXPECT_EQ(marker.has_value(), c.hit) << c.where;
    }
}

}  // namespace
}  // namespace tv::ui::timeline
