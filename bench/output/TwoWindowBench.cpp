// Two output windows, one full screen on each screen of a two-screen X
// display (run under scripts/with-two-screens.sh inside
// scripts/test-env.sh), each drawing its half of a 2 x 1 video wall (the
// left half on the 1920x1080 screen, the right half, keystoned, on the
// 1280x720 one; edge blends on the inner edges) from a 1920x1080 master
// canvas published at 60 Hz, at its screen's refresh, for
// TV_TWO_WINDOW_SECONDS of real time (default 60).
//
//   TwoWindows/1080p60: both windows as they are.
//   TwoWindows/1080p60/delayInWindow1: window 1's region render waits
//   50 ms on its render queue before cutting; window 0 must not lose a
//   frame for it.
//
// Counters per window w (after warm-up): w<w>Ticks (refresh ticks that
// reached the render queue), w<w>Expected (run time x refresh rate),
// w<w>TicksDropped (a render still in progress), w<w>TicksLost (expected
// ticks that never arrived), w<w>Unpresented (renders that drew nothing),
// w<w>Missed (the three together; goal 0) and w<w>FramesPerSecond.
// llvmpipe is a software rasteriser: real GPUs are far faster.

#include "compositor/RegionRenderer.h"
#include "compositor/StageRegionRenderer.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CanvasDisplayConfig.h"
#include "output/DisplayOutputContext.h"
#include "output/DisplayOutputWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::output::DisplayOutputRenderer;
using tv::output::DisplayOutputWindow;

namespace {

constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;
constexpr int kWindows = 2;
constexpr int kCanvasBuffers = 3;
constexpr auto kPublishInterval = std::chrono::microseconds(16667);  // 60 Hz
constexpr auto kInjectedDelay = std::chrono::milliseconds(50);
constexpr qint64 kBlendOverlap = 192;  // pixels of each inner edge
constexpr qint64 kWarmUpFrames = 10;
constexpr int kWarmUpSettleMs = 1000;
constexpr qint64 kWarmUpLimitMs = 120000;
constexpr double kDefaultSeconds = 60.0;

double runSeconds()
{
    const char* text = std::getenv("TV_TWO_WINDOW_SECONDS");
    const double seconds = text ? std::atof(text) : kDefaultSeconds;
    return seconds > 0.0 ? seconds : kDefaultSeconds;
}

std::shared_ptr<PixelBuffer> canvas(std::uint8_t shift)
{
    auto buffer = PixelBuffer::create(kCanvasWidth, kCanvasHeight, PixelFormat::bgra8);
    for (int y = 0; y < kCanvasHeight; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < kCanvasWidth; ++x) {
            row[4 * x + 0] = static_cast<std::uint8_t>((x + y) / 12 + shift);
            row[4 * x + 1] = static_cast<std::uint8_t>(y * 255 / kCanvasHeight);
            row[4 * x + 2] = static_cast<std::uint8_t>(x * 255 / kCanvasWidth);
            row[4 * x + 3] = 255;
        }
    }
    buffer->markModified();
    return buffer;
}

// The wall's two outputs.
class WallContext final : public tv::output::DisplayOutputContext {
public:
    WallContext()
    {
        tv::model::CanvasDisplayConfig left;
        left.id = QUuid::createUuid();
        left.name = QStringLiteral("Left");
        left.resolution = QStringLiteral("1920x1080");
        left.sliceOriginX = 0.0;
        left.sliceWidth = 0.5;
        left.blendOverlapRight = kBlendOverlap;
        tv::model::CanvasDisplayConfig right = left;
        right.id = QUuid::createUuid();
        right.name = QStringLiteral("Right");
        right.resolution = QStringLiteral("1280x720");
        right.sliceOriginX = 0.5;
        right.blendOverlapRight = std::nullopt;
        right.blendOverlapLeft = kBlendOverlap;
        right.keystoneTLX = 0.04;
        right.keystoneTLY = 0.02;
        right.keystoneTRX = 0.97;
        right.keystoneBRY = 0.95;
        auto made = std::make_shared<tv::output::OutputRoutingSnapshot>();
        made->canvasDisplays = {left, right};
        snapshot_ = std::move(made);
    }
    std::shared_ptr<const tv::output::OutputRoutingSnapshot> routingSnapshot() const override { return snapshot_; }
    bool isBlackout() const override { return false; }
    bool hasRoutedCue(qint64) const override { return false; }
    void setMainOutputFPS(double) override {}
    void setDisplayRefreshRateHz(int) override {}

private:
    std::shared_ptr<const tv::output::OutputRoutingSnapshot> snapshot_;
};

// The shared region renderer, reached after a wait on the caller's thread
// (the window's render queue) when the delay is on.
class DelayedRegionRenderer final : public tv::compositor::RegionRenderer {
public:
    void renderRegion(const tv::model::CanvasDisplayConfig& display,
                      std::shared_ptr<tv::media::TextureCacheEntry> canvas, Completion completion, float lift,
                      float gamma, float exponent, double timestamp) override
    {
        if (delayed.load())
            std::this_thread::sleep_for(kInjectedDelay);
        tv::compositor::StageRegionRenderer::shared().renderRegion(display, std::move(canvas), std::move(completion),
                                                                   lift, gamma, exponent, timestamp);
    }
    std::atomic<bool> delayed{false};
};

// Publishes a new master canvas 60 times a second on a thread of its own.
class CanvasPublisher {
public:
    CanvasPublisher()
    {
        for (int i = 0; i < kCanvasBuffers; ++i)
            buffers_[i] = canvas(static_cast<std::uint8_t>(40 * i));
        thread_ = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            for (int frame = 0; !stop_.load(); ++frame) {
                const auto& buffer = buffers_[frame % kCanvasBuffers];
                buffer->markModified();
                tv::media::FrameBus::shared().publish(tv::media::ProgramLayerID::masterCanvas(), buffer, 0.0);
                next += kPublishInterval;
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~CanvasPublisher()
    {
        stop_.store(true);
        thread_.join();
    }
    CanvasPublisher(const CanvasPublisher&) = delete;
    CanvasPublisher& operator=(const CanvasPublisher&) = delete;

private:
    std::array<std::shared_ptr<PixelBuffer>, kCanvasBuffers> buffers_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void twoWindows(benchmark::State& state, bool delayInWindow1)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < kWindows || !tv::media::FrameBus::shared().device()) {
        state.SkipWithError("needs two screens and a GPU device (scripts/with-two-screens.sh)");
        return;
    }
    const double seconds = runSeconds();
    for (auto _ : state) {
        auto context = std::make_shared<WallContext>();
        std::array<DelayedRegionRenderer, kWindows> regions;
        std::array<std::unique_ptr<DisplayOutputWindow>, kWindows> windows;
        for (int w = 0; w < kWindows; ++w) {
            DisplayOutputWindow::Options options;
            options.renderer.regionRenderer = &regions[w];
            windows[w] = std::make_unique<DisplayOutputWindow>(std::move(options), screens[w]);
            windows[w]->renderer().setContext(context);
            windows[w]->renderer().setScreenIndex(w);
            windows[w]->setFlags(Qt::FramelessWindowHint);
            windows[w]->setGeometry(screens[w]->geometry());
            windows[w]->show();
        }
        CanvasPublisher publisher;
        QElapsedTimer warmUp;
        warmUp.start();
        const auto warm = [&] {
            for (const auto& window : windows)
                if (window->presentedFrames() < kWarmUpFrames)
                    return false;
            return true;
        };
        while (!warm() && warmUp.elapsed() < kWarmUpLimitMs)
            QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
        regions[1].delayed.store(delayInWindow1);
        runFor(kWarmUpSettleMs);

        std::array<DisplayOutputRenderer::Counters, kWindows> before;
        for (int w = 0; w < kWindows; ++w)
            before[w] = windows[w]->renderer().counters();
        QElapsedTimer elapsed;
        elapsed.start();
        runFor(static_cast<int>(seconds * 1000));
        const double ran = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        for (int w = 0; w < kWindows; ++w) {
            const DisplayOutputRenderer::Counters after = windows[w]->renderer().counters();
            const double refresh = screens[w]->refreshRate() > 0 ? screens[w]->refreshRate() : 60.0;
            const auto expected = static_cast<qint64>(std::floor(ran * refresh));
            const qint64 ticks = after.ticks - before[w].ticks;
            const qint64 dropped = after.ticksDropped - before[w].ticksDropped;
            const qint64 unpresented = after.rendersUnpresented - before[w].rendersUnpresented;
            const qint64 lost = std::max<qint64>(0, expected - ticks);
            const std::string prefix = "w" + std::to_string(w);
            state.counters[prefix + "Ticks"] = static_cast<double>(ticks);
            state.counters[prefix + "Expected"] = static_cast<double>(expected);
            state.counters[prefix + "TicksDropped"] = static_cast<double>(dropped);
            state.counters[prefix + "TicksLost"] = static_cast<double>(lost);
            state.counters[prefix + "Unpresented"] = static_cast<double>(unpresented);
            state.counters[prefix + "Missed"] = static_cast<double>(dropped + lost + unpresented);
            state.counters[prefix + "FramesPerSecond"] =
                static_cast<double>(after.rendersPresented - before[w].rendersPresented) / ran;
        }
        state.counters["seconds"] = ran;
        for (auto& window : windows)
            window.reset();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    // The bus's device first, on this (the GUI) thread; then the region
    // renderer's.
    (void)tv::media::FrameBus::shared();
    (void)tv::compositor::StageRegionRenderer::shared();
    benchmark::RegisterBenchmark("TwoWindows/1080p60", twoWindows, false)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("TwoWindows/1080p60/delayInWindow1", twoWindows, true)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nGoal: w0Missed and w1Missed 0; with the delay in window 1, w0Missed 0\n");
    return 0;
}
