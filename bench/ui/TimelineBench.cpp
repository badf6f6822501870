// The compositor timeline's main-thread costs against the 16.7 ms frame, in
// a 1600 x 700 pane over 64 tracks of 50 clips (6 keyframes each, waveforms
// cached, curve lanes open on 10 tracks, 20 markers); goals in brackets:
// - the first show of the pane (<= 2);
// - a page scrolled down, with its repaint (<= 0.25);
// - a Ctrl+wheel zoom notch: the relayout and repaint (<= 0.5);
// - 100 selected clips dragged: one pointer move (view state and snapping,
//   <= 0.25) and the release's edits (<= 1);
// - a trim-out handle moved by one pointer step (<= 0.1);
// - a composition of 10^7 s at 400 points per second: one paint of the
//   ruler and a clip's waveform (<= 0.05).
// Each paint figure is printed beside a plain fill of the same area in the
// same run, and their ratio, in wall time and in the main thread's CPU
// time. The machine's load average is printed first.
//
// Without a display it runs on Qt's offscreen platform.

#include "compositor/StageCompositorFakes.h"
#include "UiBenchFigures.h"

#include "audio/AudioWaveformLoader.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/timeline/CompositorTimelineView.h"
#include "ui/compositor/timeline/TimelineRules.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdio>
#include <memory>

namespace {

using BenchHost = tv::compositor::editing_test::FakeCompositorHost;

using namespace tv::bench::ui;
using tv::compositor::StageCompositorViewModel;
using namespace Qt::Literals::StringLiterals;

// 64 tracks of 50 clips make 3200 layers in the pane.
constexpr int kTracks = 64;
constexpr int kClipsPerTrack = 50;
constexpr int kRuns = 40;
// Split below into 10 drags of kMoves / 10 = 12 pointer steps each.
constexpr int kMoves = 120;


// Clip c on every track spans c × 10 to c × 10 + 8 s, leaving a 2 s gap, so the last clip ends at
// 498 s; the 50 media URLs repeat on every track and match the 50 warmed in main, and keyframes
// sit at 0, 1.2 … 6.0 s, alternating positionX and opacity (odd k is opacity).
tv::model::CompositionTimeline showComposition()
{
    tv::model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    for (int t = 0; t < kTracks; ++t) {
        tv::model::CompositionTrack track;
        track.id = QUuid::createUuid();
        track.name = u"Track %1"_s.arg(t + 1);
        for (int c = 0; c < kClipsPerTrack; ++c) {
            tv::model::Layer layer;
            layer.id = QUuid::createUuid();
            layer.source.mediaType = tv::model::MediaType::video;
            layer.source.url = QUrl::fromLocalFile(u"/bench/media/clip%1.mov"_s.arg(c));
            layer.source.name = u"Clip %1"_s.arg(c);
            layer.source.duration = 8.0;
            layer.timelineIn = c * 10.0;
            layer.timelineOut = c * 10.0 + 8.0;
            for (int k = 0; k < 6; ++k) {
                tv::model::Keyframe keyframe;
                keyframe.id = QUuid::createUuid();
                keyframe.property = k % 2 ? tv::model::KeyframeProperty::opacity : tv::model::KeyframeProperty::positionX;
                keyframe.timeOffset = k * 1.2;
                keyframe.value = 0.5;
                layer.keyframes.push_back(keyframe);
            }
            track.layers.push_back(std::move(layer));
        }
        timeline.tracks.push_back(std::move(track));
    }
    // Markers fall every 25 s, from 0 to 475 s, inside the clips' 498 s span.
    for (int m = 0; m < 20; ++m) {
        tv::model::CompositionMarker marker;
        marker.id = QUuid::createUuid();
        marker.name = u"M%1"_s.arg(m);
        marker.time = m * 25.0;
        timeline.markers.push_back(marker);
    }
    return timeline;
}

// Two passes, so that events posted while the first pass runs are handled before timing starts.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void mouse(QWidget* target, QEvent::Type type, QPointF at)
{
    // Qt's convention: button() is the button that caused the event, so LeftButton for press and
    // release and NoButton for a move, while buttons() holds LeftButton until the release.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A widget that only fills itself: the floor every paint figure is read against.
class PlainFill final : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // Fills only the rect the paint event asks for, so a partial repaint in the floor figure
        // fills just that area.
        painter.fillRect(event->rect(), Qt::darkGray);
    }
};

void reportWithFloor(const char* what, const Figure& figure, const Figure& floor, double goal)
{
    report(what, figure, goal);
    // A zero floor prints a ratio of 0.0 instead of dividing by zero.
    std::printf("%-58s %9.4f ms (ratio %.1f); CPU %.4f ms (ratio %.1f)\n", "  plain fill of the same area",
                floor.meanMs, floor.meanMs > 0 ? figure.meanMs / floor.meanMs : 0.0, floor.cpuMeanMs,
                floor.cpuMeanMs > 0 ? figure.cpuMeanMs / floor.cpuMeanMs : 0.0);
}

// Holds the defaults, model and view state that each view made by make() points at; defaults is
// declared first so that defaults.get() is valid in the constructor, and the view state, which
// takes the model, is destroyed before it.
struct Pane {
    explicit Pane(tv::model::CompositionTimeline timeline)
    {
        StageCompositorViewModel::Options options;
        options.host = std::make_shared<BenchHost>();
        options.defaults = defaults.get();
        model = std::make_unique<StageCompositorViewModel>(std::move(options), std::move(timeline));
        // Snapping is on, so the drag figures include snapping.
        model->setIsSnappingEnabled(true);
        viewState = std::make_unique<tv::ui::CompositorViewState>(*model,
                                                                  tv::ui::CompositorViewState::Options{defaults.get()});
    }
    // Each call builds a fresh view over the same model and view state, with frame thumbnails off
    // and an empty toolbar factory.
    std::unique_ptr<tv::ui::timeline::CompositorTimelineView> make()
    {
        tv::ui::timeline::TimelineContext context;
        context.model = model.get();
        context.view = viewState.get();
        context.loadFrameThumbnails = false;
        return std::make_unique<tv::ui::timeline::CompositorTimelineView>(std::move(context),
                                                                           tv::ui::timeline::CompositorTimelineView::ToolbarFactory{});
    }
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    std::unique_ptr<StageCompositorViewModel> model;
    std::unique_ptr<tv::ui::CompositorViewState> viewState;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::printf("load average %s; platform %s\n", loadAverage().c_str(),
                qUtf8Printable(QGuiApplication::platformName()));

    // Waveforms cached: files without sound cache their placeholder.
    for (int c = 0; c < kClipsPerTrack; ++c)
        (void)tv::audio::AudioWaveformLoader::shared()
            .samples(QUrl::fromLocalFile(u"/bench/media/clip%1.mov"_s.arg(c)), 160)
            .waitForFinished();

    Pane pane(showComposition());
    // At 30 points per second the 498 s of clips are about 14,940 points wide.
    pane.model->setPixelsPerSecond(30);
    // Tracks 0, 6 … 54 get curve lanes: an opacity lane on their first clip and an animation lane
    // on their second.
    for (int t = 0; t < 10; ++t) {
        const auto& layers = pane.model->timeline().tracks[static_cast<size_t>(t * 6)].layers;
        pane.model->toggleCurveUnfolded(layers[0].id, tv::compositor::UnfoldedCurveType::opacity);
        pane.model->toggleCurveUnfolded(layers[1].id, tv::compositor::UnfoldedCurveType::animation);
    }
    settle();

    // The floor widget is shown and settled at the pane's size before it is timed.
    PlainFill fill;
    fill.resize(1600, 700);
    fill.show();
    settle();
    const Figure fillFigure = timedRuns(kRuns, [&](int) { fill.repaint(); });

    std::unique_ptr<tv::ui::timeline::CompositorTimelineView> view;
    // Each of the 10 runs builds, shows, paints and destroys a view, so teardown is part of the
    // first-show figure.
    const Figure firstShow = timedRuns(10, [&](int) {
        view = pane.make();
        view->resize(1600, 700);
        view->show();
        view->repaint();
        view.reset();
    });
    reportWithFloor("first show of the timeline pane", firstShow, fillFigure, 2.0);

    // This view stays for the scroll, zoom, drag and trim figures.
    view = pane.make();
    view->resize(1600, 700);
    view->show();
    settle();
    tv::ui::timeline::TimelineTrackArea* area = view->trackArea();
    QWidget* viewport = area->viewport();

    const Figure scroll = timedRuns(kRuns, [&](int i) {
        QScrollBar* bar = area->verticalScrollBar();
        // Odd runs go to the top and even runs one page down, so every run moves a full page.
        bar->setValue(i % 2 ? 0 : bar->pageStep());
        viewport->repaint();
    });
    reportWithFloor("a page scrolled, with its repaint", scroll, fillFigure, 0.25);

    const Figure zoom = timedRuns(kRuns, [&](int i) {
        // Deltas of −120 and +120 with Ctrl held alternate one notch out and one notch in, so the
        // zoom level does not drift across runs.
        QWheelEvent wheel(QPointF(800, 300), viewport->mapToGlobal(QPointF(800, 300)), QPoint(),
                          QPoint(0, i % 2 ? -120 : 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        // refreshNow runs the relayout before the repaint, inside the timed run.
        area->refreshNow();
        viewport->repaint();
    });
    reportWithFloor("a zoom notch: relayout and repaint", zoom, fillFigure, 0.5);

    // 100 selected clips, the first of them dragged.
    QSet<QUuid> selection;
    // c / 25 and c % 25 select the first 25 clips of tracks 0 to 3.
    for (int c = 0; c < 100; ++c)
        selection.insert(pane.model->timeline().tracks[static_cast<size_t>(c / 25)].layers[static_cast<size_t>(c % 25)].id);
    pane.model->setSelectedLayerIDs(selection);
    area->verticalScrollBar()->setValue(0);
    area->refreshNow();
    settle();
    // Clip 1 of track 0 is one of the selected clips; its bar centre is mapped to viewport
    // coordinates for the press.
    const QUuid anchor = pane.model->timeline().tracks[0].layers[1].id;
    const QPointF start = area->viewportPoint(area->clipBarRect(anchor).center());
    Figure moves;
    Figure releases;
    // Each drag moves 2 points per step, so 24 points after 12 steps (0.8 s at 30 points per
    // second); the 10 means are summed at a tenth each, and undo puts the clips back so each drag
    // starts from the same layout.
    for (int run = 0; run < 10; ++run) {
        mouse(viewport, QEvent::MouseButtonPress, start);
        int step = 0;
        const Figure m = timedRuns(kMoves / 10, [&](int) {
            ++step;
            mouse(viewport, QEvent::MouseMove, start + QPointF(step * 2.0, 0));
        });
        moves.meanMs += m.meanMs / 10;
        moves.worstMs = std::max(moves.worstMs, m.worstMs);
        const Figure r = timedRuns(1, [&](int) { mouse(viewport, QEvent::MouseButtonRelease, start + QPointF(step * 2.0, 0)); });
        releases.meanMs += r.meanMs / 10;
        releases.worstMs = std::max(releases.worstMs, r.worstMs);
        pane.model->undoManager().undo();
        settle();
    }
    report("100 selected clips dragged: one move", moves, 0.25);
    report("100 selected clips dragged: the release's edits", releases, 1.0);

    const QUuid trimmed = pane.model->timeline().tracks[1].layers[2].id;
    const QRectF bar = area->clipBarRect(trimmed);
    // The press lands 8 points inside the bar's right edge, on the trim-out handle.
    const QPointF handle = area->viewportPoint(QPointF(bar.right() - 8, bar.center().y()));
    mouse(viewport, QEvent::MouseButtonPress, handle);
    const Figure trim = timedRuns(kMoves, [&](int i) {
        // Offsets of (i % 40) + 2 run from 2 to 41 points, three times over the 120 moves; the
        // last, i = 119, is 41 points.
        mouse(viewport, QEvent::MouseMove, handle + QPointF((i % 40) * 1.0 + 2, 0));
    });
    // The width is read before the release, while the handle is still held.
    const double trimmedWidth = area->clipBarRect(trimmed).width();
    mouse(viewport, QEvent::MouseButtonRelease, handle);
    report("a trim-out handle moved one step", trim, 0.1);
    std::printf("  (the bar followed the handle: %.0f -> %.0f points)\n", bar.width(), trimmedWidth);
    // The drag view is dropped before the long composition is built.
    view.reset();

    // 10^7 s at 400 points per second: the ruler and a clip's waveform.
    tv::model::CompositionTimeline longOne;
    longOne.id = QUuid::createUuid();
    tv::model::CompositionTrack track;
    track.id = QUuid::createUuid();
    tv::model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source.mediaType = tv::model::MediaType::audio;
    layer.source.url = QUrl::fromLocalFile(u"/bench/media/long.wav"_s);
    // 10^7 s at 400 points per second is 4 × 10^9 points of timeline.
    layer.source.duration = 1e7;
    layer.timelineOut = 1e7;
    track.layers.push_back(layer);
    longOne.tracks.push_back(track);
    Pane longPane(std::move(longOne));
    longPane.model->setPixelsPerSecond(400);
    view = longPane.make();
    view->resize(1600, 700);
    view->show();
    settle();
    area = view->trackArea();
    // Half the scroll bar's maximum puts the view in the middle of the long composition.
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum() / 2);
    settle();
    // Only the top 110 points across the viewport, and the floor repaints the same rect on the
    // fill widget.
    const QRect rulerAndLane(0, 0, area->viewport()->width(), 110);
    const Figure longPaint = timedRuns(kRuns, [&](int) { area->viewport()->repaint(rulerAndLane); });
    const Figure longFloor = timedRuns(kRuns, [&](int) { fill.repaint(rulerAndLane); });
    reportWithFloor("10^7 s at 400 pt/s: ruler and waveform paint", longPaint, longFloor, 0.05);
    return 0;
}
