// What the monitor strip costs (see CMakeLists.txt); the ratios to the
// 16.7 ms frame, the 40 ms meter tick and the copy are read off the times.

#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CompositionTimeline.h"
#include "platform/ManualTickSource.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorRules.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace tv;

// Builds a 1920 x 1080 frame in which every byte of row y is (y * 7) & 0x3f, so neighbouring rows
// differ. For example, row 10 holds 70 & 63 = 6 throughout.
std::shared_ptr<media::PixelBuffer> sourceFrame(media::PixelFormat format)
{
    auto frame = media::PixelBuffer::create(1920, 1080, format);
    for (int y = 0; y < frame->height(); ++y)
        std::memset(frame->row(y), (y * 7) & 0x3f, frame->bytesPerRow());
    return frame;
}

// One render job of the monitor: the tick, the frame choice, the
// conversion and the fit into the recycled 800 x 450 picture.
void monitorRender(benchmark::State& state, media::PixelFormat format)
{
    media::FrameBus& bus = media::FrameBus::shared();
    // The render job needs the shared frame bus's GPU device. Without one, the benchmark reports a
    // skip with an error instead of timing anything.
    if (!bus.device()) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    auto ticks = std::make_shared<platform::ManualTickSource>();
    ui::MonitorPictureSurface::Options options;
    options.frameBus = &bus;
    options.tickSource = ticks;
    ui::MonitorPictureSurface surface(options);
    surface.resize(800, 450);
    surface.show();
    QCoreApplication::processEvents();
    // The frame is published once, before the loop. Each timed iteration then advances the manual
    // tick source once and drains the surface's renderer, so it times one tick's render of that
    // same master-canvas frame.
    bus.publish(media::ProgramLayerID::masterCanvas(), sourceFrame(format), 0);
    for (auto _ : state) {
        ticks->tick();
        surface.renderer().drain();
    }
    // This is the surface's total presented count, recorded after the loop so it can be set beside
    // the iteration count.
    state.counters["presented"] = static_cast<double>(surface.framesPresented());
}

void BM_MonitorRenderBGRA(benchmark::State& state) { monitorRender(state, media::PixelFormat::bgra8); }
void BM_MonitorRenderHalfFloat(benchmark::State& state) { monitorRender(state, media::PixelFormat::rgba16f); }

// The reference: a copy of the 1080p source frame.
void BM_CopyOfSourceFrame(benchmark::State& state)
{
    const auto source = sourceFrame(media::PixelFormat::bgra8);
    auto copy = media::PixelBuffer::create(1920, 1080, media::PixelFormat::bgra8);
    for (auto _ : state) {
        // Passing the destination to DoNotOptimize keeps the otherwise unread copy from being
        // optimised away.
        std::memcpy(copy->data(), source->data(), source->sizeInBytes());
        benchmark::DoNotOptimize(copy->data());
    }
}

// Ten tracks of ten audio layers each, 100 in all. Every layer covers 0 to 600 s and carries a
// flat 12,000-point envelope on both channels, which is 20 points per second over 600 s.
model::CompositionTimeline hundredLayers()
{
    model::CompositionTimeline timeline;
    for (int t = 0; t < 10; ++t) {
        model::CompositionTrack track;
        for (int l = 0; l < 10; ++l) {
            model::Layer layer;
            layer.id = QUuid::createUuid();
            layer.source = model::PlaylistItem(QUrl(), QStringLiteral("a"), model::MediaType::audio);
            layer.source.duration = 600;
            layer.source.audioEnvelopeLeft.assign(12000, 0.01F);
            layer.source.audioEnvelopeRight.assign(12000, 0.01F);
            layer.timelineIn = 0;
            layer.timelineOut = 600;
            track.layers.push_back(std::move(layer));
        }
        timeline.tracks.push_back(std::move(track));
    }
    return timeline;
}

void BM_ProgramLevelsOf100Layers(benchmark::State& state)
{
    const model::CompositionTimeline timeline = hundredLayers();
    double time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::monitor_rules::compositionAudioLevels(timeline, time, 20, {}));
        // Time advances by 0.04 s per call and wraps to 0 once past 590 (after about 14,750
        // calls), so every lookup stays inside the layers' 600 s.
        time += 0.04;
        if (time > 590)
            time = 0;
    }
}

BENCHMARK(BM_MonitorRenderBGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonitorRenderHalfFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOfSourceFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramLevelsOf100Layers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The attribute must be set before the QApplication exists.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // QApplication has already removed the Qt options it recognises from argv, so the benchmark
    // library parses only what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
