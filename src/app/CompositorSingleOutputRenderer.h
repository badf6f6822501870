#pragma once
// The hub's single-output renderer on the compositor's image-graph renderer
// (compositor::ImageGraphSingleOutputRenderer), which it owns. Threads: as
// that renderer's: render() from any thread, several at once.

#include "playout/SingleOutputRenderer.h"

#include <memory>

namespace tv::compositor {
class ImageGraphSingleOutputRenderer;
}

namespace tv::app {

class CompositorSingleOutputRenderer final : public playout::SingleOutputRenderer {
public:
    explicit CompositorSingleOutputRenderer(std::unique_ptr<compositor::ImageGraphSingleOutputRenderer> renderer);
    ~CompositorSingleOutputRenderer() override;

    CompositorSingleOutputRenderer(const CompositorSingleOutputRenderer&) = delete;
    CompositorSingleOutputRenderer& operator=(const CompositorSingleOutputRenderer&) = delete;

    void render(std::shared_ptr<media::PixelBuffer> source, const compositor::SingleOutputPlan& plan,
                std::shared_ptr<media::PixelBuffer> target, Completion completion) override;

private:
    std::unique_ptr<compositor::ImageGraphSingleOutputRenderer> renderer_;  // never null
};

}  // namespace tv::app
