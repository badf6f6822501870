#pragma once
// The watch-folder configurations a project carries. Implemented by the
// watch-folder manager. Main thread only.

#include "model/WatchfolderConfig.h"

#include <vector>

namespace tv::project {

class WatchFolderTarget {
public:
    virtual ~WatchFolderTarget() = default;

    [[nodiscard]] virtual std::vector<model::WatchfolderConfig> watchfolders() = 0;
    // Stores the configurations in the user defaults as well.
    virtual void setWatchfolders(std::vector<model::WatchfolderConfig> configs) = 0;
    // Stops all monitoring and starts every enabled folder again when the
    // master switch is on.
    virtual void restartMonitoring() = 0;
};

}  // namespace tv::project
