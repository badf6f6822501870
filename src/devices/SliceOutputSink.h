#pragma once
// SliceOutputSink: what the frame-sharing and SDI sinks share. A serial
// queue of its own and a 60 Hz display link; each tick takes the newest
// master-canvas frame and, on the queue: reads the sink's gate flag, the
// routing snapshot and the output bound to this sink; cuts that output's
// slice with the region renderer; keeps it as the output's last good slice
// (a failed cut re-sends the last good one, and the 30th failure in a row
// is reported once); splits it into key or fill when the output asks; and
// hands it to the receiver, still on the queue, when the receiver is
// available (the receiver converts and sends it there: no frame's work
// reaches the main thread).
//
// One render is in flight per sink: a tick that finds one still running
// skips (late slices are dropped, never queued), so slices reach the
// receiver in order and pools do not run dry on a slow GPU.
//
// Gate off, no routing, no output bound or an index outside the outputs:
// the tick ends with nothing and counts no failure.
//
// Threads: construction, start, stop and destruction on the owner's (main)
// thread; render and the accessors any thread. The region renderer's and
// the splitter's completions only hop back to the sink's queue, where the
// receiver is called. Every continuation holds the sink weakly, so a render
// still in flight when the sink goes ends with nothing.

#include "devices/OutputSink.h"
#include "media/MasterVideoFrame.h"
#include "output/DestinationFallbackTracker.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace tv::compositor {
class RegionRenderer;
struct RegionOutput;
}  // namespace tv::compositor

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::output {
struct OutputRoutingSnapshot;
}

namespace tv::platform {
class DisplayLink;
class DisplayLinkTickSource;
class SerialQueue;
}  // namespace tv::platform

namespace tv::devices {

class KeyFillProcessor;
class OutputSinkReceiver;
class RoutingSnapshotSource;

class SliceOutputSink : public OutputSink, public std::enable_shared_from_this<SliceOutputSink> {
public:
    // The sink's clock, ticks per second.
    static constexpr double kTicksPerSecond = 60.0;
    // The edge-blend curve's shader values passed to the region renderer.
    static constexpr float kLift = 0.0f;
    static constexpr float kGamma = 1.0f;
    static constexpr float kExponent = 1.0f;

    // The delivered slice, or nullptr when the render produced none.
    using Completion = std::function<void(std::shared_ptr<media::PixelBuffer>)>;

    // What tells one sink from the other.
    struct Identity {
        QString name;           // "Frame Sharing Output Sink"
        QString queueLabel;     // "com.tessaro.syphon.sinkQueue"
        QString trackerName;    // first word of the failure report's title
        // The output bound to this sink in a routing snapshot.
        std::function<std::optional<qint64>(const output::OutputRoutingSnapshot&)> boundIndex;
        // OS names of the queue's and the tick's threads ("shareSink",
        // "shareTick"); empty: the labels' last parts.
        QByteArray queueThreadName;
        QByteArray tickThreadName;
    };

    // Everything the sink reads or calls. Pointers are non-owning and must
    // outlive the sink; null means the process's shared one.
    struct Dependencies {
        // The sink's gate, read at the start of every render.
        std::function<bool()> gate;
        // The newest master-canvas frame; the frame bus's by default.
        std::function<std::optional<media::MasterVideoFrame>()> latestFrame;
        // A texture for a frame that has none; the frame bus's by default.
        std::function<std::shared_ptr<media::TextureCacheEntry>(const std::shared_ptr<media::PixelBuffer>&)>
            makeTexture;
        compositor::RegionRenderer* regionRenderer = nullptr;  // the shared stage-region renderer
        KeyFillProcessor* splitter = nullptr;                  // the shared splitter
        std::weak_ptr<OutputSinkReceiver> receiver;             // called on the sink's queue
        // Paces the clock; a steady 60 Hz source by default. Tests pass a
        // ManualTickSource.
        std::shared_ptr<platform::DisplayLinkTickSource> tickSource;
        diagnostics::ErrorManager* errorManager = nullptr;  // the shared one
        // Host seconds handed to the region renderer; the steady clock.
        std::function<double()> clock;
    };

    ~SliceOutputSink() override;
    SliceOutputSink(const SliceOutputSink&) = delete;
    SliceOutputSink& operator=(const SliceOutputSink&) = delete;

    [[nodiscard]] QUuid id() const override { return id_; }
    [[nodiscard]] QString name() const override { return identity_.name; }
    [[nodiscard]] bool isActive() const override;
    void start() override;
    void stop() override;
    void render(const media::MasterVideoFrame& frame) override;
    // The same; `completion` (on the sink's queue) receives the delivered
    // slice or nullptr. Not counted as the tick's render in flight.
    void render(const media::MasterVideoFrame& frame, Completion completion);

    // Sets the routing the sink reads (held weakly). Any thread.
    void attachRouting(std::weak_ptr<RoutingSnapshotSource> routing);

    [[nodiscard]] platform::SerialQueue& queue() { return *queue_; }
    // Ticks that found a render still in flight, and ticks that started one.
    [[nodiscard]] std::uint64_t skippedTicks() const { return skippedTicks_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t startedRenders() const { return startedRenders_.load(std::memory_order_relaxed); }

protected:
    SliceOutputSink(Identity identity, Dependencies dependencies);

private:
    struct Pass;

    // Display link thread.
    void tick();
    // Gate on, routing attached and an output bound to this sink. Any
    // thread; short locks only, no allocation.
    [[nodiscard]] bool hasBoundOutput() const;
    // Sink's queue, the steps of one render.
    void renderOnQueue(const media::MasterVideoFrame& frame, const std::shared_ptr<Pass>& pass);
    void afterRegion(const std::shared_ptr<Pass>& pass, std::optional<compositor::RegionOutput> output);
    void deliver(const std::shared_ptr<Pass>& pass, std::shared_ptr<media::PixelBuffer> slice);
    void finish(const std::shared_ptr<Pass>& pass, std::shared_ptr<media::PixelBuffer> slice);
    // Runs `task` on the queue: inline when already there.
    void onQueue(std::function<void()> task);

    const QUuid id_;
    const Identity identity_;
    Dependencies deps_;
    std::unique_ptr<platform::SerialQueue> queue_;
    output::DestinationFallbackTracker<std::shared_ptr<media::PixelBuffer>> fallbackTracker_;

    mutable std::mutex stateLock_;
    bool isActive_ = false;                         // guarded by stateLock_
    std::unique_ptr<platform::DisplayLink> timer_;  // guarded by stateLock_

    mutable std::mutex routingLock_;
    std::weak_ptr<RoutingSnapshotSource> routing_;  // guarded by routingLock_

    std::atomic<bool> renderInFlight_{false};
    std::atomic<std::uint64_t> skippedTicks_{0};
    std::atomic<std::uint64_t> startedRenders_{0};
};

}  // namespace tv::devices
