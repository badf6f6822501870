#pragma once
// The pointer on the timeline's track area: a press on the ruler scrubs or
// jumps to a flag, on a clip selects, moves or trims it, on a lane toggle
// opens its curve lane, on empty lanes starts a marquee; a press on an open
// curve lane is the lane's. While it runs the gesture changes view state
// only (where the clip is drawn, the marquee) and its release ends as one
// named step of the model. Also the hover over trim handles, the tooltips,
// and the wheel and pinch zoom. The area hands it its pointer events.
// Main thread only.

#include "ui/compositor/timeline/TimelineLayout.h"

#include <QPointF>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

class QAbstractScrollArea;
class QEvent;
class QMouseEvent;
class QWheelEvent;

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui::timeline {

class TimelineAreaHost;

class TimelineGesture {
public:
    // `area` is the widget the events reach (its viewport is repainted and
    // takes the cursor); `host` is the same area's geometry and lanes.
    TimelineGesture(compositor::StageCompositorViewModel& model, QAbstractScrollArea& area, TimelineAreaHost& host);
    ~TimelineGesture();
    TimelineGesture(const TimelineGesture&) = delete;
    TimelineGesture& operator=(const TimelineGesture&) = delete;

    // ---- events, in viewport points ----
    // A left-button press.
    void press(const QMouseEvent& event);
    void move(const QMouseEvent& event);
    // False when no gesture took it.
    bool release(const QMouseEvent& event);
    // False when no curve lane took it: then it is a press.
    bool doubleClick(const QMouseEvent& event);
    // The Ctrl wheel zoom; false for a scroll.
    bool wheel(QWheelEvent& event);
    // The pinch zoom and the tooltips; false for other events.
    bool viewportEvent(QEvent& event);

    // ---- what the paint shows ----
    // The clip under the gesture at `pixelsPerSecond`, as the model has it now.
    [[nodiscard]] LiveClip liveClip(double pixelsPerSecond) const;
    // The marquee's corners, content points.
    [[nodiscard]] const std::optional<std::pair<QPointF, QPointF>>& marquee() const { return marquee_; }
    [[nodiscard]] const std::optional<QUuid>& hoveredHandleLayer() const { return hoveredHandleLayer_; }
    [[nodiscard]] bool hoveredHandleIsOut() const { return hoveredHandleIsOut_; }
    // True while the gesture or the hover changes the lanes each step.
    [[nodiscard]] bool changesLanes() const;

    // The curve lane that took the press, until its release.
    [[nodiscard]] ClipCurveLane* laneGesture() const { return laneGesture_; }
    // The lane goes: its gesture was cancelled.
    void forgetLaneGesture() { laneGesture_ = nullptr; }

private:
    struct Active;

    void moveTo(QPointF viewportPoint);
    void end(QPointF viewportPoint);
    void hover(const QMouseEvent& event);
    void postScrub(double time);
    void applyScrub();
    [[nodiscard]] double pps() const;
    [[nodiscard]] QString toolTipAt(QPointF viewportPoint) const;

    compositor::StageCompositorViewModel& model_;
    QAbstractScrollArea& area_;
    TimelineAreaHost& host_;
    std::unique_ptr<Active> active_;
    std::optional<std::pair<QPointF, QPointF>> marquee_;  // content points
    std::optional<double> pendingScrub_;
    bool pendingScrubSnap_ = false;
    std::optional<QUuid> hoveredHandleLayer_;
    bool hoveredHandleIsOut_ = false;
    ClipCurveLane* laneGesture_ = nullptr;  // one of the area's lanes
};

}  // namespace tv::ui::timeline
