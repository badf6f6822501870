#include "playout/IndependentRoutingState.h"

#include "compositor/SingleOutputGeometry.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/ProgramLayerID.h"
#include "playout/SingleOutputRenderer.h"

#include <utility>

namespace tv::playout {

IndependentRoutingState::IndependentRoutingState(std::shared_ptr<SingleOutputRenderer> renderer,
                                                 media::FrameBus* frameBus)
    : renderer_(std::move(renderer)), frameBus_(frameBus)
{
}

void IndependentRoutingState::close()
{
    const std::lock_guard guard(renderLock_);
    closed_ = true;
    for (auto& [index, render] : renders_)
        render.waiting.reset();
}

void IndependentRoutingState::store(qint64 outputIndex, const compositor::IndependentOutputSnapshot& snapshot)
{
    const std::lock_guard guard(lock_);
    snapshots_[outputIndex] = snapshot;
}

std::optional<compositor::IndependentOutputSnapshot> IndependentRoutingState::snapshot(qint64 outputIndex) const
{
    const std::lock_guard guard(lock_);
    const auto it = snapshots_.find(outputIndex);
    if (it == snapshots_.end())
        return std::nullopt;
    return it->second;
}

void IndependentRoutingState::renderFrame(std::shared_ptr<media::PixelBuffer> source, qint64 outputIndex,
                                          double hostTime)
{
    if (!source || !renderer_)
        return;
    {
        const std::lock_guard guard(renderLock_);
        if (closed_)
            return;
        OutputRender& render = renders_[outputIndex];
        if (render.inFlight) {
            render.waiting = Pending{std::move(source), hostTime};
            return;
        }
        render.inFlight = true;
    }
    startRender(Pending{std::move(source), hostTime}, outputIndex);
}

void IndependentRoutingState::startRender(Pending frame, qint64 outputIndex)
{
    const auto snap = snapshot(outputIndex);
    const auto plan =
        snap ? compositor::singleOutputPlan(*snap, frame.source->width(), frame.source->height()) : std::nullopt;
    std::shared_ptr<media::PixelBuffer> target;
    if (plan)
        target = outputBuffer(plan->width, plan->height, frame.source->format() == media::PixelFormat::rgba16f);
    if (!target) {
        renderFinished(outputIndex);
        return;
    }
    std::weak_ptr<IndependentRoutingState> weakSelf = weak_from_this();
    renderer_->render(std::move(frame.source), *plan, target,
                      [weakSelf, target, outputIndex, time = frame.hostTime](bool ok) {
                          const auto self = weakSelf.lock();
                          if (!self)
                              return;
                          if (ok && self->frameBus_)
                              self->frameBus_->publish(media::ProgramLayerID::independent(outputIndex), target, time);
                          self->renderFinished(outputIndex);
                      });
}

void IndependentRoutingState::renderFinished(qint64 outputIndex)
{
    std::optional<Pending> next;
    {
        const std::lock_guard guard(renderLock_);
        OutputRender& render = renders_[outputIndex];
        if (closed_)
            render.waiting.reset();
        next = std::exchange(render.waiting, std::nullopt);
        render.inFlight = next.has_value();
    }
    if (next)
        startRender(std::move(*next), outputIndex);
}

std::shared_ptr<media::PixelBuffer> IndependentRoutingState::outputBuffer(int width, int height, bool halfFloat)
{
    std::shared_ptr<media::PixelBufferPool> pool;
    {
        const std::lock_guard guard(poolLock_);
        auto& entry = pools_[{width, height, halfFloat}];
        if (!entry)
            entry = media::PixelBufferPool::create(width, height,
                                                   halfFloat ? media::PixelFormat::rgba16f : media::PixelFormat::bgra8);
        pool = entry;
    }
    return pool ? pool->acquire() : nullptr;
}

}  // namespace tv::playout
