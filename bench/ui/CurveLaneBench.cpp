// A curve-dot drag on the compositor timeline against the 16.7 ms frame
// (goal: a step <= 0.25 frame), on a composition of 64 tracks x 50 clips
// with 6 keyframes each and the opacity lanes of 10 tracks open. One step
// is the pointer's move into the lane, the posted change applied through
// the editing model (one coalescing "Edit Layer" step over the whole
// composition), the lane refreshed from the model and its rectangle
// repainted; its first step, which opens the undo step, apart. The
// reference is a plain fill of the same rectangle repainted in the same run.
// Also: a repaint of a 1600 x 900 area with the lanes in view, and one paint
// of a lane of a 10^9 s clip at 400 points per second over a 1600-point
// window beside a lane of an ordinary clip as wide.
//
// Usage: tv_bench_ui_curve_lanes. Without a display it runs on Qt's
// offscreen platform.

#include "compositor/StageCompositorFakes.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionProjectData.h"
#include "model/CompositionTimeline.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "ui/compositor/timeline/ClipOpacityCurveLaneView.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using BenchHost = tv::compositor::editing_test::FakeCompositorHost;

using namespace tv::bench::ui;
namespace compositor = tv::compositor;
namespace model = tv::model;

constexpr int kTracks = 64;
constexpr int kClipsPerTrack = 50;
constexpr int kKeyframesPerClip = 6;
constexpr int kOpenLaneTracks = 10;
constexpr int kDragSteps = 240;  // four seconds of drag at 60 steps a second
constexpr double kPixelsPerSecond = 30.0;


model::CompositionTimeline makeComposition()
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    for (int t = 0; t < kTracks; ++t) {
        model::CompositionTrack track;
        track.id = QUuid::createUuid();
        for (int c = 0; c < kClipsPerTrack; ++c) {
            model::Layer layer;
            layer.id = QUuid::createUuid();
            layer.source.mediaType = model::MediaType::video;
            layer.timelineIn = c * 10.0;
            layer.timelineOut = c * 10.0 + 9.0;
            for (int k = 0; k < kKeyframesPerClip; ++k)
                layer.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::opacity, k * 1.5,
                                             (k % 2) ? 0.2 : 0.9, model::kAllKeyframeEasings[k % 6]);
            track.layers.push_back(std::move(layer));
        }
        timeline.tracks.push_back(std::move(track));
    }
    return timeline;
}

// The track area's part that matters here: the open lanes of the visible
// clips painted for the exposed rectangle, or a plain fill of it.
class LaneArea final : public QWidget {
public:
    std::vector<std::pair<QPointF, tv::ui::ClipCurveLane*>> lanes;
    bool plainFill = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(30, 30, 30));
        if (plainFill)
            return;
        for (const auto& [origin, lane] : lanes) {
            const QRectF laneRect(origin, lane->size());
            if (!laneRect.intersects(event->rect()))
                continue;
            painter.save();
            painter.translate(origin);
            lane->paint(painter, QRectF(event->rect()).translated(-origin));
            painter.restore();
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("load average: %s\n", loadAverage().c_str());

    auto defaults = tv::platform::UserDefaults::temporary();
    compositor::StageCompositorViewModel::Options options;
    auto host = std::make_shared<BenchHost>();
    host->compositorMode = true;
    options.host = host;
    options.defaults = defaults.get();
    compositor::StageCompositorViewModel viewModel(std::move(options), makeComposition());
    viewModel.setPixelsPerSecond(kPixelsPerSecond);

    // The lanes of the first 10 tracks' clips, each row 68 + 58 points.
    LaneArea area;
    area.resize(1600, 900);
    std::vector<std::unique_ptr<tv::ui::ClipCurveLane>> lanes;
    const auto& tracks = viewModel.timeline().tracks;
    for (int t = 0; t < kOpenLaneTracks; ++t) {
        for (const model::Layer& layer : tracks[static_cast<std::size_t>(t)].layers) {
            auto lane = std::make_unique<tv::ui::ClipOpacityCurveLaneView>(viewModel, layer, kPixelsPerSecond);
            area.lanes.emplace_back(QPointF(layer.timelineIn * kPixelsPerSecond, t * 126.0 + 68.0), lane.get());
            lanes.push_back(std::move(lane));
        }
    }
    tv::ui::ClipCurveLane* dragged = lanes[3].get();  // track 0, clip 3: on screen
    const QPointF origin = area.lanes[3].first;
    const QRect laneRect = QRectF(origin, dragged->size()).toAlignedRect();
    QObject::connect(&viewModel, &compositor::StageCompositorViewModel::timelineChanged, &area, [&] {
        if (const model::Layer* layer = viewModel.findLayer(dragged->layerID()))
            dragged->setLayer(*layer);
        area.update(laneRect);
    });
    area.show();
    QApplication::processEvents();

    // The first paint also makes the fonts' glyphs and the header symbols.
    area.repaint();
    const Figure areaPaint = timedRuns(60, [&](int) { area.repaint(); });
    area.plainFill = true;
    const Figure areaFill = timedRuns(60, [&](int) { area.repaint(); });
    area.plainFill = false;

    // The second keyframe (1.5 s) dragged back and forth over the lane.
    const tv::ui::CurveLaneGeometry geometry = dragged->geometry();
    const auto keyframes = dragged->layer().keyframesForProperty(model::KeyframeProperty::opacity);
    const QPointF start = tv::ui::dotCentre(keyframes[1], geometry);
    dragged->mousePress({start, QPoint(), Qt::LeftButton}, &area);
    // The first change opens the undo step: the model keeps a copy of the
    // whole composition to return to. Later changes merge into that step.
    const Figure firstStep = timedRuns(
        1,
        [&](int) {
            dragged->mouseMove({start + QPointF(2, 2), QPoint(), Qt::LeftButton});
            QApplication::processEvents();
        },
        true);
    const Figure drag = timedRuns(
        kDragSteps,
        [&](int i) {
            const double phase = (i % 60) / 60.0;
            const QPointF pointer(start.x() + 40.0 * phase, 8.0 + 36.0 * phase);
            dragged->mouseMove({pointer, QPoint(), Qt::LeftButton});
            // The posted change and the repaint it asks for.
            QApplication::processEvents();
        },
        true);
    dragged->mouseRelease({start, QPoint(), Qt::LeftButton});
    QApplication::processEvents();
    if (viewModel.undoManager().undoCount() < 1) {
        std::fprintf(stderr, "the drag changed nothing\n");
        return EXIT_FAILURE;
    }

    area.plainFill = true;
    const Figure fill = timedRuns(kDragSteps, [&](int) { area.repaint(laneRect); }, true);
    area.plainFill = false;

    report("repaint of 1600 x 900 with the lanes of 7 tracks in view", areaPaint, 0.25);
    report("plain fill of the same area", areaFill, 0.25);
    std::printf("ratio lanes / plain fill: %.1f\n", areaPaint.meanMs / std::max(areaFill.meanMs, 1e-6));
    report("curve-dot drag, first step (opens the undo step)", firstStep, 0.25);
    report("curve-dot drag step (move, model edit, lane repaint)", drag, 0.25);
    report("plain fill of the same lane rectangle", fill, 0.25);
    std::printf("ratio drag step / plain fill: %.1f\n", drag.meanMs / std::max(fill.meanMs, 1e-6));

    // A lane of a 10^9 s clip at the widest zoom, painted over one window.
    model::Layer endless = tracks[0].layers[0];
    endless.timelineOut = 1e9;
    endless.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::opacity, 5e8, 1.0,
                                   model::KeyframeEasing::easeInOut);
    endless.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::opacity, 1e9, 0.0);
    tv::ui::ClipOpacityCurveLaneView endlessLane(viewModel, endless, 400.0);
    QImage canvas(1600, 52, QImage::Format_ARGB32_Premultiplied);
    const double from = 5e8 * 400.0 - 800.0;
    const Figure endlessPaint = timedRuns(240, [&](int) {
        QPainter painter(&canvas);
        painter.translate(-from, 0);
        endlessLane.paint(painter, QRectF(from, 0, 1600, 52));
    });
    const Figure endlessFill = timedRuns(240, [&](int) {
        QPainter painter(&canvas);
        painter.fillRect(QRect(0, 0, 1600, 52), QColor(30, 30, 30));
    });
    // The same window over a lane of an ordinary clip 1600 points long.
    model::Layer ordinary = tracks[0].layers[0];
    ordinary.timelineOut = 1600.0 / 400.0;
    tv::ui::ClipOpacityCurveLaneView ordinaryLane(viewModel, ordinary, 400.0);
    const Figure ordinaryPaint = timedRuns(240, [&](int) {
        QPainter painter(&canvas);
        ordinaryLane.paint(painter, QRectF(0, 0, 1600, 52));
    });
    report("lane paint of a 10^9 s clip at 400 pt/s (1600 pt)", endlessPaint, 0.05);
    report("lane paint of a 4 s clip at 400 pt/s (1600 pt)", ordinaryPaint, 0.05);
    report("plain fill of the same window", endlessFill, 0.05);
    std::printf("ratio lane paint / plain fill: %.1f\n", endlessPaint.meanMs / std::max(endlessFill.meanMs, 1e-6));
    return EXIT_SUCCESS;
}
