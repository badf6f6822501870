#pragma once
// The watch-folder manager as the hub holds it: made without a hub, given
// its weak back reference at start-up, its changes forwarded, and every
// folder's event stream and poll stopped at quit. Main thread only.

#include "playout/Subscription.h"

#include <functional>

namespace tv::playout {

class PlaylistManager;

class WatchFolders {
public:
    virtual ~WatchFolders() = default;

    // The weak back reference; `hub` is not owned.
    virtual void attachHub(PlaylistManager& hub) = 0;
    // Stops and releases every watched folder's stream and polling timer.
    virtual void stopAllMonitoring() = 0;
    // Calls `onChange` synchronously after each change of the published
    // state, until the subscription goes.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange) = 0;

    // What the controls panel shows: the master switch, how many folders
    // are on, whether a scan runs; and its "scan now". Inert by default.
    [[nodiscard]] virtual bool isMasterEnabled() const { return false; }
    [[nodiscard]] virtual int enabledFolderCount() const { return 0; }
    [[nodiscard]] virtual bool isScanning() const { return false; }
    virtual void scanAllNow() {}
};

}  // namespace tv::playout
