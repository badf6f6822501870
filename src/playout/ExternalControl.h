#pragma once
// The external-control manager as the hub sees it: the back reference, the
// OSC status feedback, the shutdown of its engines, and the linear (LTC) and
// MIDI (MTC) timecode each reader last decoded with its signal flag. The
// readers publish on the main thread; every call here is main thread only.
//
// Each subscribe call delivers the current value to the handler before it
// returns, then every later assignment (an equal value too: a reader
// republishes each decoded frame). Destroying the returned Subscription
// ends the delivery; the manager must outlive it (the services record's
// rule), and a subscription may be ended from inside its own handler.

#include "model/SMPTETimecode.h"
#include "playout/Subscription.h"

#include <functional>
#include <optional>

namespace tv::playout {

class PlaylistManager;

class ExternalControl {
public:
    using TimecodeHandler = std::function<void(const std::optional<model::SMPTETimecode>&)>;
    using SignalHandler = std::function<void(bool present)>;

    virtual ~ExternalControl() = default;

    // The hub the manager's commands act on and its feedback reads; held
    // weakly (a QPointer), so a hub that goes first leaves it inert.
    virtual void attachHub(PlaylistManager* hub) = 0;
    // Starts the OSC status feedback: it follows the hub's playout and
    // selection state and sends once the state has been quiet for 15 ms.
    virtual void observePlaylistState() = 0;
    // Stops the OSC server, the Art-Net server, the timecode reader and the
    // MIDI engine. Termination.
    virtual void stopAllEngines() = 0;

    // ---- timecode ----
    // The last decoded LTC frame; none before the first.
    [[nodiscard]] virtual std::optional<model::SMPTETimecode> ltcTimecode() = 0;
    // Set by each LTC frame; cleared after 2 s without one.
    [[nodiscard]] virtual bool isLTCSignalPresent() = 0;
    // The last MIDI timecode position; none before the first.
    [[nodiscard]] virtual std::optional<model::SMPTETimecode> mtcTimecode() = 0;
    // Set by each MTC position; cleared after 0.5 s without one.
    [[nodiscard]] virtual bool isMTCSignalPresent() = 0;

    [[nodiscard]] virtual Subscription subscribeLTCTimecode(TimecodeHandler handler) = 0;
    [[nodiscard]] virtual Subscription subscribeLTCSignal(SignalHandler handler) = 0;
    [[nodiscard]] virtual Subscription subscribeMTCTimecode(TimecodeHandler handler) = 0;
    [[nodiscard]] virtual Subscription subscribeMTCSignal(SignalHandler handler) = 0;

    // ---- change signal ----
    // Called after any published state of the manager changed (the hub
    // forwards it to its views). Nothing is delivered on subscription.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> handler) = 0;
};

}  // namespace tv::playout
