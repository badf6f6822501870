/*
 * Answers the resume's questions about program buffers A and B by asking the hub's playback engine
 * on each call, holding no state besides the hub reference.
 */
#include "app/EngineProgramTransport.h"

#include "media/MediaEnginePlayer.h"
#include "model/ActiveBuffer.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"

namespace tv::app {

namespace {

model::ActiveBuffer engineBuffer(project::ProgramTransport::Buffer buffer)
{
    // Any buffer other than a maps to engine buffer b.
    return buffer == project::ProgramTransport::Buffer::a ? model::ActiveBuffer::a : model::ActiveBuffer::b;
}

}  // namespace

std::optional<std::uintptr_t> EngineProgramTransport::playerIdentity(Buffer buffer) const
{
    const auto& player = hub_.playbackEngine().programMediaPlayer(engineBuffer(buffer));
    if (!player)
        return std::nullopt;
    // The identity is the player's address as an integer; a buffer with no player loaded has no
    // identity.
    return reinterpret_cast<std::uintptr_t>(player.get());
}

double EngineProgramTransport::playerRate(Buffer buffer) const
{
    const auto& player = hub_.playbackEngine().programMediaPlayer(engineBuffer(buffer));
    // A buffer with no player reports rate 0, as if stopped.
    return player ? double(player->rate()) : 0.0;
}

double EngineProgramTransport::cuePlaybackSpeed(Buffer buffer) const
{
    const auto& cue = hub_.playbackEngine().currentProgramItem(engineBuffer(buffer));
    // A buffer with no current cue reports the normal speed 1.0.
    return cue ? cue->playbackSpeed : 1.0;
}

std::uint64_t EngineProgramTransport::transportCommandCount() const
{
    return hub_.playbackEngine().transportCommandCount();
}

bool EngineProgramTransport::isFrozen() const { return hub_.playbackEngine().isFrozen(); }

void EngineProgramTransport::setPlayerRate(Buffer buffer, double rate)
{
    // With no player loaded, the rate change is dropped.
    if (const auto& player = hub_.playbackEngine().programMediaPlayer(engineBuffer(buffer)))
        player->setRate(float(rate));
}

}  // namespace tv::app
