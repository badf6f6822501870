#pragma once
// The program buffers as the add panels' resume sees them: the playout
// engine's players A and B, the speeds of their cues, the freeze and the
// engine's transport command count. That count also rises at a cue's end,
// so a cue held on its last frame while a panel was open stays stopped.
// Main thread only.

#include "project/ProgramResume.h"

namespace tv::playout {
class PlaylistManager;
}

namespace tv::app {

class EngineProgramTransport final : public project::ProgramTransport {
public:
    // Non-owning; the hub must outlive this.
    explicit EngineProgramTransport(playout::PlaylistManager& hub) : hub_(hub) {}

    // The player object's address: stable while it stays loaded. A player
    // made later at the same address comes with a load, which the command
    // count sees.
    [[nodiscard]] std::optional<std::uintptr_t> playerIdentity(Buffer buffer) const override;
    [[nodiscard]] double playerRate(Buffer buffer) const override;
    [[nodiscard]] double cuePlaybackSpeed(Buffer buffer) const override;
    [[nodiscard]] std::uint64_t transportCommandCount() const override;
    [[nodiscard]] bool isFrozen() const override;
    void setPlayerRate(Buffer buffer, double rate) override;

private:
    playout::PlaylistManager& hub_;
};

}  // namespace tv::app
