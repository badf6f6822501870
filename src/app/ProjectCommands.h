#pragma once
// The menu's project commands: New Project, Open Project... and an Open
// Recent entry. Each asks the hub first whether the show may be replaced
// (refused while a show is active, "Replace Current Project?" when it has
// content), so that a stray Ctrl+N in the middle of a show does not run END
// ALL and empty the list, the undo history and the recovery snapshot
// unasked. Open Project... asks after its panel. Main thread only.

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>

namespace tv::playout {
class PlaylistManager;
}
namespace tv::project {
class ProjectPanels;
}

namespace tv::app {

class ProjectCommands {
public:
    struct Services {
        playout::PlaylistManager* hub = nullptr;     // none: every command does nothing
        project::ProjectPanels* panels = nullptr;    // none: Open Project... does nothing
        std::function<void()> newProject;             // the project files' new project
        std::function<void(const QUrl&, const std::optional<QByteArray>&)> openProject;
    };

    explicit ProjectCommands(Services services) : services_(std::move(services)) {}

    void newProject();
    void openProject();
    void openRecent(const QUrl& url, const std::optional<QByteArray>& bookmark);

private:
    [[nodiscard]] bool mayReplace() const;

    Services services_;
};

}  // namespace tv::app
