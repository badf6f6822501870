/*
 * Drives one output sink. A timer tick checks the routing, and when an output is bound to this
 * sink it posts a render to the sink's serial queue. There the newest master frame becomes a
 * texture, and the bound region is rendered from it. A failed render may reuse an earlier slice
 * from the fallback tracker. Key/fill destinations are split, and the slice then goes to the
 * completion and the receiver. A Pass carries one render through these steps. Each asynchronous
 * callback holds the sink weakly and hops back onto the queue, and renderInFlight_ keeps
 * tick-started renders to one at a time.
 */
#include "devices/SliceOutputSink.h"

#include "compositor/RegionOutput.h"
#include "compositor/RegionRenderer.h"
#include "compositor/StageRegionRenderer.h"
#include "devices/KeyFillProcessor.h"
#include "devices/OutputSinkReceiver.h"
#include "devices/RoutingSnapshotSource.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CanvasDisplayConfig.h"
#include "output/OutputRoutingSnapshot.h"
#include "platform/DisplayLink.h"
#include "platform/SerialQueue.h"
#include "platform/SteadyClockTickSource.h"
#include "platform/SteadySeconds.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>

namespace tv::devices {

// One render of the sink, from the routing read to the delivery.
struct SliceOutputSink::Pass {
    // Copied out of the snapshot, so the pass keeps its destination after the snapshot is swapped;
    // the fallback tracker records and looks up slices by it.
    model::CanvasDisplayConfig destination;
    // Set only by render(frame, completion); it receives the delivered slice, or null when the
    // pass ends without one.
    Completion completion;
    bool fromTick = false;  // the tick's render in flight ends with it
};

SliceOutputSink::SliceOutputSink(Identity identity, Dependencies dependencies)
    : id_(QUuid::createUuid()),
      identity_(std::move(identity)),
      deps_(std::move(dependencies)),
      queue_(std::make_unique<platform::SerialQueue>(identity_.queueLabel, platform::SerialQueue::Priority::high,
                                                     identity_.queueThreadName)),
      fallbackTracker_(identity_.trackerName, output::kFallbackFailureThreshold, deps_.errorManager)
{
    // Each missing dependency takes a default. The default gate always refuses, so no frame is
    // sent until a gate is given. The frame source is the master canvas on the shared frame bus,
    // and the clock is the steady clock.
    if (!deps_.gate)
        deps_.gate = [] { return false; };
    if (!deps_.latestFrame)
        deps_.latestFrame = [] { return media::FrameBus::shared().latestFrame(media::ProgramLayerID::masterCanvas()); };
    if (!deps_.makeTexture)
        deps_.makeTexture = [](const std::shared_ptr<media::PixelBuffer>& buffer) {
            return media::FrameBus::shared().makeTexture(buffer);
        };
    if (!deps_.clock)
        deps_.clock = &platform::steadySeconds;
}

SliceOutputSink::~SliceOutputSink()
{
    stop();
    if (queue_->isCurrent()) {
        // Released by a task of its own queue, which cannot wait for
        // itself: the queue ends on the main thread instead (without an
        // application the process is ending and the queue is left).
        platform::SerialQueue* queue = queue_.release();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [queue] { delete queue; }, Qt::QueuedConnection);
        return;
    }
    // The queue runs out its tasks here; they hold the sink weakly and so
    // end with nothing.
    queue_.reset();
}

bool SliceOutputSink::isActive() const
{
    std::lock_guard guard(stateLock_);
    return isActive_;
}

void SliceOutputSink::start()
{
    std::lock_guard guard(stateLock_);
    // A second start does nothing, so a running timer is never replaced.
    if (isActive_)
        return;
    isActive_ = true;
    // An injected tick source takes precedence; otherwise a steady-clock source at kTicksPerSecond
    // is made.
    std::shared_ptr<platform::DisplayLinkTickSource> source = deps_.tickSource;
    if (!source)
        source = std::make_shared<platform::SteadyClockTickSource>(kTicksPerSecond);
    // The link stops (waiting for a running tick) before the sink goes, so
    // its tick may use `this`.
    timer_ = std::make_unique<platform::DisplayLink>(
        identity_.queueLabel + QStringLiteral(".tick"), std::move(source),
        [this](platform::DisplayLink::Clock::time_point) { tick(); }, identity_.tickThreadName);
    timer_->start();
    timer_->setPaused(false);
}

void SliceOutputSink::stop()
{
    std::unique_ptr<platform::DisplayLink> timer;
    {
        std::lock_guard guard(stateLock_);
        if (!isActive_)
            return;
        isActive_ = false;
        // Moved out under the lock: a start racing this stop sees the sink inactive and may make a
        // new timer while this one stops.
        timer = std::move(timer_);
    }
    // Outside the lock: stopping waits for a running tick.
    if (timer)
        timer->stop();
}

void SliceOutputSink::attachRouting(std::weak_ptr<RoutingSnapshotSource> routing)
{
    std::lock_guard guard(routingLock_);
    routing_ = std::move(routing);
}

// The tick's cheap check: the gate, then a live routing source, then a snapshot with an output at
// this sink's bound index. Any missing link means no render.
bool SliceOutputSink::hasBoundOutput() const
{
    if (!deps_.gate())
        return false;
    std::shared_ptr<RoutingSnapshotSource> routing;
    {
        std::lock_guard guard(routingLock_);
        routing = routing_.lock();
    }
    if (!routing)
        return false;
    const std::shared_ptr<const output::OutputRoutingSnapshot> snapshot = routing->routingSnapshot();
    return snapshot && snapshot->boundOutput(identity_.boundIndex(*snapshot)) != nullptr;
}

void SliceOutputSink::tick()
{
    // Nothing to send: the tick ends here, without a hop to the queue (no
    // allocation). The queue checks again, as things may change meanwhile.
    if (!hasBoundOutput())
        return;
    // Only one tick-started render at a time. A tick that arrives while one is in flight is
    // counted in skippedTicks_ and dropped. The flag clears in deliver or finish, or below when
    // there is no frame yet.
    if (renderInFlight_.exchange(true, std::memory_order_acq_rel)) {
        skippedTicks_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    startedRenders_.fetch_add(1, std::memory_order_relaxed);
    // The task holds the sink weakly, so a sink gone before the queue runs it does nothing.
    queue_->async([weak = weak_from_this()] {
        const std::shared_ptr<SliceOutputSink> self = weak.lock();
        if (!self)
            return;
        // Read on the queue rather than at the tick, so the newest frame at render time is used.
        std::optional<media::MasterVideoFrame> frame = self->deps_.latestFrame();
        if (!frame) {
            self->renderInFlight_.store(false, std::memory_order_release);
            return;
        }
        auto pass = std::make_shared<Pass>();
        pass->fromTick = true;
        self->renderOnQueue(*frame, pass);
    });
}

void SliceOutputSink::render(const media::MasterVideoFrame& frame)
{
    render(frame, {});
}

// Direct renders leave fromTick false: they neither wait on nor clear renderInFlight_.
void SliceOutputSink::render(const media::MasterVideoFrame& frame, Completion completion)
{
    auto pass = std::make_shared<Pass>();
    pass->completion = std::move(completion);
    onQueue([weak = weak_from_this(), frame, pass] {
        if (const std::shared_ptr<SliceOutputSink> self = weak.lock())
            self->renderOnQueue(frame, pass);
    });
}

// Runs at once when already on the sink's queue; from any other thread it is posted.
void SliceOutputSink::onQueue(std::function<void()> task)
{
    if (queue_->isCurrent())
        task();
    else
        queue_->async(std::move(task));
}

void SliceOutputSink::renderOnQueue(const media::MasterVideoFrame& frame, const std::shared_ptr<Pass>& pass)
{
    // Checked again here, as the routing may have changed since the tick's check, and direct
    // renders were never checked.
    if (!deps_.gate())
        return finish(pass, nullptr);
    std::shared_ptr<RoutingSnapshotSource> routing;
    {
        std::lock_guard guard(routingLock_);
        routing = routing_.lock();
    }
    if (!routing)
        return finish(pass, nullptr);
    const std::shared_ptr<const output::OutputRoutingSnapshot> snapshot = routing->routingSnapshot();
    if (!snapshot)
        return finish(pass, nullptr);
    // The sink's identity picks the index from the snapshot; when no output is bound there, the
    // pass ends with a null slice.
    const model::CanvasDisplayConfig* destination = snapshot->boundOutput(identity_.boundIndex(*snapshot));
    if (!destination)
        return finish(pass, nullptr);
    pass->destination = *destination;

    // A frame without a texture has one made from its pixel buffer. With neither, the pass goes
    // straight to the fallback, as a failed render.
    std::shared_ptr<media::TextureCacheEntry> canvas = frame.cvTexture();
    if (!canvas && frame.pixelBuffer())
        canvas = deps_.makeTexture(frame.pixelBuffer());
    if (!canvas)
        return afterRegion(pass, std::nullopt);
    // An injected renderer takes precedence over the shared stage renderer.
    compositor::RegionRenderer& renderer =
        deps_.regionRenderer ? *deps_.regionRenderer : compositor::StageRegionRenderer::shared();
    // The completion may come on a GPU completion thread: it only hops back.
    renderer.renderRegion(
        pass->destination, std::move(canvas),
        [weak = weak_from_this(), pass](std::optional<compositor::RegionOutput> output) {
            if (const std::shared_ptr<SliceOutputSink> self = weak.lock())
                self->onQueue([weak, pass, output = std::move(output)]() mutable {
                    if (const std::shared_ptr<SliceOutputSink> sink = weak.lock())
                        sink->afterRegion(pass, std::move(output));
                });
        },
        kLift, kGamma, kExponent, deps_.clock());
}

void SliceOutputSink::afterRegion(const std::shared_ptr<Pass>& pass, std::optional<compositor::RegionOutput> output)
{
    std::shared_ptr<media::PixelBuffer> slice;
    // A rendered slice is recorded as this destination's latest success. On failure the tracker is
    // asked for an earlier slice, and having none, or a null one, ends the pass with no slice.
    if (output && output->pixelBuffer) {
        slice = output->pixelBuffer;
        fallbackTracker_.recordSuccess(pass->destination, slice);
    } else {
        std::optional<std::shared_ptr<media::PixelBuffer>> good = fallbackTracker_.fallbackValue(pass->destination);
        if (!good || !*good)
            return finish(pass, nullptr);  // never rendered: the frame is dropped
        slice = std::move(*good);
    }
    // A signal type that needs no split is delivered at once; otherwise the splitter's result hops
    // back onto the queue before delivery.
    if (!KeyFillProcessor::splitFor(pass->destination.signalType))
        return deliver(pass, std::move(slice));
    KeyFillProcessor& splitter = deps_.splitter ? *deps_.splitter : KeyFillProcessor::shared();
    // Sends the unsplit slice when the split cannot run or fails.
    splitter.process(std::move(slice), pass->destination.signalType,
                     [weak = weak_from_this(), pass](std::shared_ptr<media::PixelBuffer> split) {
                         if (const std::shared_ptr<SliceOutputSink> self = weak.lock())
                             self->onQueue([weak, pass, split = std::move(split)]() mutable {
                                 if (const std::shared_ptr<SliceOutputSink> sink = weak.lock())
                                     sink->deliver(pass, std::move(split));
                             });
                     });
}

void SliceOutputSink::deliver(const std::shared_ptr<Pass>& pass, std::shared_ptr<media::PixelBuffer> slice)
{
    // Called before the move below, which would otherwise leave the completion a null slice; both
    // end up sharing the one buffer.
    if (pass->completion)
        pass->completion(slice);
    // Handed on here, on the sink's queue: the receiver converts and sends
    // it without the main thread.
    if (const std::shared_ptr<OutputSinkReceiver> target = deps_.receiver.lock(); target && target->isAvailable())
        target->takeFrame(std::move(slice));
    // Cleared last, so the next tick starts a render only after this one's delivery.
    if (pass->fromTick)
        renderInFlight_.store(false, std::memory_order_release);
}

// Ends a pass without delivery. Every caller passes a null slice, and a tick-started pass releases
// renderInFlight_ so later ticks can render.
void SliceOutputSink::finish(const std::shared_ptr<Pass>& pass, std::shared_ptr<media::PixelBuffer> slice)
{
    if (pass->completion)
        pass->completion(std::move(slice));
    if (pass->fromTick)
        renderInFlight_.store(false, std::memory_order_release);
}

}  // namespace tv::devices
