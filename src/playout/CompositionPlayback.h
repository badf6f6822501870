#pragma once
// What the playout engine needs of composition playback: start a
// composition on program, stop or pause every layer, position a timeline
// and keep its layers in step with the program playhead. Main thread only.

#include <memory>

namespace tv::devices {
class CompositionFrameSource;
}
namespace tv::model {
struct CompositionTimeline;
}

namespace tv::playout {

class CompositionPlayback {
public:
    virtual ~CompositionPlayback() = default;

    // Live playback of `timeline` from its beginning.
    virtual void start(const model::CompositionTimeline& timeline) = 0;
    // Stops and releases every layer player and clears the active timeline.
    virtual void stopAll() = 0;
    // Rate 0 on every layer player of the running composition.
    virtual void pauseAll() = 0;
    // Makes `timeline` current and positions it at `seconds`; keeps it
    // running when `playing`.
    virtual void previewSeek(const model::CompositionTimeline& timeline, bool playing, double seconds) = 0;
    // Re-synchronises every running layer player to `seconds`.
    virtual void syncToTime(const model::CompositionTimeline& timeline, double seconds) = 0;
    // The running composition's frames for the master renderer, which
    // holds the source weakly; none when compositions draw nothing.
    [[nodiscard]] virtual std::shared_ptr<devices::CompositionFrameSource> compositionFrames() { return {}; }
};

}  // namespace tv::playout
