#pragma once
// What the track area's helpers (the pointer's gestures, the menus) read of
// the area and ask of it, beside the widget itself. The area implements it.
// Main thread only.

#include "ui/compositor/timeline/TimelineLayout.h"

#include <QPointF>
#include <QUuid>

#include <optional>
#include <vector>

namespace tv::ui::timeline {

class TimelineAreaHost {
public:
    // The geometry as it is now: the scroll, the zoom and the clip under a gesture.
    [[nodiscard]] virtual const TimelineLayout& currentLayout() const = 0;
    // Lays out what the model's changes since the last layout touched, now
    // rather than on the next turn.
    virtual void layOutChanges() = 0;
    // The curve lanes open under a clip, top to bottom.
    [[nodiscard]] virtual std::vector<OpenCurveLane> curveLanes(const QUuid& layerID) const = 0;
    // The open curve lane under a viewport point.
    [[nodiscard]] virtual std::optional<OpenCurveLane> curveLaneAt(QPointF viewportPoint) const = 0;

protected:
    TimelineAreaHost() = default;
    ~TimelineAreaHost() = default;
    TimelineAreaHost(const TimelineAreaHost&) = default;
    TimelineAreaHost& operator=(const TimelineAreaHost&) = default;
};

}  // namespace tv::ui::timeline
