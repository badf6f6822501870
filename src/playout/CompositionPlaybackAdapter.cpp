/*
 * Passes each CompositionPlayback call unchanged to the shared compositor controller. It builds
 * one frame source around that controller the first time one is asked for, then keeps it.
 */
#include "playout/CompositionPlaybackAdapter.h"

#include "compositor/CompositionPlaybackController.h"
#include "devices/ControllerCompositionSource.h"

#include <cassert>
#include <utility>

namespace tv::playout {

CompositionPlaybackAdapter::CompositionPlaybackAdapter(
    std::shared_ptr<compositor::CompositionPlaybackController> controller)
    : controller_(std::move(controller))
{
    // Every forwarding method below dereferences controller_ without a check, so a non-null
    // controller is a precondition.
    assert(controller_);
}

void CompositionPlaybackAdapter::start(const model::CompositionTimeline& timeline)
{
    controller_->start(timeline);
}

void CompositionPlaybackAdapter::stopAll()
{
    controller_->stopAll();
}

void CompositionPlaybackAdapter::pauseAll()
{
    controller_->pauseAll();
}

void CompositionPlaybackAdapter::previewSeek(const model::CompositionTimeline& timeline, bool playing, double seconds)
{
    controller_->previewSeek(timeline, playing, seconds);
}

void CompositionPlaybackAdapter::syncToTime(const model::CompositionTimeline& timeline, double seconds)
{
    controller_->syncToTime(timeline, seconds);
}

std::shared_ptr<devices::CompositionFrameSource> CompositionPlaybackAdapter::compositionFrames()
{
    // Made on the first request and kept in frames_, because the renderer holds the source only
    // weakly and it would otherwise expire. Later calls return the same object.
    if (!frames_)
        frames_ = std::make_shared<devices::ControllerCompositionSource>(controller_);
    return frames_;
}

}  // namespace tv::playout
