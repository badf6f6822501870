#pragma once
// The stage compositor's timeline pane: the toolbar row when one is given,
// then the empty state (a drop area that makes the first track) while the
// composition has no tracks, else the track area. Main thread only.

#include "ui/compositor/timeline/TimelineTrackArea.h"

#include <QWidget>

#include <functional>

class QStackedWidget;

namespace tv::ui::timeline {

class CompositorTimelineView final : public QWidget {
    Q_OBJECT

public:
    using ToolbarFactory = std::function<QWidget*(compositor::StageCompositorViewModel* model,
                                                  std::function<void()> onZoomToFit, QWidget* parent)>;

    CompositorTimelineView(TimelineContext context, const ToolbarFactory& toolbar, QWidget* parent = nullptr);

    // Fits the composition into `width` less the header column.
    void zoomToFit(double width);
    [[nodiscard]] TimelineTrackArea* trackArea() const { return area_; }
    [[nodiscard]] QWidget* emptyState() const { return empty_; }

private:
    void showCurrentFace();

    compositor::StageCompositorViewModel* model_;
    CompositorViewState* view_;
    QStackedWidget* faces_ = nullptr;
    QWidget* empty_ = nullptr;
    TimelineTrackArea* area_ = nullptr;
};

}  // namespace tv::ui::timeline
