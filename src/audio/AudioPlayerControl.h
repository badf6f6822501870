#pragma once
// What the master audio settings change on a media player: its volume and
// mute flag (both reach the player's audio node at once) and pausing it.
// The playout engine's players implement it. Main thread only.

namespace tv::audio {

class AudioPlayerControl {
public:
    virtual ~AudioPlayerControl() = default;

    // Linear gain; also sets the audio node's volume, whatever the mute flag.
    [[nodiscard]] virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;

    [[nodiscard]] virtual bool isMuted() const = 0;
    virtual void setIsMuted(bool muted) = 0;

    // Rate 0; the item stays loaded.
    virtual void pause() = 0;
};

}  // namespace tv::audio
