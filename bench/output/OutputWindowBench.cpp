// An output window's frame on a 1920x1080 window.
//   OutputWindow/regionFrame: the output's region of a 1080p canvas with a
//   keystone and edge blends, drawn by the window straight from the
//   canvas's shared texture with the region renderer's shaders, and swapped
//   (what a projector output does per frame).
//   OutputWindow/plainBlit: the reference, the same 1080p canvas drawn
//   whole into the same window and swapped.
//   PlainPass1080p: the reference the goal is set in, one upload-draw-
//   readback of a changing 1080p picture on the frame bus's GPU
//   (tv::bench::plainPass).
// One iteration lasts from posting the render job until the frame has been
// presented. The ratios are printed at the end, in wall time and in the
// process's CPU time (steadier on a loaded machine), with the load
// average. Needs a display (scripts/test-env.sh: Xvfb and llvmpipe).

#include "compositor/GpuPassBench.h"
#include "compositor/StageRegionRenderer.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CanvasDisplayConfig.h"
#include "output/DisplayOutputContext.h"
#include "output/DisplayOutputWindow.h"
#include "platform/ManualTickSource.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::output::DisplayOutputWindow;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class Context final : public tv::output::DisplayOutputContext {
public:
    Context()
    {
        tv::model::CanvasDisplayConfig display;
        display.id = QUuid::createUuid();
        display.name = QStringLiteral("Projector");
        display.resolution = QStringLiteral("1920x1080");
        display.keystoneTLX = 0.04;
        display.keystoneTLY = 0.02;
        display.keystoneTRX = 0.97;
        display.keystoneBRY = 0.95;
        display.blendOverlapLeft = 192;
        display.blendOverlapRight = 192;
        auto made = std::make_shared<tv::output::OutputRoutingSnapshot>();
        made->canvasDisplays = {display};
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

std::shared_ptr<PixelBuffer> canvas()
{
    auto buffer = PixelBuffer::create(kWidth, kHeight, PixelFormat::bgra8);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x + 0] = std::uint8_t((x + y) / 12);
            row[4 * x + 1] = std::uint8_t(y * 255 / kHeight);
            row[4 * x + 2] = std::uint8_t(x * 255 / kWidth);
            row[4 * x + 3] = 255;
        }
    }
    buffer->markModified();
    return buffer;
}

struct Window {
    std::shared_ptr<Context> context = std::make_shared<Context>();
    std::unique_ptr<DisplayOutputWindow> window;
};

Window& window()
{
    static Window shared = [] {
        Window made;
        DisplayOutputWindow::Options options;
        options.tickSource = std::make_shared<tv::platform::ManualTickSource>();  // never ticked: we post
        made.window = std::make_unique<DisplayOutputWindow>(std::move(options));
        made.window->renderer().setContext(made.context);
        made.window->setGeometry(0, 0, kWidth, kHeight);
        made.window->show();
        QElapsedTimer waited;
        waited.start();
        while (!made.window->isShowingFrames() && waited.elapsed() < 10000)
            QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
        return made;
    }();
    return shared;
}

// Posts one render and waits until its frame has been presented.
bool oneFrame(DisplayOutputWindow& shown)
{
    const qint64 before = shown.presentedFrames();
    shown.renderer().scheduleRender();
    for (int i = 0; i < 200000; ++i) {
        if (shown.presentedFrames() > before)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

void frames(benchmark::State& state, std::optional<qint64> index)
{
    Window& shown = window();
    if (!tv::media::FrameBus::shared().device() || !shown.window->isShowingFrames()) {
        state.SkipWithError("no GPU device or window (run under scripts/test-env.sh)");
        return;
    }
    shown.window->renderer().setScreenIndex(index);
    for (int i = 0; i < 3; ++i)
        (void)oneFrame(*shown.window);
    bool failed = false;
    const double cpuStart = tv::bench::processCpuMilliseconds();
    for (auto _ : state)
        failed |= !oneFrame(*shown.window);
    if (failed)
        state.SkipWithError("a frame was not presented");
    tv::bench::countCpu(state, cpuStart);
}


}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    (void)tv::media::FrameBus::shared();
    (void)tv::compositor::StageRegionRenderer::shared();
    tv::media::FrameBus::shared().publish(tv::media::ProgramLayerID::masterCanvas(), canvas(), 0.0);
    (void)window();
    tv::bench::timed(
        benchmark::RegisterBenchmark("OutputWindow/regionFrame", [](benchmark::State& s) { frames(s, 0); }));
    tv::bench::timed(
        benchmark::RegisterBenchmark("OutputWindow/plainBlit", [](benchmark::State& s) { frames(s, std::nullopt); }));
    tv::bench::timed(
        benchmark::RegisterBenchmark("PlainPass1080p", tv::bench::plainPass, kWidth, kHeight, PixelFormat::bgra8));
    benchmark::Initialize(&argc, argv);
    tv::bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double subject = reporter.time("OutputWindow/regionFrame");
    const double reference = reporter.time("OutputWindow/plainBlit");
    const double plain = reporter.time("PlainPass1080p");
    if (subject > 0 && reference > 0)
        std::printf("\nOutput window frame (1080p region, keystone, edge blend, draw, swap) / plain blit: %.2f "
                    "(%.2f ms against %.2f ms; budget 16.7 ms)\n",
                    subject / reference, subject, reference);
    if (subject > 0 && plain > 0)
        std::printf("Output window frame / plain 1080p pass: %.2f (%.2f ms against %.2f ms)\n", subject / plain,
                    subject, plain);
    // The process's CPU time (this process's threads and the software
    // rasteriser's; not the X server's share of the swap) stays comparable
    // on a loaded machine when the wall time does not.
    const double subjectCpu = reporter.cpu("OutputWindow/regionFrame");
    const double plainCpu = reporter.cpu("PlainPass1080p");
    if (subjectCpu > 0 && plainCpu > 0)
        std::printf("The same in process CPU time: %.2f (%.2f ms against %.2f ms)\n", subjectCpu / plainCpu,
                    subjectCpu, plainCpu);
    double load[1] = {-1.0};
    if (getloadavg(load, 1) == 1)
        std::printf("Load average at the end: %.2f\n", load[0]);
    window().window.reset();
    return 0;
}
