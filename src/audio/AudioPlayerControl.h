#pragma once
// What the master audio settings change on a media player: its volume and
// mute flag and pausing it. The playout engine's players implement it.
// Main thread only.

namespace tv::audio {

class AudioPlayerControl {
public:
    virtual ~AudioPlayerControl() = default;

    // Linear gain. It reaches the audio node at once unless the player is
    // muted: a muted player's node stays at 0 through every ramp, and
    // unmuting brings the node to the latest volume.
    [[nodiscard]] virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;

    [[nodiscard]] virtual bool isMuted() const = 0;
    virtual void setIsMuted(bool muted) = 0;

    // Rate 0; the item stays loaded.
    virtual void pause() = 0;
};

}  // namespace tv::audio
