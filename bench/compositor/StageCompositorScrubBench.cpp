// Scrubbing the stage compositor's playhead over 16 layers of 1080p H.264
// (each layer its own real player, a 4 x 4 wall on a 1920x1080 canvas)
// while the real master renderer composes the composition on its own 60 Hz
// timer, against playing the same composition in the same run.
//
//   scrub: the editing model's setScrubTime at 60 Hz, the playhead swept
//     back and forth over the clips as a dragging hand does; per move, the
//     main-thread time of the call plus every step the model ran before the
//     next move (the throttled preview resyncs and the stills they refresh).
//     Moves late: how long after its 1/60 s slot a move began (the main
//     thread busy with what no step of the model accounts for, such as
//     the players' seek completions).
//   play: startScrubPlayback of the same composition (looping) for as long;
//     per tick, the main-thread time of the model's 1/60 s step.
//   masterOnTick: master frames published against the 60 Hz ticks of the
//     phase's wall time; scrubAgainstPlay: the scrub phase's figure against
//     the playback phase's.
//   refreshStills: refreshRenderedFrameImages of the 16 layers with the
//     playhead parked, the master still running; eightBitStills: layers
//     whose still is a view of an 8-bit frame.
//
// Clips: scripts/fixtures.d/loops.sh at 1920x1080 (H.264 only), made before
// any timing into TV_SCRUB_CLIPS when set (an existing file is kept, so a
// second run starts at once), else into a temporary folder. The script is
// found under TV_SOURCE_DIR, else in the first folder above this program
// that holds it. TV_SCRUB_SECONDS sets each phase (default 30);
// TV_SCRUB_VERBOSE prints the scrub's progress every 60 moves.
//
// Needs a display (scripts/test-env.sh: Xvfb and llvmpipe). Times against
// the 16.7 ms frame: move median <= 0.25 frame, 99th percentile <= 1 frame;
// refreshStills <= 0.1 frame; scrubAgainstPlay >= 0.95.

#include "audio/MasterAudioEngine.h"
#include "compositor/CompositionPlaybackController.h"
#include "compositor/StageCompositorFakes.h"
#include "compositor/StageCompositorViewModel.h"
#include "devices/ControllerCompositionSource.h"
#include "devices/NDIOutputManager.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "media/MediaEnginePlayer.h"
#include "media/PixelBuffer.h"
#include "model/CompositionTimeline.h"
#include "platform/NullAudioBackend.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SteadyClockTickSource.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include "compositor/GpuPassBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;
namespace compositor = tv::compositor;
namespace model = tv::model;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kGrid = 4;  // 16 layers
constexpr int kClipFrames = 300;
constexpr int kClipRate = 30;
constexpr double kClipSeconds = double(kClipFrames) / kClipRate;
constexpr double kMoveRate = 60.0;
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr double kSweepSeconds = 7.0;  // one pass of the hand over the clips
constexpr double kDefaultSeconds = 30.0;
constexpr int kStillCalls = 300;
constexpr qint64 kWarmUpLimitMs = 120000;
constexpr double kSettleSeconds = 2.0;

double phaseSeconds()
{
    const char* text = std::getenv("TV_SCRUB_SECONDS");
    const double seconds = text ? std::atof(text) : kDefaultSeconds;
    return seconds > 0.0 ? seconds : kDefaultSeconds;
}

// The cue list and settings the model reads: none of it matters to a scrub.
using BenchHost = compositor::editing_test::FakeCompositorHost;

// The main thread's timers, with the time each step of the model took.
class TimedSteps final : public tv::platform::StepScheduler {
public:
    void schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> step) override
    {
        inner_.schedule(delay, context, [this, step = std::move(step)] {
            const double start = tv::platform::steadySeconds();
            step();
            const double took = tv::platform::steadySeconds() - start;
            busySeconds += took;
            if (recordSteps)
                steps.push_back(took);
        });
    }

    double busySeconds = 0.0;
    bool recordSteps = false;
    std::vector<double> steps;

private:
    tv::platform::QTimerStepScheduler inner_;
};

model::CompositionTimeline wall(const QUrl& clip)
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = u"Scrub"_s;
    for (int i = 0; i < kGrid * kGrid; ++i) {
        model::CompositionTrack track;
        track.id = QUuid::createUuid();
        track.name = u"Track %1"_s.arg(i + 1);
        model::Layer layer;
        layer.id = QUuid::createUuid();
        layer.source = model::PlaylistItem(clip, u"Clip %1"_s.arg(i + 1), model::MediaType::video);
        layer.source.duration = kClipSeconds;
        layer.title = layer.source.name;
        layer.x = double(i % kGrid) / kGrid;
        layer.y = double(i / kGrid) / kGrid;
        layer.width = 1.0 / kGrid;
        layer.height = 1.0 / kGrid;
        layer.timelineIn = 0.0;
        layer.timelineOut = kClipSeconds;
        layer.zIndex = i;
        track.layers.push_back(std::move(layer));
        timeline.tracks.push_back(std::move(track));
    }
    return timeline;
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

double loadAverage()
{
    double load = 0.0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(file);
    }
    return load;
}

QString fixtureScript()
{
    const QString relative = u"scripts/fixtures.d/loops.sh"_s;
    if (const QByteArray root = qgetenv("TV_SOURCE_DIR"); !root.isEmpty())
        return QDir(QString::fromLocal8Bit(root)).filePath(relative);
    for (QDir dir(QCoreApplication::applicationDirPath());;) {
        if (dir.exists(relative))
            return dir.filePath(relative);
        if (!dir.cdUp())
            return {};
    }
}

struct Phase {
    double seconds = 0.0;
    double onTick = 0.0;  // published master frames per 60 Hz tick of the phase
    std::vector<double> stepMs;
};

Phase measurePublished(tv::devices::NDIOutputManager& manager, const std::function<void()>& run)
{
    const auto before = manager.counters();
    QElapsedTimer elapsed;
    elapsed.start();
    run();
    Phase phase;
    phase.seconds = double(elapsed.nsecsElapsed()) / 1e9;
    const auto after = manager.counters();
    phase.onTick = double(after.published - before.published) / (phase.seconds * 60.0);
    return phase;
}

}  // namespace

int main(int argc, char** argv)
{
    tv::bench::prepareGuiEnvironment();
    QGuiApplication app(argc, argv);
    tv::media::FrameBus& bus = tv::media::FrameBus::shared();
    if (!bus.device()) {
        std::fprintf(stderr, "no GPU device (run under scripts/test-env.sh)\n");
        return 1;
    }
    const double seconds = phaseSeconds();

    const QString script = fixtureScript();
    if (script.isEmpty() || !QFileInfo::exists(script)) {
        std::fprintf(stderr, "scripts/fixtures.d/loops.sh not found; set TV_SOURCE_DIR to the checkout\n");
        return 1;
    }
    QTemporaryDir temporary;
    const QByteArray clipsRoot = qgetenv("TV_SCRUB_CLIPS");
    const QString folder = clipsRoot.isEmpty() ? temporary.path() : QString::fromLocal8Bit(clipsRoot);
    const std::string command = "bash '" + script.toStdString() + "' '" + folder.toStdString() + "' " +
                                std::to_string(kClipFrames) + " " + std::to_string(kClipRate) + " " +
                                std::to_string(kWidth) + "x" + std::to_string(kHeight) + " h264";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "loops.sh could not make the clip\n");
        return 1;
    }
    const QUrl clip = QUrl::fromLocalFile(folder + u"/loops/count_h264.mp4"_s);

    auto defaults = tv::platform::UserDefaults::temporary();
    tv::diagnostics::ErrorManager::Options errorOptions;
    errorOptions.defaults = defaults.get();
    tv::diagnostics::ErrorManager errors(errorOptions);
    tv::platform::NullAudioBackend audioBackend;
    tv::audio::MasterAudioEngine::Options engineOptions;
    engineOptions.deviceListPollInterval = std::chrono::milliseconds(0);
    tv::audio::MasterAudioEngine audioEngine(audioBackend, engineOptions);

    // The program's composition playback, as the application makes it, on
    // players paced like display links.
    compositor::CompositionPlaybackController::Options controllerOptions;
    controllerOptions.errorManager = &errors;
    controllerOptions.audioEngine = &audioEngine;
    controllerOptions.makePlayer = [&audioEngine] {
        tv::media::MediaEnginePlayer::Options options;
        options.audioEngine = &audioEngine;
        options.tickSource = std::make_shared<tv::platform::SteadyClockTickSource>(60.0);
        return tv::media::MediaEnginePlayer::create(std::move(options));
    };
    auto controller = compositor::CompositionPlaybackController::create(controllerOptions);

    TimedSteps steps;
    compositor::StageCompositorViewModel::Options modelOptions;
    auto host = std::make_shared<BenchHost>();
    host->compositorMode = true;
    host->canvasSize = QSize(kWidth, kHeight);
    modelOptions.host = host;
    modelOptions.preview = controller.get();
    modelOptions.scheduler = &steps;
    modelOptions.clock = [] { return tv::platform::steadySeconds(); };
    modelOptions.defaults = defaults.get();
    modelOptions.errors = &errors;
    compositor::StageCompositorViewModel editor(std::move(modelOptions), model::CompositionTimeline{});
    editor.setTimeline(wall(clip));
    editor.setIsLoopPlaybackEnabled(true);

    // The master renderer on its own timer, reading the same controller.
    tv::devices::NDIOutputManager::Options masterOptions;
    masterOptions.defaults = defaults.get();
    masterOptions.errors = &errors;
    tv::devices::NDIOutputManager master(masterOptions);
    master.setTargetResolution(kWidth, kHeight);
    master.setStageCanvasSize(kWidth, kHeight);
    master.setCompositionSource(std::make_shared<tv::devices::ControllerCompositionSource>(controller));

    // Warm-up: every layer's player prepared and showing a frame, GL
    // programs compiled, master frames coming.
    editor.setScrubTime(false, 1.0);
    QElapsedTimer warmUp;
    warmUp.start();
    while ((controller->latestFrames().size() < std::size_t(kGrid * kGrid) || master.counters().published < 30)
           && warmUp.elapsed() < kWarmUpLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (controller->latestFrames().size() < std::size_t(kGrid * kGrid)) {
        std::fprintf(stderr, "only %zu of %d layers showed a frame\n", controller->latestFrames().size(),
                     kGrid * kGrid);
        return 1;
    }
    std::fprintf(stderr, "warmed up in %.1f s; scrubbing\n", double(warmUp.elapsed()) / 1000.0);
    runFor(kSettleSeconds);

    // Scrub: one move per 1/60 s on the wall clock, the step time of a move
    // being its call and whatever the model ran before the next one.
    std::vector<double> moveMs;
    std::vector<double> lateMs;  // a move's start after its due time: the main thread busy elsewhere
    const Phase scrub = measurePublished(master, [&] {
        QEventLoop loop;
        const double start = tv::platform::steadySeconds();
        const auto moves = static_cast<std::size_t>(seconds * kMoveRate);
        moveMs.reserve(moves);
        double lastBusy = steps.busySeconds;
        std::size_t done = 0;
        std::function<void()> move = [&] {
            if (!moveMs.empty())
                moveMs.back() += (steps.busySeconds - lastBusy) * 1000.0;
            // A main thread that falls behind makes fewer moves, never a
            // longer phase.
            if (done == moves || tv::platform::steadySeconds() - start >= seconds) {
                loop.quit();
                return;
            }
            const double phase = std::fmod(double(done) / kMoveRate, 2 * kSweepSeconds) / kSweepSeconds;
            const double position = (phase < 1.0 ? phase : 2.0 - phase) * kClipSeconds;
            const double callStart = tv::platform::steadySeconds();
            lateMs.push_back(std::max(0.0, callStart - (start + double(done) / kMoveRate)) * 1000.0);
            editor.setScrubTime(false, position);
            const double callEnd = tv::platform::steadySeconds();
            moveMs.push_back((callEnd - callStart) * 1000.0);
            lastBusy = steps.busySeconds;
            ++done;
            if (done % 60 == 0 && qEnvironmentVariableIsSet("TV_SCRUB_VERBOSE"))
                std::fprintf(stderr, "%zu moves at %.1f s, last call %.2f ms\n", done, callEnd - start,
                             moveMs.back());
            const double next = start + double(done) / kMoveRate;
            const int wait = std::max(0, static_cast<int>(std::lround((next - callEnd) * 1000.0)));
            QTimer::singleShot(wait, Qt::PreciseTimer, &loop, move);
        };
        QTimer::singleShot(0, Qt::PreciseTimer, &loop, move);
        loop.exec();
    });
    const std::size_t movesMade = moveMs.size();

    std::fprintf(stderr, "%zu moves made; playing\n", moveMs.size());
    // Playback of the same composition, as long, from where the hand left it.
    steps.steps.clear();
    steps.recordSteps = true;
    const Phase play = measurePublished(master, [&] {
        editor.startScrubPlayback();
        runFor(seconds);
        editor.stopScrubPlayback();
    });
    steps.recordSteps = false;
    std::vector<double> tickMs;
    for (const double s : steps.steps)
        tickMs.push_back(s * 1000.0);

    std::fprintf(stderr, "played; refreshing stills\n");
    // Stills with the playhead parked; the master keeps composing.
    editor.setScrubTime(false, kClipSeconds / 2);
    runFor(0.5);
    std::vector<double> stillMs;
    for (int i = 0; i < kStillCalls; ++i) {
        const double start = tv::platform::steadySeconds();
        editor.refreshRenderedFrameImages();
        stillMs.push_back((tv::platform::steadySeconds() - start) * 1000.0);
        runFor(1.0 / 60.0);
    }
    int eightBit = 0;
    for (const auto& [layerID, frame] : controller->latestFrames()) {
        if (frame && frame->format() == tv::media::PixelFormat::bgra8 && editor.renderedFrameImages().contains(layerID))
            ++eightBit;
    }
    const double load = loadAverage();

    master.shutdown();
    controller->stopAll();

    auto frames = [](double ms) { return ms / kFrameMs; };
    std::printf("16 layers of 1080p H.264 (%d frames at %d fps), master at 1920x1080, %.0f s per phase, "
                "load average %.1f on %u cores\n",
                kClipFrames, kClipRate, seconds, load, std::thread::hardware_concurrency());
    std::printf("scrub: %zu of %zu moves due made in %.1f s; per move (ms): median %.3f, p99 %.3f, max %.3f; "
                "frames: median %.3f (goal <= 0.25), p99 %.3f (goal <= 1)\n",
                movesMade, static_cast<std::size_t>(seconds * kMoveRate), scrub.seconds, percentile(moveMs, 0.5), percentile(moveMs, 0.99),
                percentile(moveMs, 1.0), frames(percentile(moveMs, 0.5)), frames(percentile(moveMs, 0.99)));
    std::printf("scrub: moves late (ms): median %.3f, p99 %.3f, max %.3f\n", percentile(lateMs, 0.5),
                percentile(lateMs, 0.99), percentile(lateMs, 1.0));
    std::printf("play: %zu ticks in %.1f s; per tick (ms): median %.3f, p99 %.3f, max %.3f\n", tickMs.size(),
                play.seconds, percentile(tickMs, 0.5), percentile(tickMs, 0.99), percentile(tickMs, 1.0));
    std::printf("masterOnTick: scrub %.3f, play %.3f; scrubAgainstPlay %.3f (goal >= 0.95)\n", scrub.onTick,
                play.onTick, play.onTick > 0 ? scrub.onTick / play.onTick : 0.0);
    std::printf("refreshStills (ms): median %.3f, p99 %.3f; frames: median %.4f (goal <= 0.1); "
                "eightBitStills %d of %d\n",
                percentile(stillMs, 0.5), percentile(stillMs, 0.99), frames(percentile(stillMs, 0.5)), eightBit,
                kGrid * kGrid);
    return 0;
}
