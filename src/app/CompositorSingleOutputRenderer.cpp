/*
 * Forwards each single-output render, with its source, plan, target and completion, to the owned
 * image-graph renderer, so the hub's renderer interface runs on the compositor's.
 */
#include "app/CompositorSingleOutputRenderer.h"

#include "compositor/ImageGraphSingleOutputRenderer.h"

#include <cassert>
#include <utility>

namespace tv::app {

CompositorSingleOutputRenderer::CompositorSingleOutputRenderer(
    std::unique_ptr<compositor::ImageGraphSingleOutputRenderer> renderer)
    : renderer_(std::move(renderer))
{
    // A null renderer would make every later render() dereference null; the assert catches it at
    // construction in debug builds.
    assert(renderer_);
}

CompositorSingleOutputRenderer::~CompositorSingleOutputRenderer() = default;

void CompositorSingleOutputRenderer::render(std::shared_ptr<media::PixelBuffer> source,
                                            const compositor::SingleOutputPlan& plan,
                                            std::shared_ptr<media::PixelBuffer> target, Completion completion)
{
    renderer_->render(std::move(source), plan, std::move(target), std::move(completion));
}

}  // namespace tv::app
