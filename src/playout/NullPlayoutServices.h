#pragma once
// Inert stand-ins for the subsystems playout reaches through interfaces
// whose implementations are not built yet: the renderer keeps no frames and
// never runs a transition, composition playback and the single-output
// renderer do nothing, the routing lists no outputs, the settings cut,
// nothing is saved, synced or edited, no
// timecode arrives, a new cue is numbered 1, and cues are
// selected through the attached hub's own controller. The application hands
// these to the playlist manager until each subsystem fills its interface.
// Main thread, except the renderer's frame entry, which accepts calls from
// any thread.

#include "playout/PlayoutServices.h"

#include <memory>

namespace tv::playout {

class PlaylistManager;

class NullPlayoutServices {
public:
    NullPlayoutServices();
    ~NullPlayoutServices();

    NullPlayoutServices(const NullPlayoutServices&) = delete;
    NullPlayoutServices& operator=(const NullPlayoutServices&) = delete;

    // Every interface filled with a stand-in; the rest left at its default.
    [[nodiscard]] PlayoutServices services() const;
    // The hub whose selection the stand-in cue selection sets; not owned.
    void attach(PlaylistManager* manager);

private:
    struct StandIns;
    std::unique_ptr<StandIns> standIns_;
};

}  // namespace tv::playout
