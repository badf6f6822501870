#pragma once
// CanvasDragGesture: a left-button drag on the stage canvas, from the press
// to the release: a pan of the page (a click there clears the selection),
// a frame moved (with the centre guides), resized by a corner or turned by
// its handle, a warp point bent, and the motion path's waypoints and
// tangent dots shaped. Every change is a model command; steps are posted
// once per event-loop turn and the release applies the last one directly.
// A click on a waypoint jumps the playhead once no double click follows;
// a double click on one switches its bezier easing.
//
// Main thread only.

#include "ui/common/CoalescedRefresh.h"
#include "ui/compositor/canvas/CanvasOverlayGeometry.h"

#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;

namespace tv::platform {
class StepScheduler;
}

namespace tv::ui {

class CompositorCanvasView;

class CanvasDragGesture {
public:
    using SetGuides = std::function<void(std::optional<double> x, std::optional<double> y)>;

    // `context` (the overlay) carries the posted steps and the click's wait,
    // which end with it; `repaint` asks for the handle under the pointer to
    // be drawn anew; `setGuides` shows the centre guides. All outlive the gesture.
    CanvasDragGesture(CompositorCanvasView& view, QObject& context, platform::StepScheduler& steps,
                      std::function<void()> repaint, SetGuides setGuides);

    [[nodiscard]] bool isActive() const { return drag_.gesture != canvas::Gesture::none; }
    // The press at `position` (view points) on `hit` begins a drag.
    void press(const canvas::OverlayHit& hit, QPointF position);
    void move(QPointF position) { change(position, false); }
    // Applies the last step and ends the drag.
    void release(QPointF position);
    // A double click on the waypoint `hit`: it takes the place of the click
    // it began with and switches the waypoint's bezier easing.
    void doubleClickWaypoint(const canvas::OverlayHit& hit);
    // The waypoint or tangent dot under the drag, for drawing it under the pointer.
    [[nodiscard]] canvas::HandleDrag handle() const;

private:
    struct Drag {
        canvas::Gesture gesture = canvas::Gesture::none;
        QUuid layerID;
        canvas::ResizeCorner corner = canvas::ResizeCorner::topLeft;
        qint64 column = 0;
        qint64 row = 0;
        QPointF pressPosition;  // the overlay never moves under a drag
        QSizeF startPan;
        QPointF basePosition;
        QSizeF baseSize;
        QSizeF storedSize;
        double startRotation = 0;
        QSizeF frameSize;  // page points
        QTransform frameToView;
        bool moved = false;
        bool locked = false;
        model::Layer layer;  // the motion path's layer as the drag began
        double timeOffset = 0;
        QPointF handlePoint;  // the handle's page point as the drag began
        QPointF translation;  // page points, for drawing the handle under the pointer
        canvas::BezierSegment segment{};
        canvas::TangentEnd end = canvas::TangentEnd::out;
    };

    void change(QPointF position, bool final);
    void changeHandle(QPointF translation, bool final);
    void applyHandle(const std::function<void()>& apply, QPointF translation, bool final);
    void post(std::function<void()> apply);
    void runPosted();

    CompositorCanvasView& view_;
    QObject& context_;
    platform::StepScheduler& steps_;
    std::function<void()> repaint_;
    SetGuides setGuides_;
    Drag drag_;
    std::function<void()> pending_;  // the newest drag step not yet applied
    CoalescedRefresh postedSoon_{&context_, [this] { runPosted(); }};
    quint64 pendingClick_ = 0;  // a waypoint's single click waits out a double click; bumped to call it off
};

}  // namespace tv::ui
