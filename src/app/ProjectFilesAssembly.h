#pragma once
// The project files as the application puts them together on the playout
// hub: the file manager on the hub's list, its reachability cache and its
// recovery snapshot, the output routing, the platform's bookmarks and
// panels, cue metadata loading, the add panels' adapters and the watch
// folders that add cues beside them. main() and the
// application tests install the same assembly, so what a test drives is
// what the operator runs. Main thread only.

#include <QPointer>

#include <functional>
#include <memory>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::output {
class OutputRoutingManager;
}
namespace tv::platform {
class VolumeMonitor;
}
namespace tv::watchfolders {
class WatchfolderManager;
}
namespace tv::playout {
class PlaylistManager;
struct PlayoutServices;
}  // namespace tv::playout
namespace tv::project {
class CueAddHost;
class CueMetadataLoader;
class ExternalControlTarget;
class OutputRoutingManagerTarget;
class PlaylistManagerHub;
class ProjectBookmarks;
class ProjectFileManager;
class ProjectPanels;
class ProjectSettingsTarget;
class SessionRecoveryManager;
class StageSyncTarget;
class StageCompositorTarget;
}  // namespace tv::project

namespace tv::app {

class EngineProgramTransport;
class HubCueAddHost;
class HubCueMetadataHost;
class RecentProjectsAdapter;
class WatchfolderProjectTarget;

class ProjectFilesAssembly {
public:
    // Non-owning; each must outlive the hub the assembly is installed on.
    struct Neighbours {
        // Asked when the hub makes its project files; none: no routing block.
        std::function<output::OutputRoutingManager*()> routing;
        project::ProjectPanels* panels = nullptr;
        project::ProjectBookmarks* bookmarks = nullptr;
        // Asked when the hub makes its project files; none: no snapshots.
        std::function<project::SessionRecoveryManager*()> recoveryManager;
        diagnostics::ErrorManager* errorManager = nullptr;  // none: the shared one
        project::StageSyncTarget* stageSync = nullptr;      // none: no stage-sync settings in projects
        // Asked when the hub makes its project files; none: no external-control
        // block is written or applied.
        std::function<project::ExternalControlTarget*()> externalControl;
        // Asked when the hub makes its project files; none: no compositor
        // block is written or applied.
        std::function<project::StageCompositorTarget*()> compositor;
        // Volumes coming and going bring unreachable watch folders back;
        // none: only their 5-second rescans do.
        platform::VolumeMonitor* volumes = nullptr;
        // Asked when the hub makes its project files; none: no settings
        // block, the initial cue defaults and no auto-save.
        std::function<project::ProjectSettingsTarget*()> settings;
    };

    explicit ProjectFilesAssembly(Neighbours neighbours);
    ~ProjectFilesAssembly();

    ProjectFilesAssembly(const ProjectFilesAssembly&) = delete;
    ProjectFilesAssembly& operator=(const ProjectFilesAssembly&) = delete;

    // Sets the hub's factories of the reachability cache and the project
    // files; the assembly must outlive the hub made with `services`.
    void install(playout::PlayoutServices& services);

    // Made by the hub at its start; null before.
    [[nodiscard]] watchfolders::WatchfolderManager* watchfolders() const { return watchfolders_; }
    // Made with the hub's project files; null before.
    [[nodiscard]] project::PlaylistManagerHub* projectHub() const { return projectHub_.get(); }
    // The file manager the hub owns; null before the hub made it and after
    // the hub went.
    [[nodiscard]] project::ProjectFileManager* projectFileManager() const;
    // Where added cues go (the controls panel's wait, group and composition
    // cues); null before the hub made its project files, or without bookmarks.
    [[nodiscard]] project::CueAddHost* cueAdds() const;

private:
    std::unique_ptr<project::ProjectFileManager> makeProjectFiles(playout::PlaylistManager& hub);

    Neighbours neighbours_;
    QPointer<project::ProjectFileManager> projectFiles_;  // owned by the hub
    std::unique_ptr<project::PlaylistManagerHub> projectHub_;
    std::unique_ptr<project::OutputRoutingManagerTarget> routing_;
    std::unique_ptr<HubCueMetadataHost> metadataHost_;
    std::unique_ptr<project::CueMetadataLoader> metadata_;
    std::unique_ptr<HubCueAddHost> cueAdds_;
    std::unique_ptr<EngineProgramTransport> transport_;
    std::unique_ptr<RecentProjectsAdapter> recentProjects_;
    watchfolders::WatchfolderManager* watchfolders_ = nullptr;  // owned by the hub
    std::unique_ptr<WatchfolderProjectTarget> watchfolderTarget_;
};

}  // namespace tv::app
