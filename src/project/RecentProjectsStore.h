#pragma once
// The stored recent-project list. The application fills it from the
// document service's recent lists. Main thread only.

#include "model/RecentProject.h"
#include "model/Result.h"

#include <QUrl>

#include <vector>

namespace tv::project {

class RecentProjectsStore {
public:
    virtual ~RecentProjectsStore() = default;

    [[nodiscard]] virtual std::vector<model::RecentProject> loadRecentProjects() = 0;
    // Puts `url` first in the stored list, with a fresh bookmark.
    [[nodiscard]] virtual model::Result<void> addRecentProject(const QUrl& url) = 0;
};

}  // namespace tv::project
