#include "playout/ProgramPlayerControl.h"

#include "media/MediaEnginePlayer.h"

#include <utility>

namespace tv::playout {

ProgramPlayerControl::ProgramPlayerControl(std::shared_ptr<media::MediaEnginePlayer> player)
    : player_(std::move(player))
{
}

float ProgramPlayerControl::volume() const { return player_->volume(); }

void ProgramPlayerControl::setVolume(float volume)
{
    player_->setVolume(volume);
    // setVolume writes the node as well; muting again puts it back to 0.
    if (player_->isMuted())
        player_->setMuted(true);
}

bool ProgramPlayerControl::isMuted() const { return player_->isMuted(); }

void ProgramPlayerControl::setIsMuted(bool muted) { player_->setMuted(muted); }

void ProgramPlayerControl::pause() { player_->setRate(0.0F); }

}  // namespace tv::playout
