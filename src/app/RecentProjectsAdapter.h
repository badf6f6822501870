#pragma once
// The project files' recent list on the playlist service's stored list
// ("recentProjectsList" in the defaults): newest first, five at most, each
// with a bookmark. Main thread only.

#include "playout/PlaylistService.h"
#include "project/RecentProjectsStore.h"

namespace tv::app {

class RecentProjectsAdapter final : public project::RecentProjectsStore {
public:
    // `defaults` and `errors` (none: the shared one) outlive the adapter.
    explicit RecentProjectsAdapter(platform::UserDefaults& defaults, diagnostics::ErrorManager* errors = nullptr)
        : service_(defaults, errors)
    {
    }

    std::vector<model::RecentProject> loadRecentProjects() override { return service_.loadRecentProjects(); }
    // The service reports a failed write itself and keeps the list in memory.
    model::Result<void> addRecentProject(const QUrl& url) override
    {
        service_.addRecentProject(url);
        return {};
    }

private:
    playout::PlaylistService service_;
};

}  // namespace tv::app
