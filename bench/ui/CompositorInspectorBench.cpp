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
// Each figure is the mean over its runs, with the worst run; the machine's
// load average is printed first. Without a display it runs offscreen.

#include "compositor/StageCompositorFakes.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "platform/UndoManager.h"
#include "ui/common/DoubleSlider.h"
#include "ui/compositor/inspector/CanvasPropertiesView.h"
#include "ui/compositor/inspector/ClipPropertiesView.h"
#include "ui/compositor/inspector/WarpMeshMiniEditorView.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>

#include <malloc.h>

#include <cstdio>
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

using InspectorBenchHost = compositor::editing_test::FakeCompositorHost;

model::CompositionTimeline largeComposition()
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
            layer.source = model::PlaylistItem(QUrl::fromLocalFile(QStringLiteral("/media/clip%1.mov").arg(c)),
                                               QStringLiteral("clip"), model::MediaType::video);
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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::printf("load average: %s\n", loadAverage().c_str());

    auto host = std::make_shared<InspectorBenchHost>();
    host->compositorMode = true;
    host->compositionOnAir = true;
    const model::CompositionTimeline composition = largeComposition();
    for (int i = 0; i < kCues; ++i) {
        model::PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/media/cue%1.mov").arg(i)), QStringLiteral("cue"),
                                model::MediaType::video);
        if (i == kCues / 2) {
            cue.mediaType = model::MediaType::composition;
            cue.compositionTimeline = std::make_shared<const model::CompositionTimeline>(composition);
        }
        host->items.push_back(std::move(cue));
    }
    compositor::StageCompositorViewModel::Options options;
    options.host = host;
    auto model = std::make_unique<compositor::StageCompositorViewModel>(std::move(options), model::CompositionTimeline{});
    model->beginEditingItem(host->items[kCues / 2].id);
    settle();
    model->setTimeline(composition);
    settle();

    ui::ClipPropertiesView inspector(model.get(), nullptr);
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

    ui::CanvasPropertiesView canvas(model.get(), nullptr, nullptr);
    model->undoManager().removeAllActions();
    malloc_trim(0);
    // One copy of the composition, the yardstick of the undo history: the
    // tracks share their clips until written, so each is written once.
    std::size_t copyBytes = 0;
    {
        const std::size_t bare = mallinfo2().uordblks;
        model::CompositionTimeline copy = model->timeline();
        for (auto& track : copy.tracks) {
            if (!track.layers.empty())
                track.layers[0].title += QString();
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
    return 0;
}
