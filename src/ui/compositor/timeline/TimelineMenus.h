#pragma once
// The track area's context menus: a clip's (split, duplicate, move to a
// track, its curve lanes, a keyframe at the playhead, lock, delete), a
// marker flag's (jump, rename, delete) with the rename popover, and an open
// curve lane's own. Each action reaches the model by ids as one named step,
// so what it names may go while the menu is open. Main thread only.

#include <QPoint>
#include <QPointF>
#include <QUuid>

class QAbstractScrollArea;
class QMenu;
class QWidget;

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui::timeline {

class TimelineAreaHost;

class TimelineMenus {
public:
    // `area` parents the menus and the popover; `host` is its geometry and lanes.
    TimelineMenus(compositor::StageCompositorViewModel& model, QAbstractScrollArea& area, TimelineAreaHost& host);

    // The menu of what lies at a viewport point, opened at `globalPos`; none elsewhere.
    void openAt(QPointF viewportPoint, QPoint globalPos);
    // The menus as they would open now.
    void fillClipMenu(QMenu& menu, const QUuid& layerID);
    void fillMarkerMenu(QMenu& menu, const QUuid& markerID);
    // Opens the marker's name popover; null when no marker has the id.
    QWidget* renameMarker(const QUuid& markerID);
    // The four "Edit Keyframe" steps of a clip's position and scale at the playhead.
    static void addKeyframesAtPlayhead(compositor::StageCompositorViewModel& model, const QUuid& layerID);

private:
    void showClipMenu(const QUuid& layerID, QPoint globalPos);
    void showMarkerMenu(const QUuid& markerID, QPoint globalPos);

    compositor::StageCompositorViewModel& model_;
    QAbstractScrollArea& area_;
    TimelineAreaHost& host_;
};

}  // namespace tv::ui::timeline
