#pragma once
// The interface state (overlays, test patterns, measured frame rates) as
// the hub holds it: made without a hub, given its weak back reference at
// start-up, its changes forwarded so views and the master renderer follow.
// Main thread only.

#include "playout/Subscription.h"

#include <functional>

namespace tv::playout {

class PlaylistManager;

class UiState {
public:
    virtual ~UiState() = default;

    // The weak back reference; `hub` is not owned.
    virtual void attachHub(PlaylistManager& hub) = 0;
    // Calls `onChange` synchronously after each change of the published
    // state, until the subscription goes.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace tv::playout
