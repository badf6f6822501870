/*
 * Gates each project command on the hub's replacement check before calling the injected function.
 * A missing hub, panel or function makes the command do nothing.
 */
#include "app/ProjectCommands.h"

#include "playout/PlaylistManager.h"
#include "project/ProjectPanels.h"

#include <QPointer>

namespace tv::app {

bool ProjectCommands::mayReplace() const { return services_.hub && services_.hub->confirmProjectReplacement(); }

void ProjectCommands::newProject()
{
    if (mayReplace() && services_.newProject)
        services_.newProject();
}

void ProjectCommands::openProject()
{
    if (!services_.hub || !services_.panels)
        return;
    // The panel answers later, so the hub is held by QPointer and the callback returns if it is
    // gone. The open function is copied into the callback, which does not capture this object.
    QPointer<playout::PlaylistManager> hub(services_.hub);
    auto open = services_.openProject;
    services_.panels->chooseDocumentToOpen([hub, open](std::optional<QUrl> chosen) {
        // The show may have started while the panel was up.
        if (!hub || !chosen || chosen->isEmpty() || !hub->confirmProjectReplacement())
            return;
        if (open)
            open(*chosen, std::nullopt);
    });
}

void ProjectCommands::openRecent(const QUrl& url, const std::optional<QByteArray>& bookmark)
{
    if (mayReplace() && services_.openProject)
        services_.openProject(url, bookmark);
}

}  // namespace tv::app
