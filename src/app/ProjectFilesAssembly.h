#pragma once
// The project files as the application puts them together on the playout
// hub: the file manager on the hub's list, its reachability cache and its
// recovery snapshot, the output routing, the platform's bookmarks and
// panels, cue metadata loading and the add panels' adapters. main() and the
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
namespace tv::playout {
class PlaylistManager;
struct PlayoutServices;
}  // namespace tv::playout
namespace tv::project {
class CueMetadataLoader;
class OutputRoutingManagerTarget;
class PlaylistManagerHub;
class ProjectBookmarks;
class ProjectFileManager;
class ProjectPanels;
class ProjectSettingsTarget;
class SessionRecoveryManager;
}  // namespace tv::project

namespace tv::app {

class EngineProgramTransport;
class HubCueAddHost;
class HubCueMetadataHost;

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

    // Made with the hub's project files; null before.
    [[nodiscard]] project::PlaylistManagerHub* projectHub() const { return projectHub_.get(); }
    // The file manager the hub owns; null before the hub made it and after
    // the hub went.
    [[nodiscard]] project::ProjectFileManager* projectFileManager() const;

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
};

}  // namespace tv::app
