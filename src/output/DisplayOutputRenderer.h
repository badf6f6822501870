#pragma once
// DisplayOutputRenderer: what one display output shows on each refresh of
// its screen, apart from the surface it shows it on. On each tick it posts
// a render job to its own serial queue ("com.tessaro.display.renderQueue",
// one queue per display); at most one render is in progress, and ticks
// that arrive meanwhile are dropped, never queued up as draws. At most one
// tick waits on the queue: one that comes while another still waits is
// dropped before the queue (and counted), so that a queue slower than the
// screen's refresh (draws on the software rasteriser of a loaded machine)
// does not pile up a tick a refresh.
//
// The job picks the frame: without an output index the whole master
// canvas; with one, the output's region of the master canvas, or while a
// cue plays on that output alone (and no blackout), its independent frame
// cut by the output's configuration. A surface that can draw the region
// itself exactly as the region renderer would (DisplaySurface::drawsRegion)
// draws it straight from the canvas's shared texture, after an upload on the
// frame bus's GPU when the texture is behind its buffer; a success there
// ends the run of failures and drops the kept region (the screen shows a
// newer picture). Otherwise region renders answer on the region renderer's
// GPU thread and are drawn back on this queue. A failed region
// render shows the output's last good region again (the fallback tracker
// keeps whole RegionOutputs, so that buffer stays out of its pool), and the
// 30th failure in a row is reported once. Output 0 measures the frame rate
// it presents and publishes it about once a second.
//
// Threads: setters and publishRefreshRate on the main thread; scheduleRender
// from any thread (the display link's); everything else runs on the queue.
// The surface's present() is called only on the queue.

#include "compositor/RegionOutput.h"
#include "output/DestinationFallbackTracker.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tv::compositor {
class RegionRenderer;
}

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::media {
class FrameBus;
class MasterVideoFrame;
class TextureCacheEntry;
}  // namespace tv::media

namespace tv::platform {
class SerialQueue;
}

namespace tv::output {

class DisplayOutputContext;
class DisplaySurface;

class DisplayOutputRenderer {
public:
    static constexpr char kQueueLabel[] = "com.tessaro.display.renderQueue";
    static constexpr char kQueueThreadName[] = "outputRender";  // the queue's OS thread name
    static constexpr char kTrackerSinkName[] = "Display";
    static constexpr double kFpsWindow = 1.0;  // seconds of presented frames per measurement

    struct Options {
        media::FrameBus* frameBus = nullptr;                  // non-owning; null: the shared bus
        compositor::RegionRenderer* regionRenderer = nullptr;  // non-owning; null: the shared renderer
        DisplaySurface* surface = nullptr;                    // non-owning; must outlive the renderer
        std::function<double()> now;                          // media clock, seconds; null: steady clock
        diagnostics::ErrorManager* errorManager = nullptr;    // non-owning; null: the shared manager
    };

    // What the render jobs did so far, for measurements. A tick either
    // reaches the queue or is coalesced with the one waiting there; each
    // tick that reaches the queue either starts a render or is dropped; each
    // render ends with a presented frame or without one (nothing to draw, no
    // picture and no last good one, or the surface drew nothing).
    struct Counters {
        qint64 ticksCoalesced = 0;
        qint64 ticks = 0;
        qint64 ticksDropped = 0;
        qint64 rendersPresented = 0;
        qint64 rendersUnpresented = 0;
    };

    // The frame a job draws, and the output configuration that cuts it
    // (none: drawn whole).
    struct FrameChoice {
        std::shared_ptr<media::PixelBuffer> picture;
        std::shared_ptr<media::TextureCacheEntry> texture;
        std::optional<model::CanvasDisplayConfig> display;
    };

    explicit DisplayOutputRenderer(Options options);
    // Waits for the job in progress; a region answer that comes later is
    // dropped.
    ~DisplayOutputRenderer();
    DisplayOutputRenderer(const DisplayOutputRenderer&) = delete;
    DisplayOutputRenderer& operator=(const DisplayOutputRenderer&) = delete;

    // ---- main thread ----
    void setScreenIndex(std::optional<qint64> index);
    [[nodiscard]] std::optional<qint64> screenIndex() const;
    void setContext(std::weak_ptr<DisplayOutputContext> context);
    // Reports the screen's refresh rate to the context (every display,
    // whenever it moves onto a screen).
    void publishRefreshRate(int hertz);

    // ---- any thread ----
    // Posts one render job (see above).
    void scheduleRender();
    // A region render is in progress.
    [[nodiscard]] bool isRenderScheduled() const;
    // The display's queue, for the surface's GL work.
    [[nodiscard]] platform::SerialQueue& queue() { return *queue_; }
    // Returns once every job queued so far has run.
    void drain();
    [[nodiscard]] Counters counters() const;

    // The frame and configuration for output `index` (none: the whole
    // canvas): pure choice, any thread.
    [[nodiscard]] static std::optional<FrameChoice> chooseFrame(std::optional<qint64> index,
                                                                const DisplayOutputContext* context,
                                                                const media::FrameBus& bus);

private:
    struct Shared;

    // On the queue: chooses and draws the frame; the render counts as done
    // at once, or once its region answer has been drawn.
    void renderCurrentFrame();

    std::shared_ptr<Shared> shared_;  // also held by region completions
    std::unique_ptr<platform::SerialQueue> queue_;
};

}  // namespace tv::output
