#include "project/GatheredProject.h"

#include "project/LayerBookmarks.h"

namespace tv::project {

GatheredProject GatheredProject::of(const model::ProjectData& project)
{
    GatheredProject gathered;
    gathered.version = project.version();
    gathered.items = std::make_shared<const CueList>(project.items());
    gathered.canvasDisplays = project.canvasDisplays();
    gathered.watchfolders = project.watchfolders();
    gathered.timeline = project.stageCompositorTimeline();
    gathered.state = project.stageCompositorState();
    gathered.projectSettings = project.projectSettings();
    gathered.externalControl = project.externalControlSettings();
    gathered.outputRouting = project.outputRoutingSettings();
    return gathered;
}

model::ProjectData GatheredProject::takeProject(ProjectBookmarks* bookmarks)
{
    CueList cues = items ? *items : CueList{};
    items.reset();
    std::optional<model::CompositionTimeline> compositorTimeline = timeline;
    addMissingLayerBookmarks(bookmarks, cues, compositorTimeline);
    return model::ProjectData(version, std::move(cues), canvasDisplays, watchfolders, std::move(compositorTimeline),
                              state, projectSettings, externalControl, outputRouting);
}

}  // namespace tv::project
