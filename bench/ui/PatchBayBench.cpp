// The patch bay's interactive paths, each timed against the 16.7 ms frame
// in a 1400x860 window (goals in brackets):
// - a corner of a 1920x1080 output dragged with the live preview shown:
//   one pointer move with its repaint (<= 0.1), and the commit on release:
//   the store, the routing snapshot and the preview redrawn through the
//   transform (<= 0.5); the longest of all those stalls (<= 1);
// - 16 outputs with blending on: the repaint after a theme change (<= 1),
//   a chip click with the inspector (<= 0.5), a blend width step stored
//   and redrawn, and a Name keystroke with its snapshot (<= 0.25 each);
// - the checkerboard drawn from its cache against rendering it afresh at
//   the same size, and their ratio; and, for comparison, the painter
//   drawing the same picture through the transform.
// Each figure is the mean over its runs, with the worst run; the machine's
// load average is printed first, since the figures move with it. The
// commit is also timed in its two parts (the store with the routing
// snapshot and the view's refresh, then the warped redraw), and the drag
// is watched by a 1 ms probe timer (the longest gap between its shots is
// the longest the event loop stood still) and by a record of the longest
// single event delivered, with its receiver and type.
//
// Without a display it runs on Qt's offscreen platform.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "diagnostics/ErrorManager.h"
#include "output/OutputRoutingManager.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaylistManager.h"
#include "ui/patchbay/KeystoneGeometry.h"
#include "ui/patchbay/OutputCanvasPreview.h"
#include "ui/patchbay/OutputInspectorView.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"
#include "ui/patchbay/OutputPatcher.h"
#include "ui/patchbay/OutputStripView.h"
#include "ui/patchbay/WarpedCheckerboard.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using namespace tv::bench::ui;

using Corner = tv::ui::OutputCanvasPreview::Corner;
constexpr int kMoves = 240;  // four seconds of dragging at 60 moves a second
constexpr int kCommits = 60;
constexpr int kRuns = 40;

void settle()
{
    // Queued commits, the coalesced refresh, then the paint it asked for.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Times every event it delivers and keeps the longest, with what it was.
class ProbedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Taken first: a receiver may be gone after its event (a deferred delete).
        const QEvent::Type type = event->type();
        const char* receiverClass = receiver->metaObject()->className();
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (watching && ms > longestMs) {
            longestMs = ms;
            longestWhat = QStringLiteral("%1 to %2").arg(int(type)).arg(QString::fromLatin1(receiverClass));
        }
        return handled;
    }

    bool watching = false;
    double longestMs = 0;
    QString longestWhat;
};

// A 1 ms timer whose longest gap between shots is the longest the event
// loop stood still.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longestGapMs_ = std::max(longestGapMs_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
        });
    }
    void start()
    {
        longestGapMs_ = 0;
        last_ = Clock::now();
        timer_.start(1);
    }
    double stop()
    {
        timer_.stop();
        return longestGapMs_;
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    double longestGapMs_ = 0;
};

void mouse(QWidget* target, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProbedApplication application(argc, argv);
    std::printf("load average %s; platform %s\n", loadAverage().c_str(),
                qUtf8Printable(QGuiApplication::platformName()));

    QTemporaryDir folder;
    tv::platform::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    tv::platform::CrashReportSink sink(folder.filePath(QStringLiteral("CrashReports")));
    tv::diagnostics::ErrorManager::Options errorOptions;
    errorOptions.defaults = &defaults;
    errorOptions.crashReportSink = &sink;
    tv::diagnostics::ErrorManager errors(errorOptions);
    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.audio.deviceListSource = &devices;
    services.audio.deviceMonitor = &monitor;
    services.audio.defaults = &defaults;
    services.errorManager = &errors;
    services.isTestHarness = true;
    tv::playout::PlaylistManager hub(services);
    standIns.attach(&hub);

    tv::app::SettingsManager::Options settingsOptions;
    settingsOptions.defaults = &defaults;
    settingsOptions.errorManager = &errors;
    tv::app::SettingsManager settings(settingsOptions);
    tv::app::UIStateController::Options stateOptions;
    stateOptions.defaults = &defaults;
    stateOptions.errorManager = &errors;
    tv::app::UIStateController state(stateOptions);
    tv::output::OutputRoutingManager::Options routingOptions;
    routingOptions.defaults = &defaults;
    routingOptions.errorManager = &errors;
    tv::output::OutputRoutingManager routing(routingOptions);
    tv::ui::OutputPatcher::Options patcherOptions;
    patcherOptions.sdiAvailable = [] { return false; };
    tv::ui::OutputPatcher patcher(routing, &hub, patcherOptions);
    routing.appendCanvasDisplay();
    patcher.selectFormat(0, QStringLiteral("1920 x 1080 (1080p Full HD)"));
    routing.setKeystoneEnabled(true);

    tv::ui::PanelServices panel;
    panel.hub = &hub;
    panel.settings = &settings;
    panel.interfaceState = &state;
    panel.routing = [&routing] { return &routing; };
    tv::ui::OutputPatchBayViewModel viewModel(routing, &settings);
    viewModel.setSelectedOutputIndex(0);
    tv::ui::OutputPatchBayView view(panel, viewModel, patcher);
    view.resize(1400, 860);
    view.show();
    settle();
    view.repaint();

    // ---- a corner dragged on a 1920x1080 output ----
    tv::ui::OutputCanvasPreview& preview = *view.preview();
    double longestMs = 0;
    StallProbe probe;
    probe.start();
    application.watching = true;
    const QPointF grip = preview.handleCentre(Corner::topLeft);
    mouse(&preview, QEvent::MouseButtonPress, grip);
    const Figure moves = timedRuns(kMoves, [&](int i) {
        mouse(&preview, QEvent::MouseMove, grip + QPointF(2 + i % 60, 1 + i % 40));
        settle();
    });
    mouse(&preview, QEvent::MouseButtonRelease, grip);
    settle();
    longestMs = std::max(longestMs, moves.worstMs);
    report("corner drag: one pointer move and its repaint", moves, 0.1);
    const Figure commits = timedRuns(kCommits, [&](int i) {
        const QPointF at = preview.handleCentre(Corner::topLeft);
        mouse(&preview, QEvent::MouseButtonPress, at);
        mouse(&preview, QEvent::MouseMove, at + QPointF(i % 2 == 0 ? 6 : -6, 3));
        mouse(&preview, QEvent::MouseButtonRelease, at + QPointF(i % 2 == 0 ? 6 : -6, 3));
        settle();
        preview.repaint();
    });
    longestMs = std::max(longestMs, commits.worstMs);
    report("corner drag: the commit (store, snapshot, warped redraw)", commits, 0.5);
    // The commit's parts: the store with its snapshot and signals, the
    // views' refresh on the next turn, and the paint it asks for.
    const QPointF stored = routing.keystoneCorner(0, Corner::topLeft);
    double storeMs = 0;
    double refreshMs = 0;
    double paintMs = 0;
    for (int i = 0; i < kCommits; ++i) {
        const auto t0 = Clock::now();
        routing.setKeystoneCorner(0, Corner::topLeft, stored.x() + (i % 2 == 0 ? 0.003 : 0), stored.y());
        const auto t1 = Clock::now();
        QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        QCoreApplication::processEvents();
        const auto t3 = Clock::now();
        storeMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        refreshMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        paintMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    const auto part = [](const char* what, double totalMs) {
        std::printf("%-58s %9.4f ms = %.4f frame\n", what, totalMs / kCommits, totalMs / kCommits / kFrameMs);
    };
    // Lets a store left for later (a tenth of a second) fall inside the watch.
    const auto end = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    application.watching = false;
    const double gapMs = probe.stop();
    part("  of a commit: the store, snapshot and signals", storeMs);
    part("  of a commit: the views' refresh", refreshMs);
    part("  of a commit: the paint (the warped redraw)", paintMs);
    std::printf("%-58s %8.4f ms = %.4f frame (goal <= 1)\n", "corner drag: the longest stall", longestMs,
                longestMs / kFrameMs);
    std::printf("%-58s %8.4f ms = %.4f frame\n", "corner drag: the longest gap of a 1 ms probe timer", gapMs,
                gapMs / kFrameMs);
    std::printf("%-58s %8.4f ms = %.4f frame (event %s)\n", "corner drag: the longest single event",
                application.longestMs, application.longestMs / kFrameMs, qUtf8Printable(application.longestWhat));

    // ---- sixteen outputs, blending on ----
    for (int i = 1; i < 16; ++i)
        routing.appendCanvasDisplay();
    routing.setEnableEdgeBlending(true);
    settle();
    const Figure theme = timedRuns(kRuns, [&](int i) {
        settings.setAppTheme(i % 2 == 0 ? tv::model::AppTheme::lightMode : tv::model::AppTheme::darkMode);
        settle();
        view.repaint();
    });
    report("16 outputs: repaint after a theme change", theme, 1.0);
    tv::ui::OutputStripView& strip = *view.strip();
    const Figure chips = timedRuns(kRuns, [&](int i) {
        const QPointF at = strip.currentLayout().chips[i % 16].center();
        mouse(&strip, QEvent::MouseButtonPress, at);
        mouse(&strip, QEvent::MouseButtonRelease, at);
        settle();
        view.repaint();
    });
    report("16 outputs: a chip click with the inspector", chips, 0.5);
    const Figure blend = timedRuns(kRuns, [&](int i) {
        auto outputs = routing.canvasDisplays();
        outputs[*viewModel.selectedOutputIndex()].blendOverlapLeft = 100 + i;
        routing.setCanvasDisplays(std::move(outputs));
        settle();
        preview.repaint();
    });
    report("16 outputs: a blend width step stored and redrawn", blend, 0.25);
    QLineEdit& name = *view.inspector()->nameField();
    name.setFocus();
    const Figure keys = timedRuns(kRuns, [&](int i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(QChar(u'a' + i % 26)));
        QApplication::sendEvent(&name, &press);
        settle();
    });
    report("16 outputs: a Name keystroke with its snapshot", keys, 0.25);

    // ---- the checkerboard: cached against rendered afresh ----
    // Drawn as the preview draws it, into a layer of the preview's size.
    const QSize tile = preview.tileRect().size().toSize();
    QImage target(preview.size(), QImage::Format_RGB32);
    const QImage cached = tv::ui::renderCheckerboard(tile, tv::ui::OutputCanvasPreview::kCellsAcross);
    const QTransform warp = tv::ui::keystoneTransform(
        {QPointF(0.1, 0.05), QPointF(0.95, 0), QPointF(0, 1), QPointF(1, 0.9)}, QSizeF(tile));
    const auto drawThrough = [&](const QImage& board) {
        if (!tv::ui::drawWarpedCheckerboard(target, board, warp)) {
            std::printf("the warped checkerboard could not be drawn\n");
            std::exit(1);
        }
    };
    const Figure fromCache = timedRuns(kRuns, [&](int) { drawThrough(cached); });
    const Figure rebuilt = timedRuns(kRuns, [&](int) {
        drawThrough(tv::ui::renderCheckerboard(tile, tv::ui::OutputCanvasPreview::kCellsAcross));
    });
    // The painter's way to the same picture, for comparison: every pixel
    // sampled through the transform, the spans handed to worker threads.
    const Figure painted = timedRuns(kRuns, [&](int) {
        target.fill(Qt::black);
        QPainter painter(&target);
        painter.setTransform(warp);
        painter.drawImage(QPointF(0, 0), cached);
    });
    report("checkerboard drawn from its cache through the transform", fromCache, 1.0);
    report("  the same drawn by the painter", painted, 1.0);
    report("checkerboard rendered afresh and drawn", rebuilt, 1.0);
    std::printf("checkerboard rebuild / cache ratio: %.2f (tile %dx%d)\n", rebuilt.meanMs / fromCache.meanMs,
                tile.width(), tile.height());
    return 0;
}
