#pragma once
// What the master audio settings need of the playlist manager and its
// playout engine: the preview and program players, the cues on air in
// program buffers A and B, the program buffers' equaliser processors and the
// playout state that decides the preview mute. The playout folder implements
// it; AudioEngine holds it weakly and does nothing once it has gone.
// Main thread only. Pointers returned are non-owning and valid only until
// control returns to the event loop: callers look them up afresh each time.

#include <optional>

namespace tv::audio {

class AudioEQProcessor;
class AudioPlayerControl;

enum class ProgramBuffer { a, b };

// The audio fields of a cue on air.
struct OnAirCueAudio {
    double volume = 100.0;  // percent
    bool isMuted = false;

    friend bool operator==(const OnAirCueAudio&, const OnAirCueAudio&) = default;
};

class ProgramAudioHost {
public:
    virtual ~ProgramAudioHost() = default;

    [[nodiscard]] virtual AudioPlayerControl* previewPlayer() = 0;
    [[nodiscard]] virtual AudioPlayerControl* programPlayer(ProgramBuffer buffer) = 0;
    // The cue on air in `buffer`; none when the buffer holds no cue.
    [[nodiscard]] virtual std::optional<OnAirCueAudio> programCue(ProgramBuffer buffer) = 0;
    [[nodiscard]] virtual AudioEQProcessor* programEQProcessor(ProgramBuffer buffer) = 0;

    // The buffer on air.
    [[nodiscard]] virtual ProgramBuffer activeBuffer() = 0;
    // False while frozen, blacked out or faded to black or with no cue on
    // air; true for an image, wait or composition cue on air; otherwise
    // whether the on-air player runs.
    [[nodiscard]] virtual bool isProgramPlaying() = 0;
    // The operator's preview-mute switch.
    [[nodiscard]] virtual bool isPreviewMuted() = 0;
};

}  // namespace tv::audio
