/*
 * Each override forwards straight to the referenced watch-folder manager and adds no state or
 * checks of its own.
 */
#include "app/WatchfolderProjectTarget.h"

#include "watchfolders/WatchfolderManager.h"

namespace tv::app {

std::vector<model::WatchfolderConfig> WatchfolderProjectTarget::watchfolders() { return manager_.watchfolders(); }

void WatchfolderProjectTarget::setWatchfolders(std::vector<model::WatchfolderConfig> configs)
{
    manager_.setWatchfolders(std::move(configs));
}

void WatchfolderProjectTarget::restartMonitoring() { manager_.restartMonitoring(); }

}  // namespace tv::app
