#pragma once
// Compositor-mode frames from the stage composition's playback controller,
// rendered by a CompositionRenderer at the controller's clock. Any thread;
// the controller is read under its own lock.

#include "devices/CompositionFrameSource.h"

#include <memory>

namespace tv::compositor {
class CompositionPlaybackController;
class CompositionRenderer;
}  // namespace tv::compositor

namespace tv::devices {

class ControllerCompositionSource final : public CompositionFrameSource {
public:
    // `renderer` non-owning, must outlive this; null: CompositionRenderer::shared().
    explicit ControllerCompositionSource(std::shared_ptr<compositor::CompositionPlaybackController> controller,
                                         compositor::CompositionRenderer* renderer = nullptr);

    [[nodiscard]] bool hasActiveTimeline() const override;
    bool renderActiveTimeline(std::int64_t width, std::int64_t height, Completion completion) override;

private:
    std::shared_ptr<compositor::CompositionPlaybackController> controller_;  // never null
    compositor::CompositionRenderer* renderer_;
};

}  // namespace tv::devices
