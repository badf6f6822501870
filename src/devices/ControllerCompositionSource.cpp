#include "devices/ControllerCompositionSource.h"

#include "compositor/CompositionPlaybackController.h"
#include "compositor/CompositionRenderer.h"
#include "media/PixelBuffer.h"

#include <utility>

namespace tv::devices {

ControllerCompositionSource::ControllerCompositionSource(
    std::shared_ptr<compositor::CompositionPlaybackController> controller, compositor::CompositionRenderer* renderer)
    : controller_(std::move(controller)),
      renderer_(renderer != nullptr ? renderer : &compositor::CompositionRenderer::shared())
{
}

bool ControllerCompositionSource::hasActiveTimeline() const { return controller_->clockReading().timeline != nullptr; }

bool ControllerCompositionSource::renderActiveTimeline(std::int64_t width, std::int64_t height, Completion completion)
{
    const compositor::CompositionPlaybackController::ClockReading reading = controller_->clockReading();
    if (!reading.timeline)
        return false;
    compositor::CompositionRenderer::LayerPictures pictures;
    for (const auto& [layerId, picture] : controller_->latestFrames())
        pictures.insert(layerId, picture);
    // The timeline is shared with the controller and immutable; holding it
    // keeps it alive while the render runs.
    renderer_->render(*reading.timeline, width, height, pictures, reading.time,
                      [timeline = reading.timeline, completion = std::move(completion)](
                          std::shared_ptr<media::PixelBuffer> frame) { completion(std::move(frame)); });
    return true;
}

}  // namespace tv::devices
