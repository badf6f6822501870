// The compositor's Clip Properties and Canvas tabs against the 16.7 ms
// frame, on the editing model of a 64-track composition of 50 clips each
// (3,200 clips) edited as a cue of a 1,000-cue list (goals in brackets):
// - a new selection shown: a clip with 60 keyframes, a 16 x 16 warp mesh and
//   a 64 x 64 channel matrix, refreshed and repainted (<= 1);
// - the refresh after one edit of that clip (<= 0.25);
// - one opacity-slider step: the deferred "Adjust Property", the copy into
//   the cue, the refresh and repaint (<= 0.25);
// - one warp-handle move on the 16 x 16 mesh: the deferred edit and the
//   editor's repaint (<= 0.1);
// - Fit All over the 3,200 clips, per clip (<= 0.25), with the undo
//   history's memory against one copy of the composition.
// Then on the playout hub as the application assembles it (the editing
// model on the hub's host, the real master renderer on its 60 Hz timer,
// the program's composition playback, the output routing), with the
// composition taken on air from the compositor:
// - master frames published during a 10 s opacity-slider drag on a clip of
//   that composition, against the 10 s before and after it without the
//   drag (>= 0.95). The clips show one small still each and their warp
//   meshes are kept but switched off, on a 320 x 240 canvas
//   (TV_ONAIR_CANVAS=WxH sets another): so no decoder runs, and the
//   software rasteriser of the test display composes the 64 layers on air
//   at 15 to 20 frames a second, leaving room for the count to show what
//   the drag takes from the master. The edit path does not depend on the
//   canvas size;
// - a COLUMNS stepper change (8 to 7 and back) on an 8 x 8 video wall of
//   1080p outputs in the Canvas tab: the step, the routing's rebuild and
//   store, the model's and the tab's refresh and the paint (<= 0.5); first
//   with the master's timer stopped, then with the master drawing the wall.
// Each figure is the mean over its runs, with the worst run; the machine's
// load average is printed first. Without a display it runs offscreen and
// leaves out the figures on the hub, which need the GPU device.

#include "app/StageCompositorAssembly.h"
#include "audio/MasterAudioEngine.h"
#include "compositor/CompositionPlaybackController.h"
#include "compositor/CompositionRenderer.h"
#include "compositor/StageCompositorFakes.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "devices/NDIOutputManager.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "model/CompositionTimeline.h"
#include "model/PlaybackTimeTracker.h"
#include "output/MeshWarpRenderer.h"
#include "output/OutputRoutingManager.h"
#include "platform/NullAudioBackend.h"
#include "platform/UndoManager.h"
#include "playout/CompositionPlaybackAdapter.h"
#include "playout/MasterRendererAdapter.h"
#include "playout/NullPlayoutServices.h"
#include "playout/OutputRoutingCanvasAdapter.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/RealPlayers.h"
#include "ui/common/DoubleSlider.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/inspector/CanvasPropertiesView.h"
#include "ui/compositor/inspector/ClipPropertiesView.h"
#include "ui/compositor/inspector/WarpMeshMiniEditorView.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace tv;
using namespace tv::bench::ui;

constexpr int kTracks = 64;
constexpr int kClipsPerTrack = 50;
constexpr int kKeyframes = 60;
constexpr int kCues = 1000;
constexpr int kSelections = 100;
constexpr int kSteps = 240;  // four seconds of drag at 60 steps a second
constexpr double kDragSeconds = 10.0;
constexpr double kMoveRate = 60.0;
constexpr int kWall = 8;  // an 8 x 8 video wall
constexpr int kGridSteps = 60;
constexpr qint64 kWarmUpLimitMs = 120000;

using InspectorBenchHost = compositor::editing_test::FakeCompositorHost;

// The clips' sources by clip number.
model::CompositionTimeline largeComposition(const std::function<model::PlaylistItem(int)>& source)
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    for (int t = 0; t < kTracks; ++t) {
        model::CompositionTrack track;
        track.id = QUuid::createUuid();
        track.name = QStringLiteral("Track %1").arg(t + 1);
        for (int c = 0; c < kClipsPerTrack; ++c) {
            model::Layer layer;
            layer.id = QUuid::createUuid();
            layer.source = source(c);
            layer.source.duration = 20.0;
            layer.title = QStringLiteral("Clip %1").arg(c);
            layer.timelineIn = c * 5.0 + t * 0.013;
            layer.timelineOut = layer.timelineIn + 4.0;
            layer.x = 0.1;
            layer.width = 0.5;
            layer.height = 0.5;
            for (int k = 0; k < kKeyframes; ++k)
                layer.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::opacity, k * 0.06,
                                             0.5 + 0.5 * (k % 2));
            layer.warpMesh = model::ProjectionWarpMesh(true, 16, 16);
            layer.audioMatrix = model::AudioChannelMatrix::presetMatrix(model::AudioMatrixPreset::direct64);
            track.layers.push_back(std::move(layer));
        }
        timeline.tracks.push_back(std::move(track));
    }
    return timeline;
}

void settle() { QApplication::processEvents(); }

model::PlaylistItem videoClip(int c)
{
    return model::PlaylistItem(QUrl::fromLocalFile(QStringLiteral("/media/clip%1.mov").arg(c)), QStringLiteral("clip"),
                               model::MediaType::video);
}

std::vector<model::PlaylistItem> cueList(const model::CompositionTimeline& composition)
{
    std::vector<model::PlaylistItem> cues;
    for (int i = 0; i < kCues; ++i) {
        model::PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/media/cue%1.mov").arg(i)), QStringLiteral("cue"),
                                model::MediaType::video);
        if (i == kCues / 2) {
            cue.mediaType = model::MediaType::composition;
            cue.compositionTimeline = std::make_shared<const model::CompositionTimeline>(composition);
        }
        cues.push_back(std::move(cue));
    }
    return cues;
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Phase {
    double seconds = 0;
    double onTick = 0;  // master frames published per 60 Hz tick of the phase
    int moves = 0;
    double mainCpuMs = 0;  // the main thread's CPU time over the phase
    devices::NDIOutputManager::Counters counters;  // the master's, over the phase
};

// `seconds` of the event loop with a timer due every 1/60 s on the wall
// clock, each running `move` (when given) with its number; a main thread
// that falls behind makes fewer moves, never a longer phase.
Phase masterFramesOver(devices::NDIOutputManager& master, double seconds, const std::function<void(int)>& move)
{
    Phase phase;
    const devices::NDIOutputManager::Counters before = master.counters();
    const double cpuStart = threadCpuMs();
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    std::function<void()> next = [&] {
        if (static_cast<double>(elapsed.nsecsElapsed()) / 1e9 >= seconds) {
            loop.quit();
            return;
        }
        if (move)
            move(phase.moves);
        ++phase.moves;
        const double due = phase.moves / kMoveRate - static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        QTimer::singleShot(std::max(0, static_cast<int>(std::lround(due * 1000.0))), Qt::PreciseTimer, &loop, next);
    };
    QTimer::singleShot(0, Qt::PreciseTimer, &loop, next);
    loop.exec();
    phase.seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    phase.mainCpuMs = threadCpuMs() - cpuStart;
    const devices::NDIOutputManager::Counters after = master.counters();
    phase.counters.ticks = after.ticks - before.ticks;
    phase.counters.ticksCoalesced = after.ticksCoalesced - before.ticksCoalesced;
    phase.counters.ticksSkippedInFlight = after.ticksSkippedInFlight - before.ticksSkippedInFlight;
    phase.counters.composes = after.composes - before.composes;
    phase.counters.published = after.published - before.published;
    phase.onTick = static_cast<double>(phase.counters.published) / (phase.seconds * 60.0);
    return phase;
}

// The composition on air from the compositor, on the hub as the
// application assembles it, and the Canvas tab on the hub's routing.
int figuresOnHub()
{
    if (!media::FrameBus::shared().device()) {
        std::printf("figures on the hub left out: no GPU device (run under scripts/test-env.sh)\n");
        return 0;
    }
    // Layers with a warp mesh warp on the GPU, as in the application.
    compositor::CompositionRenderer::shared().setLayerWarpRenderer(output::MeshWarpRenderer::shared());
    QTemporaryDir folder;
    const QString still = folder.filePath(QStringLiteral("still.png"));
    {
        QImage picture(64, 36, QImage::Format_ARGB32);
        picture.fill(QColor(40, 120, 200));
        if (!folder.isValid() || !picture.save(still)) {
            std::fprintf(stderr, "could not write the clips' still into a temporary folder\n");
            return 1;
        }
    }

    bench::RealPlayers players(60.0);
    diagnostics::ErrorManager::Options errorOptions;
    errorOptions.defaults = players.defaults();
    diagnostics::ErrorManager errors(errorOptions);
    platform::NullAudioBackend audioBackend;
    audio::MasterAudioEngine::Options engineOptions;
    engineOptions.deviceListPollInterval = std::chrono::milliseconds(0);
    audio::MasterAudioEngine audioEngine(audioBackend, engineOptions);

    // The 60 Hz master canvas, on its own timer.
    devices::NDIOutputManager::Options masterOptions;
    masterOptions.defaults = players.defaults();
    masterOptions.errors = &errors;
    devices::NDIOutputManager master(masterOptions);
    std::shared_ptr<compositor::CompositionPlaybackController> controller;
    output::OutputRoutingManager* routing = nullptr;

    playout::NullPlayoutServices standIns;
    playout::PlayoutServices services = standIns.services();
    services.renderer = nullptr;
    services.compositionPlayback = nullptr;
    services.canvasRouting = nullptr;
    players.serve(services);
    services.defaults = players.defaults();
    services.errorManager = &errors;
    services.isTestHarness = true;
    services.make.renderer = [&master](playout::PlaylistManager& hub) {
        auto renderer = std::make_unique<playout::MasterRendererAdapter>(master, nullptr);
        renderer->attach(&hub);
        return renderer;
    };
    services.make.compositionPlayback = [&](playout::PlaylistManager&) {
        compositor::CompositionPlaybackOptions options;
        options.audioEngine = &audioEngine;
        options.errorManager = &errors;
        controller = compositor::CompositionPlaybackController::create(options);
        return std::make_unique<playout::CompositionPlaybackAdapter>(controller);
    };
    services.make.canvasRouting = [&](playout::PlaylistManager&) {
        output::OutputRoutingManager::Options options;
        options.defaults = players.defaults();
        options.errorManager = &errors;
        auto manager = std::make_unique<output::OutputRoutingManager>(options);
        routing = manager.get();
        return std::make_unique<playout::OutputRoutingCanvasAdapter>(std::move(manager));
    };
    app::StageCompositorAssembly::Neighbours neighbours;
    neighbours.preview = [&controller]() -> compositor::CompositionPreview* { return controller.get(); };
    neighbours.errorManager = &errors;
    app::StageCompositorAssembly assembly(std::move(neighbours));
    assembly.install(services);
    playout::PlaylistManager hub(services);
    standIns.attach(&hub);
    compositor::StageCompositorViewModel* model = assembly.model();
    if (!model || !controller || !routing) {
        std::fprintf(stderr, "the hub made no editing model, composition playback or routing\n");
        return 1;
    }

    // The canvas on air: TV_ONAIR_CANVAS ("1920x1080"), else 320 x 240.
    QStringList canvasSize = qEnvironmentVariable("TV_ONAIR_CANVAS").split(QLatin1Char('x'));
    if (canvasSize.size() != 2)
        canvasSize = {QStringLiteral("320"), QStringLiteral("240")};
    routing->setCanvasResolutionPreset(model::CanvasResolutionPreset::custom);
    routing->setCustomCanvasWidth(canvasSize[0].toLongLong());
    routing->setCustomCanvasHeight(canvasSize[1].toLongLong());
    // The composition's cue edited in the compositor and taken on air.
    hub.setIsCompositorMode(true);
    model::CompositionTimeline onAirComposition = largeComposition([&still](int) {
        model::PlaylistItem source(QUrl::fromLocalFile(still), QStringLiteral("still"), model::MediaType::image);
        source.duration = 20.0;
        return source;
    });
    for (auto& track : onAirComposition.tracks) {
        for (auto& layer : track.layers)
            layer.warpMesh->isEnabled = false;  // kept, but not drawn
    }
    const std::vector<model::PlaylistItem> cues = cueList(onAirComposition);
    const QUuid cueID = cues[kCues / 2].id;
    hub.setItems(cues);
    model->beginEditingItem(cueID);
    settle();
    hub.playbackEngine().take();
    QElapsedTimer warmUp;
    warmUp.start();
    while ((!controller->clockReading().timeline || master.counters().published < 60) &&
           warmUp.elapsed() < kWarmUpLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto onAir = hub.activeProgramItem();
    if (!onAir || onAir->id != cueID || master.counters().published < 60) {
        std::fprintf(stderr, "the composition did not go on air (%llu master frames)\n",
                     static_cast<unsigned long long>(master.counters().published));
        return 1;
    }
    runFor(2.0);

    // The clip of the first track under the program's playhead at the drag.
    const double programTime = hub.timeTracker().programTime() + 10.0;
    const auto& firstTrack = model->timeline().tracks.front().layers;
    QUuid clipID = firstTrack.front().id;
    for (const auto& layer : firstTrack) {
        if (layer.timelineIn <= programTime && programTime < layer.timelineOut)
            clipID = layer.id;
    }
    model->setSelectedLayerID(clipID);
    ui::CompositorViewState viewState(*model, {});
    ui::ClipPropertiesView inspector(&viewState, nullptr);
    inspector.resize(380, 1000);
    inspector.show();
    inspector.refresh();
    settle();

    std::printf("on the hub, the composition on air on a %d x %d canvas: load average %s\n",
                static_cast<int>(routing->effectiveCanvasWidth()), static_cast<int>(routing->effectiveCanvasHeight()),
                loadAverage().c_str());
    const Phase before = masterFramesOver(master, kDragSeconds, {});
    // The drag as the slider has it from the mouse: held down, the knob
    // moved a step at a time back and forth over the range.
    ui::DoubleSlider* slider = inspector.opacitySlider();
    const int span = std::max(1, slider->maximum() - slider->minimum());
    slider->setSliderDown(true);
    std::fprintf(stderr, "dragging\n");
    const Phase drag = masterFramesOver(master, kDragSeconds, [&](int i) {
        const int k = i % (2 * span);
        slider->setSliderPosition(slider->minimum() + (k < span ? k : 2 * span - k));
    });
    slider->setSliderDown(false);
    settle();
    const Phase after = masterFramesOver(master, kDragSeconds, {});
    for (const auto& [name, phase] :
         {std::pair{"before", &before}, std::pair{"drag", &drag}, std::pair{"after", &after}}) {
        std::printf("  %-6s: %.1f s, main thread's CPU %.0f ms; master: %llu ticks (%llu coalesced, %llu skipped "
                    "in flight), %llu composes, %llu published\n",
                    name, phase->seconds, phase->mainCpuMs, static_cast<unsigned long long>(phase->counters.ticks),
                    static_cast<unsigned long long>(phase->counters.ticksCoalesced),
                    static_cast<unsigned long long>(phase->counters.ticksSkippedInFlight),
                    static_cast<unsigned long long>(phase->counters.composes),
                    static_cast<unsigned long long>(phase->counters.published));
    }
    const double without = (before.onTick + after.onTick) / 2.0;
    const double ratio = without > 0 ? drag.onTick / without : 0.0;
    std::printf("master frames per 60 Hz tick: %.3f before, %.3f during the drag (%d of %d moves made), "
                "%.3f after\n",
                before.onTick, drag.onTick, drag.moves, static_cast<int>(kDragSeconds * kMoveRate), after.onTick);
    std::printf("%-58s %9.3f (goal >= 0.95)%s\n", "master frames during the drag against without it", ratio,
                ratio >= 0.95 ? "" : "  UNDER");
    std::printf("  the edits reached the cue: %s; load average %s\n",
                hub.itemWithID(cueID) && hub.itemWithID(cueID)->compositionTimeline &&
                        hub.itemWithID(cueID)->compositionTimeline.get() != cues[kCues / 2].compositionTimeline.get()
                    ? "yes"
                    : "NO",
                loadAverage().c_str());

    // The Canvas tab on an 8 x 8 wall of 1080p outputs, the show ended.
    // First with the master's timer stopped, before the wall is made: each
    // new wall size makes the master draw a canvas of up to 15360 x 8640,
    // which the test display's software rasteriser takes seconds over on
    // every processor, and the main thread's figure would mostly be its
    // wait for them. Then with the master drawing, as it is.
    hub.playoutStateMachine().endAll();
    runFor(1.0);
    master.stopRenderTimer();
    runFor(1.0);
    inspector.hide();
    routing->setCanvasResolutionPreset(model::CanvasResolutionPreset::r1920x1080);
    routing->setCanvasDistributionMode(model::CanvasDistributionMode::videoWall);
    // An output to tile from: a routing without any keeps no wall.
    if (routing->canvasDisplays().isEmpty())
        routing->appendCanvasDisplay();
    routing->setCanvasGridColumns(kWall);
    routing->setCanvasGridRows(kWall);
    routing->rebuildCanvasLayout(kWall, kWall);
    ui::CanvasPropertiesView canvas(&viewState, routing, nullptr);
    canvas.resize(380, 1000);
    canvas.show();
    canvas.refresh();
    settle();
    QSpinBox* columns = canvas.columnsStepper();
    std::fprintf(stderr, "stepping the grid\n");
    report("grid stepper on an 8 x 8 wall (step, rebuild, refresh)",
           timedRuns(kGridSteps, [&](int i) { columns->stepBy(i % 2 == 0 ? -1 : 1); }, true), 0.5);
    master.startRenderTimer();
    settle();
    report("  the same, the master drawing the wall in software",
           timedRuns(kGridSteps, [&](int i) { columns->stepBy(i % 2 == 0 ? -1 : 1); }, true), 0.5);
    std::printf("  the wall after the steps: %lld x %lld, %lld displays\n",
                static_cast<long long>(routing->canvasGridColumns()), static_cast<long long>(routing->canvasGridRows()),
                static_cast<long long>(routing->canvasDisplays().size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Each figure as it comes, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("load average: %s\n", loadAverage().c_str());

    auto host = std::make_shared<InspectorBenchHost>();
    host->compositorMode = true;
    host->compositionOnAir = true;
    const model::CompositionTimeline composition = largeComposition(videoClip);
    host->items = cueList(composition);
    compositor::StageCompositorViewModel::Options options;
    options.host = host;
    auto model = std::make_unique<compositor::StageCompositorViewModel>(std::move(options), model::CompositionTimeline{});
    model->beginEditingItem(host->items[kCues / 2].id);
    settle();
    model->setTimeline(composition);
    settle();

    ui::CompositorViewState viewState(*model, {});
    ui::ClipPropertiesView inspector(&viewState, nullptr);
    inspector.resize(380, 1000);
    inspector.show();
    settle();

    std::vector<QUuid> ids;
    for (const auto& track : model->timeline().tracks)
        for (const auto& layer : track.layers)
            ids.push_back(layer.id);

    report("clip inspector: a new selection shown",
           timedRuns(kSelections,
                     [&](int i) {
                         model->setSelectedLayerID(ids[static_cast<std::size_t>(i * 31) % ids.size()]);
                         inspector.refresh();
                         inspector.repaint();
                     }),
           1.0);

    model->setSelectedLayerID(ids.front());
    inspector.refresh();
    settle();
    report("clip inspector: the refresh after one edit",
           timedRuns(kSteps,
                     [&](int i) {
                         model->mutateLayer(ids.front(), [i](model::Layer& layer) { layer.fadeInDuration = i * 0.01; });
                         inspector.refresh();
                     }),
           0.25);

    report("opacity slider step on air (edit, mirror, refresh)",
           timedRuns(kSteps,
                     [&](int i) {
                         emit inspector.opacitySlider()->valueEdited(0.2 + 0.6 * (i % 100) / 100.0);
                     },
                     true),
           0.25);

    auto* editor = inspector.warpEditor();
    const QPointF grab(12 + (editor->width() - 24) * 5.0 / 15.0, 12 + (editor->height() - 24) * 5.0 / 15.0);
    {
        QMouseEvent press(QEvent::MouseButtonPress, grab, editor->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
    }
    report("warp handle move on 16 x 16 (edit, repaint)",
           timedRuns(kSteps,
                     [&](int i) {
                         const QPointF at = grab + QPointF(2 + i % 20, 1 + i % 10);
                         QMouseEvent move(QEvent::MouseMove, at, editor->mapToGlobal(at), Qt::NoButton,
                                          Qt::LeftButton, Qt::NoModifier);
                         QApplication::sendEvent(editor, &move);
                         settle();
                         editor->repaint();
                     }),
           0.1);

    ui::CanvasPropertiesView canvas(&viewState, nullptr, nullptr);
    model->undoManager().removeAllActions();
    malloc_trim(0);
    // One copy of the composition, the yardstick of the undo history: the
    // tracks share their clips until written, so every clip is reached for
    // writing once.
    std::size_t copyBytes = 0;
    {
        const std::size_t bare = mallinfo2().uordblks;
        model::CompositionTimeline copy = model->timeline();
        for (auto& track : copy.tracks) {
            for (model::Layer& layer : track.layers)
                (void)layer;
        }
        copyBytes = mallinfo2().uordblks - bare;
    }
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    const Figure fit = timedRuns(1, [&](int) { canvas.fitAllButton()->click(); });
    const std::size_t after = mallinfo2().uordblks;
    const Figure perClip{fit.meanMs / static_cast<double>(ids.size()), fit.worstMs / static_cast<double>(ids.size())};
    report("Fit All, per clip of 3,200", perClip, 0.25);
    const double historyKiB = static_cast<double>(after > before ? after - before : 0) / 1024.0;
    std::printf("Fit All: %d undo step(s), undo history %.1f KiB (%.2f KiB per clip), one copy of the "
                "composition %.1f KiB\n",
                model->undoManager().undoCount(), historyKiB, historyKiB / static_cast<double>(ids.size()),
                static_cast<double>(copyBytes) / 1024.0);
    return figuresOnHub();
}
