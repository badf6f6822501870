#pragma once
// CompositionPlaybackAdapter: the playout engine's composition playback on
// the compositor's CompositionPlaybackController. Every call goes straight
// to the controller, which prepares the timeline's sources itself. Main
// thread only, like the controller's transport.

#include "playout/CompositionPlayback.h"

#include <memory>

namespace tv::compositor {
class CompositionPlaybackController;
}

namespace tv::playout {

class CompositionPlaybackAdapter final : public CompositionPlayback {
public:
    // Shares the controller: the render tick and its layer players keep it
    // too, so it lives as long as the last of them.
    explicit CompositionPlaybackAdapter(std::shared_ptr<compositor::CompositionPlaybackController> controller);

    void start(const model::CompositionTimeline& timeline) override;
    void stopAll() override;
    void pauseAll() override;
    void previewSeek(const model::CompositionTimeline& timeline, bool playing, double seconds) override;
    void syncToTime(const model::CompositionTimeline& timeline, double seconds) override;
    // The controller's frames; made once and kept, as the renderer holds it weakly.
    [[nodiscard]] std::shared_ptr<devices::CompositionFrameSource> compositionFrames() override;

    [[nodiscard]] const std::shared_ptr<compositor::CompositionPlaybackController>& controller() const
    {
        return controller_;
    }

private:
    std::shared_ptr<compositor::CompositionPlaybackController> controller_;  // never null
    std::shared_ptr<devices::CompositionFrameSource> frames_;
};

}  // namespace tv::playout
