/*
 * Builds the compositor timeline panel from the panel services and places it in the main window.
 * fillTimelineServices stores a factory that finds the view state for a model, fills a
 * TimelineContext with the optional cue lookup, the errors and the theme, and makes the view.
 * installCompositorTimeline calls that factory once a stage compositor model exists.
 */
#include "ui/compositor/timeline/TimelinePanels.h"

#include "app/SettingsManager.h"
#include "playout/PlaylistManager.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/timeline/CompositorTimelineView.h"
#include "ui/shell/MainWindow.h"

namespace tv::ui {

void fillTimelineServices(PanelServices& services)
{
    // The factory keeps a pointer to `services`, not a copy, so it reads the hub, settings and
    // toolbar as they are when a panel is made, and `services` must outlive every panel.
    const PanelServices* shared = &services;
    services.compositorTimeline = [shared](compositor::StageCompositorViewModel* model, QWidget* parent) -> QWidget* {
        CompositorViewState* view = compositorViewStateOf(*shared, model);
        if (!view)
            return nullptr;
        timeline::TimelineContext context;
        context.model = model;
        context.view = view;
        if (playout::PlaylistManager* hub = shared->hub)
            context.drops.cueByID = [hub](const QUuid& id) { return hub->itemWithID(id); };
        context.drops.errors = shared->errors;
        if (app::SettingsManager* settings = shared->settings)
            context.theme = [settings] { return settings->appTheme(); };
        return new timeline::CompositorTimelineView(std::move(context), shared->timelineToolbar, parent);
    };
}

void installCompositorTimeline(MainWindow& window, const PanelServices& services)
{
    compositor::StageCompositorViewModel* model = services.stageCompositor ? services.stageCompositor() : nullptr;
    if (!model || !services.compositorTimeline)
        return;
    window.setSlot(MainWindow::Slot::compositorTimeline, services.compositorTimeline(model, &window));
}

}  // namespace tv::ui
