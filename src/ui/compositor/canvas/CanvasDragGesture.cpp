/*
 * Drives one pointer drag on the stage canvas from press to release. Press records what was hit
 * and its starting values. Each move calls change with final false, and release calls it with
 * final true and then clears the state. Moves hand their model edit to post, which keeps only the
 * newest edit for runPosted; a release drops any waiting edit and applies its own step directly.
 * Waypoint and tangent drags go through changeHandle, which works in page coordinates and groups
 * each step's edits under one undo key. A single click on a waypoint moves the playhead only once
 * the double-click interval passes without a double-click.
 */
#include "ui/compositor/canvas/CanvasDragGesture.h"

#include "compositor/LayerGeometry.h"
#include "compositor/StageCompositorViewModel.h"
#include "platform/StepScheduler.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/canvas/CompositorCanvasView.h"

#include <QGuiApplication>
#include <QLineF>
#include <QStyleHints>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

CanvasDragGesture::CanvasDragGesture(CompositorCanvasView& view, QObject& context, platform::StepScheduler& steps,
                                     std::function<void()> repaint, SetGuides setGuides)
    : view_(view), context_(context), steps_(steps), repaint_(std::move(repaint)), setGuides_(std::move(setGuides))
{
}

canvas::HandleDrag CanvasDragGesture::handle() const
{
    canvas::HandleDrag handle;
    // Any other gesture returns the default HandleDrag. For handles, the translation lets painting
    // show the handle where the pointer is before the edit lands.
    if (drag_.gesture != canvas::Gesture::waypoint && drag_.gesture != canvas::Gesture::tangent)
        return handle;
    handle.gesture = drag_.gesture;
    handle.layerID = drag_.layerID;
    handle.locked = drag_.locked;
    handle.timeOffset = drag_.timeOffset;
    handle.handlePoint = drag_.handlePoint;
    handle.translation = drag_.translation;
    handle.segment = drag_.segment;
    handle.end = drag_.end;
    return handle;
}

void CanvasDragGesture::press(const canvas::OverlayHit& hit, QPointF position)
{
    auto& model = view_.model();
    // The reset keeps fields from a previous gesture from carrying over. A press that hit no layer
    // keeps only the gesture, the press point and the starting pan.
    drag_ = Drag{};
    drag_.gesture = hit.gesture;
    drag_.pressPosition = position;
    drag_.startPan = view_.viewState().canvasPanOffset();
    if (hit.layer) {
        // The base values are the layer's animated values at the playhead, so a drag starts from
        // where the layer is shown. storedSize keeps the layer's own width and height for the
        // centre guides.
        const canvas::FrameValues values = canvas::animatedFrame(*hit.layer, model.scrubTime());
        QRectF frame;
        drag_.frameToView = canvas::frameToView(view_.overlayScene(), *hit.layer, &frame);
        drag_.layerID = hit.layer->id;
        drag_.corner = hit.corner;
        drag_.column = hit.column;
        drag_.row = hit.row;
        drag_.basePosition = QPointF(values.x, values.y);
        drag_.baseSize = QSizeF(values.width, values.height);
        drag_.storedSize = QSizeF(hit.layer->width, hit.layer->height);
        drag_.startRotation = values.rotation;
        drag_.frameSize = frame.size();
        drag_.locked = hit.layer->isLocked;
        if (hit.gesture == canvas::Gesture::waypoint || hit.gesture == canvas::Gesture::tangent) {
            // Handle drags keep a copy of the layer as it was at the press, so each step computes
            // from that snapshot rather than from the edits already applied.
            drag_.layer = *hit.layer;
            drag_.timeOffset = hit.timeOffset;
            drag_.handlePoint = hit.handlePoint;
            drag_.segment = hit.segment;
            drag_.end = hit.end;
        }
    }
}

void CanvasDragGesture::release(QPointF position)
{
    change(position, true);
    drag_ = Drag{};
}

void CanvasDragGesture::doubleClickWaypoint(const canvas::OverlayHit& hit)
{
    // Bumping the counter makes any playhead move still waiting from the first click see a
    // different number, so that move is skipped. A locked layer's easing is left unchanged.
    ++pendingClick_;
    drag_ = Drag{};
    if (!hit.layer->isLocked) {
        const double key = hit.timeOffset;
        view_.model().setKeyframeEasing(hit.layer->id, canvas::toggledWaypointEasing(*hit.layer, key), key);
    }
}

void CanvasDragGesture::post(std::function<void()> apply)
{
    // A newer edit replaces a waiting one, so only the latest position of a burst of moves is
    // applied.
    pending_ = std::move(apply);
    postedSoon_.request();
}

void CanvasDragGesture::runPosted()
{
    // The exchange empties pending_ before the call, so each posted edit runs at most once.
    if (auto apply = std::exchange(pending_, nullptr))
        apply();
}

void CanvasDragGesture::change(QPointF position, bool final)
{
    auto& model = view_.model();
    // The translation is in view pixels from the press point, and any nonzero value marks the drag
    // as moved.
    const QPointF translation = position - drag_.pressPosition;
    if (!translation.isNull())
        drag_.moved = true;
    const QUuid id = drag_.layerID;
    const QSizeF page = view_.pageRect().size();
    const double zoom = view_.viewState().canvasZoomScale();
    // The release applies the last step itself; a posted one would come after it.
    if (final)
        pending_ = nullptr;
    using canvas::Gesture;
    switch (drag_.gesture) {
    case Gesture::none: return;
    case Gesture::waypoint:
    case Gesture::tangent: {
        bool invertible = false;
        const QTransform toPage = view_.pageTransform().inverted(&invertible);
        // A page transform that cannot be inverted leaves the handle where it is.
        if (invertible)
            changeHandle(toPage.map(position) - toPage.map(drag_.pressPosition), final);
        return;
    }
    case Gesture::pan:
        view_.viewState().setCanvasPanOffset(canvas::pannedOffset(drag_.startPan, translation, view_.size()));
        // A pan that ends as a click on empty canvas clears the selection.
        if (final && canvas::isClick(translation))
            model.selectLayer(std::nullopt, false);
        return;
    case Gesture::move: {
        if (final) {
            model.selectLayer(id, false);
            // A press and release in place only selects: writing the position
            // back would key an animated layer at the playhead.
            if (!drag_.locked && drag_.moved) {
                const QPointF d = canvas::fractionDelta(translation, zoom, page);
                model.setLayerFrame(id, d.x(), d.y(), drag_.basePosition.x(), drag_.basePosition.y());
            }
            setGuides_(std::nullopt, std::nullopt);
            return;
        }
        if (drag_.locked)
            return;
        const QPointF d = canvas::fractionDelta(translation, zoom, page);
        const canvas::Guides guides =
            canvas::centreGuides(drag_.basePosition.x() + d.x(), drag_.basePosition.y() + d.y(),
                                 drag_.storedSize.width(), drag_.storedSize.height());
        setGuides_(guides.x, guides.y);
        const QPointF base = drag_.basePosition;
        // The model is captured by reference, while the id and the deltas are copied, so the edit
        // uses this step's values.
        post([&model, id, d, base] { model.setLayerFrame(id, d.x(), d.y(), base.x(), base.y()); });
        return;
    }
    case Gesture::corner: {
        // Resizing waits for the first movement, so a click on a corner changes nothing. The
        // release applies its size directly instead of posting it.
        if (!drag_.moved)
            return;
        const QRectF next = canvas::resizedFrame(drag_.corner, QRectF(drag_.basePosition, drag_.baseSize),
                                                 canvas::fractionDelta(translation, zoom, page));
        compositor::FrameChange change;
        change.x = next.x();
        change.y = next.y();
        change.width = next.width();
        change.height = next.height();
        if (final)
            model.transformLayer(id, change);
        else
            post([&model, id, change] { model.transformLayer(id, change); });
        return;
    }
    case Gesture::rotate: {
        // The move must reach at least 1 px in Manhattan terms: (0.5, 0.4) sums to 0.9 and is
        // ignored.
        if (final || std::abs(translation.x()) + std::abs(translation.y()) < 1.0)
            return;
        compositor::FrameChange change;
        change.rotation = canvas::draggedRotation(drag_.frameSize, drag_.startRotation, translation, zoom);
        post([&model, id, change] { model.transformLayer(id, change); });
        return;
    }
    case Gesture::warpPoint: {
        if (final || !drag_.moved)
            return;
        // The location in the frame's own coordinates, before its turn and the zoom.
        bool invertible = false;
        const QPointF local = drag_.frameToView.inverted(&invertible).map(position);
        if (!invertible)
            return;
        // A side above 1 turns the location into a fraction of that side, clamped to 0..1. With a
        // 200-unit side, 50 gives 0.25 and -10 gives 0. A side of 1 or less only clamps the
        // location.
        const auto axis = [](double location, double side) {
            return std::clamp(side > 1.0 ? location / side : location, 0.0, 1.0);
        };
        const QPointF point(axis(local.x(), drag_.frameSize.width()), axis(local.y(), drag_.frameSize.height()));
        const qint64 column = drag_.column;
        const qint64 row = drag_.row;
        post([&model, id, column, row, point] {
            // The key names the warp mesh of this layer, so the edits of one drag share that key.
            model.performEdit(u"Edit Warp Mesh"_s, u"warp:"_s + id.toString(QUuid::WithoutBraces).toUpper(), [&] {
                model.editWarpMesh(id,
                                   [&](model::ProjectionWarpMesh& mesh) { mesh.setControlPoint(column, row, point); });
            });
        });
        return;
    }
    }
}

void CanvasDragGesture::changeHandle(QPointF translation, bool final)
{
    auto& model = view_.model();
    const QUuid id = drag_.layerID;
    const QSizeF canvasSize = view_.pageRect().size();
    // A handle's drag begins once the pointer has moved a point.
    const QPointF windowTranslation =
        drag_.moved ? translation * canvas::clampZoom(view_.viewState().canvasZoomScale()) : QPointF();
    const bool dragging = drag_.moved && QLineF(QPointF(), windowTranslation).length() >= 1.0;
    if (drag_.gesture == canvas::Gesture::waypoint) {
        // The keyframe's absolute time is the clip's start plus the handle's offset.
        const double time = drag_.layer.timelineIn + drag_.timeOffset;
        if (final && !dragging) {
            // A click moves the playhead, on locked clips too, once no double click follows.
            const quint64 click = ++pendingClick_;
            const auto wait = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
            // The callback moves the playhead only if its click number is still current when the
            // wait ends. A double-click in between raises the counter and cancels it.
            steps_.schedule(wait, &context_, [this, click, time] {
                if (click == pendingClick_)
                    view_.model().setScrubTime(false, time);
            });
            return;
        }
        if (drag_.locked || !dragging)
            return;
        // The translation is added to where the handle was when the drag
        // began, so the handle stays under the pointer while edits land.
        const QPointF value =
            canvas::draggedWaypointPosition(drag_.layer, drag_.timeOffset, drag_.handlePoint, translation, canvasSize);
        // The two adjustments carry different keys, so alone each turn would
        // record two steps; held in one step under the X key, a drag is one.
        const auto apply = [&model, id, time, value] {
            model.performEdit(u"Adjust Property"_s,
                              u"property:"_s + id.toString(QUuid::WithoutBraces).toUpper() + u":positionX"_s, [&] {
                                  model.adjustProperty(id, model::KeyframeProperty::positionX, time, value.x());
                                  model.adjustProperty(id, model::KeyframeProperty::positionY, time, value.y());
                              });
        };
        applyHandle(apply, translation, final);
        return;
    }
    if (!dragging)
        return;
    const canvas::DraggedTangents tangents =
        canvas::draggedTangents(drag_.layer, drag_.segment, drag_.end, drag_.handlePoint, translation, canvasSize);
    const bool out = drag_.end == canvas::TangentEnd::out;
    // An out tangent belongs to the segment's start keyframes, and an in tangent to its end
    // keyframes.
    const QUuid xID = out ? drag_.segment.startX.id : drag_.segment.endX.id;
    const QUuid yID = out ? drag_.segment.startY.id : drag_.segment.endY.id;
    const auto apply = [&model, id, out, xID, yID, tangents] {
        model.performEdit(u"Edit Layer"_s, u"layer:"_s + id.toString(QUuid::WithoutBraces).toUpper(), [&] {
            model.mutateLayer(id, [&](model::Layer& layer) {
                // A keyframe that has gone since the drag began is skipped.
                for (const auto& [keyframeID, tangent] : {std::pair{xID, tangents.x}, std::pair{yID, tangents.y}}) {
                    const auto found = std::find_if(layer.keyframes.begin(), layer.keyframes.end(),
                                                    [&](const model::Keyframe& k) { return k.id == keyframeID; });
                    if (found != layer.keyframes.end())
                        (out ? found->outTangent : found->inTangent) = tangent;
                }
            });
        });
    };
    applyHandle(apply, translation, final);
}

void CanvasDragGesture::applyHandle(const std::function<void()>& apply, QPointF translation, bool final)
{
    // The release applies at once; a step shows the handle where the
    // pointer is and leaves the edit to the next turn.
    if (final) {
        apply();
        return;
    }
    // A step stores the translation and repaints so the handle follows the pointer, then waits for
    // the posted edit.
    drag_.translation = translation;
    repaint_();
    post(apply);
}

}  // namespace tv::ui
