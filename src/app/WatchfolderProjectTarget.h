#pragma once
// The watch-folder manager as the project files see it: a project's folders
// are saved from it and handed back to it on open and restore. Main thread.

#include "project/WatchFolderTarget.h"

namespace tv::watchfolders {
class WatchfolderManager;
}

namespace tv::app {

class WatchfolderProjectTarget final : public project::WatchFolderTarget {
public:
    // Non-owning; the manager must outlive this target.
    explicit WatchfolderProjectTarget(watchfolders::WatchfolderManager& manager) : manager_(manager) {}

    [[nodiscard]] std::vector<model::WatchfolderConfig> watchfolders() override;
    void setWatchfolders(std::vector<model::WatchfolderConfig> configs) override;
    void restartMonitoring() override;

private:
    watchfolders::WatchfolderManager& manager_;
};

}  // namespace tv::app
