#pragma once
// The project files' recent list on the playlist service's stored list
// ("recentProjectsList" in the defaults): newest first, five at most, each
// with a bookmark. Main thread only.

#include "diagnostics/ErrorManager.h"
#include "playout/PlaylistService.h"
#include "project/RecentProjectsStore.h"

namespace tv::app {

class RecentProjectsAdapter final : public project::RecentProjectsStore {
public:
    // `defaults` and `errors` (none: the shared one) outlive the adapter.
    explicit RecentProjectsAdapter(platform::UserDefaults& defaults, diagnostics::ErrorManager* errors = nullptr)
        : service_(defaults), errors_(errors)
    {
    }

    std::vector<model::RecentProject> loadRecentProjects() override { return service_.loadRecentProjects(); }
    // A list that cannot be written is reported here; the open or save
    // goes on with the list as it was.
    model::Result<void> addRecentProject(const QUrl& url) override
    {
        model::Result<void> added = service_.addRecentProject(url);
        if (!added) {
            diagnostics::ErrorManager& errors = errors_ ? *errors_ : diagnostics::ErrorManager::shared();
            errors.report(QStringLiteral("Could not store the recent documents list: ") + added.error(),
                          diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general);
        }
        return added;
    }

private:
    playout::PlaylistService service_;
    diagnostics::ErrorManager* errors_;
};

}  // namespace tv::app
