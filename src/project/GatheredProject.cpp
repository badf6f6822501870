/*
 * Splits a show into a GatheredProject and builds the document's value back from it. of copies
 * each part, the cues once into a shared read-only list; hasSameSettings and settingsOnly look at
 * the settings blocks alone; takeProject copies the cues and timeline, adds missing layer
 * bookmarks to those copies and hands them to a new ProjectData.
 */
#include "project/GatheredProject.h"

#include "project/LayerBookmarks.h"

namespace tv::project {

GatheredProject GatheredProject::of(const model::ProjectData& project)
{
    GatheredProject gathered;
    gathered.version = project.version();
    // The single cue copy made on gathering; later holders share it.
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

namespace {

// Whether the OSC server and the LTC engine are on is read from the engines
// themselves, which start a moment after they are asked to (or fail to):
// their start is no change of the show.
std::optional<model::ExternalControlConfig> chosenControl(std::optional<model::ExternalControlConfig> config)
{
    // A missing block stays missing, so it equals only another missing block.
    if (config) {
        config->oscServerEnabled.reset();
        config->ltcEngineEnabled.reset();
    }
    return config;
}

}  // namespace

bool GatheredProject::hasSameSettings(const GatheredProject& other) const
{
    return canvasDisplays == other.canvasDisplays && watchfolders == other.watchfolders
           && projectSettings == other.projectSettings
           && chosenControl(externalControl) == chosenControl(other.externalControl)
           && outputRouting == other.outputRouting;
}

GatheredProject GatheredProject::settingsOnly() const
{
    // Cues, timeline and state are left empty: items stays null, so cueCount() is 0.
    GatheredProject settings;
    settings.canvasDisplays = canvasDisplays;
    settings.watchfolders = watchfolders;
    settings.projectSettings = projectSettings;
    settings.externalControl = externalControl;
    settings.outputRouting = outputRouting;
    return settings;
}

model::ProjectData GatheredProject::takeProject(ProjectBookmarks* bookmarks)
{
    // A null list reads as no cues.
    CueList cues = items ? *items : CueList{};
    // The share is dropped as soon as the copy exists.
    items.reset();
    // Bookmarks go into this copy; the gathered timeline keeps none of them.
    std::optional<model::CompositionTimeline> compositorTimeline = timeline;
    addMissingLayerBookmarks(bookmarks, cues, compositorTimeline);
    // The settings are copied, not moved, so this value still holds them after the call.
    return model::ProjectData(version, std::move(cues), canvasDisplays, watchfolders, std::move(compositorTimeline),
                              state, projectSettings, externalControl, outputRouting);
}

}  // namespace tv::project
