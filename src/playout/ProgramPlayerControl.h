#pragma once
// The audio side of one playout player as the audio engine and the playout
// engine drive it. Unlike a bare MediaEnginePlayer, whose volume reaches
// its audio node whatever the mute flag, this keeps the node silent while
// the player is muted: every fade, crossfade and END ALL ramp written
// through it stays inaudible on a muted program. Main thread only.

#include "audio/AudioPlayerControl.h"

#include <memory>

namespace tv::media {
class MediaEnginePlayer;
}

namespace tv::playout {

class ProgramPlayerControl final : public audio::AudioPlayerControl {
public:
    explicit ProgramPlayerControl(std::shared_ptr<media::MediaEnginePlayer> player);

    [[nodiscard]] float volume() const override;
    // The player's gain; its node follows unless the player is muted.
    void setVolume(float volume) override;
    [[nodiscard]] bool isMuted() const override;
    void setIsMuted(bool muted) override;
    void pause() override;

    [[nodiscard]] const std::shared_ptr<media::MediaEnginePlayer>& player() const { return player_; }

private:
    std::shared_ptr<media::MediaEnginePlayer> player_;
};

}  // namespace tv::playout
