/*
 * Turns mouse, wheel, pinch and tooltip events on the timeline viewport into model edits. press
 * classifies the point (a ruler marker or scrub, an open curve lane, empty space, a trim handle, a
 * curve dot or a clip body) and stores an Active record with a snapshot of the layer; move drives
 * moveTo while the left button is held, and release hands the gesture to end, which commits
 * through performEdit. A curve lane that accepts the press owns the gesture through laneGesture_
 * until release. Scrubs are coalesced so at most one setScrubTime runs per event-loop turn, and
 * liveClip lets painting show a move or trim before it is committed.
 */
#include "ui/compositor/timeline/TimelineGesture.h"

#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "ui/compositor/timeline/ClipCurveLane.h"
#include "ui/compositor/timeline/TimelineAreaHost.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QSet>
#include <QNativeGestureEvent>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;
using compositor::StageCompositorViewModel;
using compositor::UnfoldedCurveType;

// Zoom factor per wheel notch; notches multiply, so two notches zoom by 1.21.
constexpr double kWheelNotchFactor = 1.1;

// Each lane toggle's tooltip, top to bottom.
struct CurveDotHelp {
    const char* available;
    const char* unavailable;
};
// Indexed by a dot's position, the same index curveDotType takes; the second text is shown when
// curveAvailable says no.
constexpr CurveDotHelp kCurveDotHelp[kCurveDotCount] = {
    {"Toggle Opacity Bezier Curve Track (Red)", "Opacity track unavailable for audio files"},
    {"Toggle Volume Bezier Curve Track (Green)", "Volume track unavailable for still images"},
    {"Toggle Animation Keyframe Track (Blue)", "Animation keyframes unavailable for audio files"},
};

// Lane height in points for the model's track height; the marquee row pitch and a move's row
// offset both use it.
double gestureBaseLaneHeight(const StageCompositorViewModel& model)
{
    return compositor::trackHeightPoints(model.trackHeight());
}

}  // namespace

// State of one left-button gesture from press to end; the pending kinds become marquee or clipMove
// only after the pointer travels far enough.
struct TimelineGesture::Active {
    enum class Kind { scrub, marker, marqueePending, marquee, clipPending, clipMove, trimIn, trimOut, dot };
    Kind kind = Kind::scrub;
    QPointF pressViewport;
    QPointF pressContent;
    QUuid layerID;
    model::Layer layer;  // as it was when the gesture began
    bool locked = false;
    // offsetX is the snapped horizontal shift in points; offsetY is the raw vertical travel,
    // turned into rows only at end.
    double offsetX = 0;  // points
    double offsetY = 0;
    // Snapped start time of a move; end commits this value.
    double liveSnappedIn = 0;
    // Horizontal viewport travel of a trim; zero means no trim has been proposed.
    double trimOffset = 0;
    UnfoldedCurveType dot = UnfoldedCurveType::opacity;
    QUuid markerID;
};

TimelineGesture::TimelineGesture(StageCompositorViewModel& model, QAbstractScrollArea& area, TimelineAreaHost& host)
    : model_(model), area_(area), host_(host)
{
}

TimelineGesture::~TimelineGesture() = default;

// At least 1, so turning points into seconds never divides by zero or a negative scale.
double TimelineGesture::pps() const
{
    return std::max(model_.pixelsPerSecond(), 1.0);
}

// Moves report the gesture's offsets; trims are recomputed from the layer the model holds now and
// snapped by the same rules end uses. Other kinds, or a layer no longer found, return only the
// layer id.
LiveClip TimelineGesture::liveClip(double pixelsPerSecond) const
{
    LiveClip live;
    if (!active_)
        return live;
    const Active& g = *active_;
    live.layerID = g.layerID;
    using Kind = Active::Kind;
    if (g.kind == Kind::clipMove) {
        live.edit = LiveClip::Edit::move;
        live.offsetX = g.offsetX;
        live.offsetY = g.offsetY;
        return live;
    }
    if (g.kind != Kind::trimIn && g.kind != Kind::trimOut)
        return live;
    // The trim proposes from the layer as the model has it now.
    const model::Layer* found = model_.findLayer(g.layerID);
    if (!found)
        return live;
    const model::Layer& layer = *found;
    if (g.kind == Kind::trimIn) {
        live.edit = LiveClip::Edit::trimIn;
        live.in = trimInProposal(layer, g.trimOffset, pixelsPerSecond);
        if (model_.isSnappingEnabled())
            live.in = model_.snapTime(layer.id, live.in, kTrimSnapPoints);
    } else {
        live.edit = LiveClip::Edit::trimOut;
        live.out = trimOutProposal(layer, g.trimOffset, pixelsPerSecond);
        if (model_.isSnappingEnabled())
            live.out = model_.snapTrimOut(layer, live.out, kTrimSnapPoints);
    }
    return live;
}

// True while a handle is hovered, a curve lane drags, or a clip gesture runs; scrubs, marker
// clicks and marquees leave the lanes as they are.
bool TimelineGesture::changesLanes() const
{
    if (hoveredHandleLayer_ || laneGesture_)
        return true;
    if (!active_)
        return false;
    using Kind = Active::Kind;
    const Kind kind = active_->kind;
    return kind != Kind::scrub && kind != Kind::marker && kind != Kind::marqueePending && kind != Kind::marquee;
}

void TimelineGesture::press(const QMouseEvent& event)
{
    // The layout is refreshed first, so the hit tests below see current geometry.
    host_.layOutChanges();
    const QPointF at = event.position();
    if (at.x() < kLanesLeft)
        return;
    const QPointF c = contentPoint(host_.currentLayout(), at);
    auto gesture = std::make_unique<Active>();
    gesture->pressViewport = at;
    gesture->pressContent = c;
    // Above kRulerHeight, a marker under the point starts a marker click and anything else a scrub
    // whose first time is posted at once.
    if (c.y() < kRulerHeight) {
        if (const std::optional<QUuid> marker = markerAt(host_.currentLayout(), model_.timeline().markers, at)) {
            gesture->kind = Active::Kind::marker;
            gesture->markerID = *marker;
            active_ = std::move(gesture);
            return;
        }
        gesture->kind = Active::Kind::scrub;
        active_ = std::move(gesture);
        postScrub(c.x() / pps());
        return;
    }
    // An open curve lane gets the press first; if it accepts, it owns the rest of the gesture and
    // no Active is kept.
    if (const std::optional<OpenCurveLane> lane = host_.curveLaneAt(at)) {
        const QPointF local = c - lane->rect.topLeft();
        if (lane->lane->mousePress({local, event.globalPosition().toPoint(), Qt::LeftButton}, &area_)) {
            laneGesture_ = lane->lane;
            return;
        }
    }
    QUuid layerID;
    const ClipPart part = clipPartAt(host_.currentLayout(), model_.timeline(), model_.unfoldedCurves(), at, &layerID);
    // Empty space, or a lane area the lane refused, starts a possible marquee.
    if (part == ClipPart::none || part == ClipPart::curveLane) {
        gesture->kind = Active::Kind::marqueePending;
        active_ = std::move(gesture);
        return;
    }
    const model::Layer* layer = model_.findLayer(layerID);
    const std::optional<std::size_t> track = model_.trackIndex(layerID);
    // A layer missing from the model or from every track leaves no gesture at all.
    if (!layer || !track)
        return;
    gesture->layerID = layerID;
    gesture->layer = *layer;
    // Here locked only stops a press from turning into a move; see moveTo.
    gesture->locked = layer->isLocked || model_.timeline().tracks[*track].isLocked;
    switch (part) {
    case ClipPart::trimIn: gesture->kind = Active::Kind::trimIn; break;
    case ClipPart::trimOut: gesture->kind = Active::Kind::trimOut; break;
    case ClipPart::opacityDot:
    case ClipPart::volumeDot:
    case ClipPart::animationDot:
        gesture->kind = Active::Kind::dot;
        // The dot index is the part's offset from opacityDot, the same mapping toolTipAt uses.
        gesture->dot = curveDotType(int(part) - int(ClipPart::opacityDot));
        break;
    default: gesture->kind = Active::Kind::clipPending; break;
    }
    active_ = std::move(gesture);
}

void TimelineGesture::move(const QMouseEvent& event)
{
    // A curve-lane drag is forwarded only while that lane is still open for its layer; if it
    // closed, moves are dropped.
    if (laneGesture_) {
        for (const OpenCurveLane& open : host_.curveLanes(laneGesture_->layerID())) {
            if (open.lane == laneGesture_)
                laneGesture_->mouseMove({contentPoint(host_.currentLayout(), event.position()) - open.rect.topLeft(),
                                         event.globalPosition().toPoint(), Qt::LeftButton});
        }
        return;
    }
    // A held left button drives the gesture; otherwise the pointer only hovers.
    if (active_ && (event.buttons() & Qt::LeftButton)) {
        moveTo(event.position());
        return;
    }
    hover(event);
}

void TimelineGesture::hover(const QMouseEvent& event)
{
    // Hover over the trim handles.
    QUuid layerID;
    // Hit testing runs only with no button held, so a drag never changes the cursor.
    const ClipPart part = event.buttons() == Qt::NoButton
                              ? clipPartAt(host_.currentLayout(), model_.timeline(), model_.unfoldedCurves(),
                                           event.position(), &layerID)
                              : ClipPart::none;
    const bool onHandle = part == ClipPart::trimIn || part == ClipPart::trimOut;
    const std::optional<QUuid> hovered = onHandle ? std::optional(layerID) : std::nullopt;
    // Cursor and repaint change only when the hovered layer or its side changes, not on every
    // move.
    if (hovered != hoveredHandleLayer_ || (onHandle && hoveredHandleIsOut_ != (part == ClipPart::trimOut))) {
        hoveredHandleLayer_ = hovered;
        hoveredHandleIsOut_ = part == ClipPart::trimOut;
        if (onHandle)
            area_.viewport()->setCursor(Qt::SizeHorCursor);
        else
            area_.viewport()->unsetCursor();
        area_.viewport()->update();
    }
}

void TimelineGesture::moveTo(QPointF at)
{
    Active& g = *active_;
    const QPointF c = contentPoint(host_.currentLayout(), at);
    const QPointF travel = at - g.pressViewport;
    switch (g.kind) {
    case Active::Kind::scrub:
        postScrub(c.x() / pps());
        return;
    case Active::Kind::marker:
    case Active::Kind::dot:
        return;
    case Active::Kind::marqueePending:
        // Travel below kMarqueeDragDistance keeps this a click; past it the gesture becomes a
        // marquee for the rest of the drag.
        if (std::hypot(travel.x(), travel.y()) < kMarqueeDragDistance)
            return;
        g.kind = Active::Kind::marquee;
        [[fallthrough]];
    case Active::Kind::marquee: {
        marquee_.emplace(g.pressContent, c);
        // Rows are spaced by lane height plus divider; the selection is recomputed from press
        // point to pointer on every move.
        const double pitch = gestureBaseLaneHeight(model_) + kRowDivider;
        if (const std::optional<MarqueeSelection> s = marqueeSelection(g.pressContent, c, pitch, pps()))
            model_.selectLayersInMarquee(s->firstRow, s->lastRow, false, s->startTime, s->endTime);
        area_.viewport()->update();
        return;
    }
    case Active::Kind::clipPending:
        // Locked clips never start a move, however far the pointer goes; the release still selects
        // them.
        if (std::hypot(travel.x(), travel.y()) < kMoveDragDistance || g.locked)
            return;
        g.kind = Active::Kind::clipMove;
        g.liveSnappedIn = g.layer.timelineIn;
        [[fallthrough]];
    case Active::Kind::clipMove: {
        // Example: at 100 px/s a clip at 2 s dragged 150 points right proposes 3.5 s; a snap to
        // 3.4 s gives offsetX 140. Snapping excludes the selected layers, or the dragged one
        // alone, so they do not snap to themselves.
        double proposed = std::max(g.layer.timelineIn + travel.x() / pps(), 0.0);
        QSet<QUuid> excluded = model_.selectedLayerIDs();
        if (excluded.isEmpty())
            excluded.insert(g.layerID);
        if (model_.isSnappingEnabled())
            proposed = model_.snapMovedClip(excluded, proposed,
                                            std::max(g.layer.timelineOut - g.layer.timelineIn, kShortestClip),
                                            kMoveSnapPoints);
        g.liveSnappedIn = proposed;
        g.offsetX = pps() * (proposed - g.layer.timelineIn);
        g.offsetY = travel.y();
        area_.viewport()->update();
        return;
    }
    case Active::Kind::trimIn:
    case Active::Kind::trimOut:
        // Once a trim has begun, any travel counts, even back inside the threshold.
        if (std::abs(travel.x()) < kTrimDragDistance && g.trimOffset == 0)
            return;
        g.trimOffset = travel.x();
        area_.viewport()->update();
        return;
    }
}

bool TimelineGesture::release(const QMouseEvent& event)
{
    if (laneGesture_ && event.button() == Qt::LeftButton) {
        // The lane pointer is cleared before forwarding, so the gesture ends even if the lane has
        // since closed.
        ClipCurveLane* lane = std::exchange(laneGesture_, nullptr);
        for (const OpenCurveLane& open : host_.curveLanes(lane->layerID())) {
            if (open.lane == lane)
                lane->mouseRelease({contentPoint(host_.currentLayout(), event.position()) - open.rect.topLeft(),
                                    event.globalPosition().toPoint(), Qt::LeftButton});
        }
        return true;
    }
    // Other buttons, or no gesture, are left to the caller.
    if (event.button() != Qt::LeftButton || !active_)
        return false;
    end(event.position());
    return true;
}

bool TimelineGesture::doubleClick(const QMouseEvent& event)
{
    // Only an open curve lane handles double clicks; false lets the caller handle the rest.
    if (const std::optional<OpenCurveLane> lane = host_.curveLaneAt(event.position())) {
        if (lane->lane->mouseDoubleClick({contentPoint(host_.currentLayout(), event.position()) - lane->rect.topLeft(),
                                          event.globalPosition().toPoint(), Qt::LeftButton}))
            return true;
    }
    return false;
}

void TimelineGesture::end(QPointF at)
{
    // The gesture leaves active_ first, so the edits below run with no gesture active and liveClip
    // shows nothing.
    const std::unique_ptr<Active> ended = std::move(active_);
    Active& g = *ended;
    const QPointF travel = at - g.pressViewport;
    StageCompositorViewModel& model = model_;
    // The id, upper case without braces, forms the second argument of this layer's performEdit
    // calls.
    const QString id = g.layerID.toString(QUuid::WithoutBraces).toUpper();
    switch (g.kind) {
    case Active::Kind::scrub:
        // The last position is posted and applied now; applyScrub clears the pending time, so the
        // queued timer call then does nothing.
        postScrub(contentPoint(host_.currentLayout(), at).x() / pps());
        applyScrub();
        return;
    case Active::Kind::marker:
        // The marker may have been removed since the press; only one still present moves the scrub
        // time, unsnapped.
        if (const auto& markers = model.timeline().markers; std::any_of(
                markers.begin(), markers.end(), [&](const auto& m) { return m.id == g.markerID; })) {
            const auto m = std::find_if(markers.begin(), markers.end(), [&](const auto& x) { return x.id == g.markerID; });
            model.setScrubTime(false, m->time);
        }
        return;
    case Active::Kind::dot:
        model.toggleCurveUnfolded(g.layerID, g.dot);
        return;
    case Active::Kind::marqueePending:
        return;
    case Active::Kind::marquee:
        marquee_.reset();
        area_.viewport()->update();
        return;
    case Active::Kind::clipPending:
        // A click, on locked clips too, selects the clip alone.
        model.selectLayer(g.layerID, false);
        return;
    case Active::Kind::clipMove: {
        area_.viewport()->update();
        // Vertical travel becomes a whole number of lane rows.
        const qint64 rows = moveRowOffset(travel.y(), gestureBaseLaneHeight(model));
        const double t = g.liveSnappedIn;
        const double oldIn = g.layer.timelineIn;
        const double length = std::max(g.layer.timelineOut - g.layer.timelineIn, kShortestClip);
        const QSet<QUuid>& selected = model.selectedLayerIDs();
        // With two or more selected layers including the dragged one, the starts of all selected
        // layers and the dragged clip's snapped delta go to dragSelectedLayers, then the whole
        // selection moves by the same row count.
        if (selected.size() >= 2 && selected.contains(g.layerID)) {
            std::map<QUuid, double> starts;
            for (const model::CompositionTrack& track : model.timeline().tracks) {
                for (const model::Layer& layer : track.layers) {
                    if (selected.contains(layer.id))
                        starts.emplace(layer.id, layer.timelineIn);
                }
            }
            const QUuid anchor = g.layerID;
            model.performEdit(u"Move Layers"_s, u"batchMove:"_s + id,
                              [&] { model.dragSelectedLayers(starts, anchor, false, t - oldIn); });
            if (rows != 0)
                model.moveSelectedLayersToTrack(u"Move Layers to Track"_s, std::nullopt, rows);
            return;
        }
        const std::optional<std::size_t> index = model.trackIndex(g.layerID);
        // A lone clip that changed rows moves to a clamped track at time t. Example: from track 1
        // down 5 rows with 3 tracks lands on track 2.
        if (rows != 0 && index) {
            const qint64 last = static_cast<qint64>(model.timeline().tracks.size()) - 1;
            const qint64 target = std::clamp<qint64>(static_cast<qint64>(*index) + rows, 0, last);
            const QUuid targetID = model.timeline().tracks[static_cast<size_t>(target)].id;
            model.performEdit(u"Move Layer to Track"_s, std::nullopt,
                              [&] { model.moveLayerToTrack(g.layerID, targetID, t, false); });
            return;
        }
        // Otherwise only the times change, and the clip keeps its length, at least kShortestClip.
        model.performEdit(u"Edit Layer"_s, u"layer:"_s + id, [&] {
            model.mutateLayer(g.layerID, [t, length](model::Layer& layer) {
                layer.timelineIn = t;
                layer.timelineOut = t + length;
            });
        });
        return;
    }
    case Active::Kind::trimIn:
    case Active::Kind::trimOut: {
        area_.viewport()->update();
        // A trim that never moved commits nothing.
        if (g.trimOffset == 0)
            return;
        const bool snap = model.isSnappingEnabled();
        if (g.kind == Active::Kind::trimIn) {
            // The proposal starts from the layer as it was at the press.
            double t = trimInProposal(g.layer, g.trimOffset, pps());
            if (snap)
                t = model.snapTime(g.layerID, t, kTrimSnapPoints);
            model.performEdit(u"Trim Layer In"_s, u"trimIn:"_s + id, [&] { model.trimLayerIn(g.layerID, snap, t); });
        } else {
            double t = trimOutProposal(g.layer, g.trimOffset, pps());
            if (snap)
                t = model.snapTrimOut(g.layer, t, kTrimSnapPoints);
            model.performEdit(u"Trim Layer Out"_s, u"trimOut:"_s + id, [&] { model.trimLayerOut(g.layerID, snap, t); });
        }
        return;
    }
    }
}

// Only the first call of a turn schedules applyScrub; later calls overwrite the time and snap
// flag. Example: three moves in one turn make one setScrubTime with the last time.
void TimelineGesture::postScrub(double time)
{
    const bool snap = model_.isSnappingEnabled();
    const bool scheduled = pendingScrub_.has_value();
    // The snap flag as it was at the event; one call pending per turn.
    pendingScrubSnap_ = snap;
    pendingScrub_ = time;
    if (scheduled)
        return;
    QTimer::singleShot(0, &area_, [this] { applyScrub(); });
}

void TimelineGesture::applyScrub()
{
    // Nothing pending means end already applied it.
    if (!pendingScrub_)
        return;
    const double time = *pendingScrub_;
    pendingScrub_.reset();
    model_.setScrubTime(pendingScrubSnap_, time);
}

bool TimelineGesture::wheel(QWheelEvent& event)
{
    // Without Ctrl the event is left for the scroll area to scroll.
    if (!(event.modifiers() & Qt::ControlModifier))
        return false;
    // 120 angle units are one notch: 240 zooms by 1.1 squared, -120 divides by 1.1.
    const double notches = event.angleDelta().y() / 120.0;
    if (notches != 0)
        model_.setPixelsPerSecond(model_.pixelsPerSecond() * std::pow(kWheelNotchFactor, notches));
    // Accepted even when the vertical delta is zero, so a Ctrl wheel never scrolls.
    event.accept();
    return true;
}

bool TimelineGesture::viewportEvent(QEvent& event)
{
    if (event.type() == QEvent::NativeGesture) {
        auto& gesture = static_cast<QNativeGestureEvent&>(event);
        if (gesture.gestureType() == Qt::ZoomNativeGesture) {
            // The pinch value is a relative change: 0.1 zooms by 1.1, -0.1 by 0.9.
            model_.setPixelsPerSecond(model_.pixelsPerSecond() * (1.0 + gesture.value()));
            return true;
        }
    }
    if (event.type() == QEvent::ToolTip) {
        auto& help = static_cast<QHelpEvent&>(event);
        const QString text = toolTipAt(help.pos());
        // Tooltip events are always consumed; an empty text hides any tip shown.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help.globalPos(), text, area_.viewport());
        return true;
    }
    return false;
}

QString TimelineGesture::toolTipAt(QPointF at) const
{
    // Order: a curve lane's own text, then a dot's help, then trim-handle help, then the clip's
    // title and times; a marker's name only when the point is not on a clip.
    QString text;
    QUuid layerID;
    const ClipPart part = clipPartAt(host_.currentLayout(), model_.timeline(), model_.unfoldedCurves(), at, &layerID);
    if (const std::optional<OpenCurveLane> lane = host_.curveLaneAt(at))
        text = lane->lane->toolTip(contentPoint(host_.currentLayout(), at) - lane->rect.topLeft());
    if (const model::Layer* layer = part != ClipPart::none && part != ClipPart::curveLane && text.isEmpty()
                                        ? model_.findLayer(layerID)
                                        : nullptr) {
        QRectF bar = clipBarRect(host_.currentLayout(), model_.timeline(), layerID);
        const ClipGeometry g = clipGeometry(bar, false, false);
        const QPointF c = contentPoint(host_.currentLayout(), at);
        for (int i = 0; i < kCurveDotCount; ++i) {
            // The dot rect grows by one point on each side so its edge still shows help; the
            // hit-tested part also counts.
            if (g.dots[i].adjusted(-1, -1, 1, 1).contains(c) || int(part) == int(ClipPart::opacityDot) + i)
                text = QString::fromLatin1(curveAvailable(curveDotType(i), *layer) ? kCurveDotHelp[i].available
                                                                                   : kCurveDotHelp[i].unavailable);
        }
        if (text.isEmpty() && part == ClipPart::trimIn)
            text = u"Drag to trim the start"_s;
        if (text.isEmpty() && part == ClipPart::trimOut)
            text = u"Drag to trim the end"_s;
        if (text.isEmpty())
            text = u"%1 — %2 to %3"_s.arg(layer->title.isEmpty() ? layer->source.name : layer->title,
                                          readout(layer->timelineIn, "%.2f s"), readout(layer->timelineOut, "%.2f s"));
    } else if (const std::optional<QUuid> marker = markerAt(host_.currentLayout(), model_.timeline().markers, at)) {
        // Scans for the marker markerAt returned; if none matches, the text stays empty.
        for (const auto& m : model_.timeline().markers) {
            if (m.id == *marker)
                text = m.name;
        }
    }
    return text;
}

}  // namespace tv::ui::timeline
