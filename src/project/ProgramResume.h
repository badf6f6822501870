#pragma once
// Resuming the program buffers after a file panel. A panel here is not
// modal for the engine: OSC, MIDI and keys keep working while it is open.
// So a buffer that was playing when the panel opened and is stopped when it
// closes is restarted only when the same player is still loaded and no
// transport command reached the engine meanwhile; otherwise the stop was
// the operator's (or a cue's end) and stays. Nothing is resumed while the
// engine is frozen.
//
// Main thread.

#include <cstdint>
#include <optional>

namespace tv::project {

// What the engine tells about its program buffers; implemented by the
// application over the playback engine.
class ProgramTransport {
public:
    enum class Buffer { a, b };

    virtual ~ProgramTransport() = default;
    // An identity of the player loaded in the buffer (stable while it stays
    // loaded); none without a player.
    [[nodiscard]] virtual std::optional<std::uintptr_t> playerIdentity(Buffer buffer) const = 0;
    // The player's rate, read under its state lock; 0 without a player.
    [[nodiscard]] virtual double playerRate(Buffer buffer) const = 0;
    // The playback speed of the cue on the buffer; 1.0 without a cue.
    [[nodiscard]] virtual double cuePlaybackSpeed(Buffer buffer) const = 0;
    // Counts every transport command (GO, stop, pause, END ALL, ...) the
    // engine has received.
    [[nodiscard]] virtual std::uint64_t transportCommandCount() const = 0;
    [[nodiscard]] virtual bool isFrozen() const = 0;
    virtual void setPlayerRate(Buffer buffer, double rate) = 0;
};

// The buffers as they were when a panel opened.
struct ProgramBuffersRecord {
    struct BufferState {
        bool wasPlaying = false;
        double playbackSpeed = 1.0;
        std::optional<std::uintptr_t> player;
    };
    BufferState a;
    BufferState b;
    std::uint64_t transportCommands = 0;
};

[[nodiscard]] ProgramBuffersRecord recordProgramBuffers(const ProgramTransport& transport);

// Buffer A, then B: restarts at the recorded speed a buffer that was
// playing, holds the same player, is stopped now, while no transport
// command came in and the engine is not frozen.
void resumeProgramAfterPanel(ProgramTransport& transport, const ProgramBuffersRecord& record);

}  // namespace tv::project
