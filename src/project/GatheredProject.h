#pragma once
// A show as the main thread gathers it for a save or a recovery snapshot:
// the cue list shared with the hub (no cue copied), the other parts by
// value. The document's value is built from it on the save queue or the
// thread pool, where copying the list and making bookmarks costs the main
// thread nothing. Plain value; the shared list is never changed.

#include "model/ProjectData.h"

#include <memory>
#include <optional>
#include <vector>

namespace tv::project {

class ProjectBookmarks;

struct GatheredProject {
    using CueList = std::vector<model::PlaylistItem>;

    qint64 version = model::ProjectData::kCurrentVersion;
    std::shared_ptr<const CueList> items;  // never null once gathered; null reads as no cues
    std::optional<std::vector<model::CanvasDisplayConfig>> canvasDisplays;
    std::optional<std::vector<model::WatchfolderConfig>> watchfolders;
    std::optional<model::CompositionTimeline> timeline;
    std::optional<model::StageCompositorStateConfig> state;
    std::optional<model::ProjectSettingsConfig> projectSettings;
    std::optional<model::ExternalControlConfig> externalControl;
    std::optional<model::OutputRoutingConfig> outputRouting;

    // The parts of `project`, its cues in a list of their own.
    [[nodiscard]] static GatheredProject of(const model::ProjectData& project);

    [[nodiscard]] std::size_t cueCount() const { return items ? items->size() : 0; }
    // Whether the settings blocks (canvas displays, watch folders, project
    // settings, external control, output routing) are alike, apart from
    // whether the OSC server and the LTC engine run (read from the engines,
    // which start a moment after they are asked to); the cues and the stage
    // compositor's timeline and state are not compared.
    [[nodiscard]] bool hasSameSettings(const GatheredProject& other) const;
    // Those settings blocks alone.
    [[nodiscard]] GatheredProject settingsOnly() const;
    // The document's value with every composition layer's missing bookmark
    // made (none without `bookmarks`). Copies the list, so not on the main
    // thread for a long show, and lets go of the shared one at once: while
    // it is held, each store of the hub copies the whole list.
    [[nodiscard]] model::ProjectData takeProject(ProjectBookmarks* bookmarks);
};

}  // namespace tv::project
