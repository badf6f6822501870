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
// Then, on the application's own wiring with a 60 Hz master renderer and
// an animated test card on air, output 1 patched to the second screen and
// the output windows open: the frames the output windows present while a
// corner is dragged 60 times a second, each step committed, against the
// same time without dragging (>= 0.98), over --seconds N of each (default
// 20) in alternating one-second slices, with the CPU time the drag adds by
// thread. This part needs two screens and OpenGL
// (scripts/with-two-screens.sh inside scripts/test-env.sh) and is skipped
// without them; without a display the rest runs on Qt's offscreen platform.
// Usage: tv_bench_ui_patchbay [--seconds N]

#include "app/Application.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "devices/NDIOutputManager.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "output/DisplayOutputWindow.h"
#include "output/OutputRoutingManager.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/OutputWindows.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"
#include "program/MainWindowAssembly.h"
#include "ui/patchbay/KeystoneGeometry.h"
#include "ui/patchbay/OutputCanvasPreview.h"
#include "ui/patchbay/OutputInspectorView.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/patchbay/OutputPatcher.h"
#include "ui/patchbay/OutputStripView.h"
#include "ui/patchbay/WarpedCheckerboard.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"
#include "ui/shell/WelcomeOnboardingView.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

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

// Times every event it delivers on the main thread and keeps the longest,
// with what it was; with a tally, also adds the main thread's CPU time of
// each outermost event to its receiver's class and event type. Events of
// other threads (the render queues' tasks) go through here too and are
// left out.
class ProbedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // Taken first: a receiver may be gone after its event (a deferred delete).
        const QEvent::Type type = event->type();
        const char* receiverClass = receiver->metaObject()->className();
        const bool outermost = depth_ == 0;
        const double cpuStart = tally && outermost ? threadCpuMs() : 0;
        const auto start = Clock::now();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (watching && ms > longestMs) {
            longestMs = ms;
            longestWhat = QStringLiteral("%1 to %2").arg(int(type)).arg(QString::fromLatin1(receiverClass));
        }
        if (tally && outermost)
            (*tally)[std::string(receiverClass) + " (" + std::to_string(int(type)) + ")"] += threadCpuMs() - cpuStart;
        return handled;
    }

    bool watching = false;
    double longestMs = 0;
    QString longestWhat;
    std::map<std::string, double>* tally = nullptr;  // not owned; null: no tally

private:
    int depth_ = 0;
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

namespace {

// The patch bay on its own small wiring (a hub with stand-ins, no output
// windows): the interactive paths against the frame.
void measureInteractions(ProbedApplication& application)
{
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
}

}  // namespace


namespace {

constexpr double kDefaultOutputSeconds = 20;  // of each kind, dragging and not
// Each kind's run is cut into slices of this length, dragging and not in
// turn, so that the machine's changing load falls on both alike.
constexpr double kSliceSeconds = 1;
constexpr double kMoveHz = 60;
constexpr double kMoveStep = 6;               // points, back and forth
constexpr double kWarmUpSeconds = 2;
constexpr qint64 kWarmUpFrames = 30;          // each output window's, before measuring
constexpr std::chrono::seconds kReadyDeadline{60};
constexpr double kFramesGoal = 0.98;          // presented while dragging / while not
constexpr size_t kThreadRows = 8;             // threads and receivers listed by the CPU the drag adds

double outputSeconds(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            return std::max(1.0, std::atof(argv[i + 1]));
    return kDefaultOutputSeconds;
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& ready, const char* what)
{
    const auto deadline = Clock::now() + kReadyDeadline;
    while (!ready()) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "gave up waiting for %s\n", what);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Drags a corner of the preview 60 times a second, each step pressed,
// moved and released on the handle as the operator's pointer would, so
// that every step is committed to the routing. Shots keep to a fixed
// 16.7 ms grid; a late shot does not push the ones after it.
class CornerDragger {
public:
    explicit CornerDragger(tv::ui::OutputCanvasPreview& preview) : preview_(preview)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
    }
    void start()
    {
        next_ = Clock::now();
        running_ = true;
        step();
    }
    void stop()
    {
        running_ = false;
        timer_.stop();
    }
    [[nodiscard]] qint64 moves() const { return moves_; }

private:
    void step()
    {
        if (!running_)
            return;
        const QPointF at = preview_.handleCentre(Corner::topLeft);
        const double sign = moves_ % 2 == 0 ? 1 : -1;
        const QPointF to = at + QPointF(sign * kMoveStep, sign * kMoveStep / 2);
        mouse(&preview_, QEvent::MouseButtonPress, at);
        mouse(&preview_, QEvent::MouseMove, to);
        mouse(&preview_, QEvent::MouseButtonRelease, to);
        ++moves_;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kMoveHz));
        next_ += period;
        const auto now = Clock::now();
        while (next_ < now)
            next_ += period;
        timer_.start(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next_ - now).count()));
    }

    tv::ui::OutputCanvasPreview& preview_;
    QTimer timer_;
    Clock::time_point next_;
    bool running_ = false;
    qint64 moves_ = 0;
};

// CPU time of this process's threads so far, in ms, summed by thread name
// (the render queues, llvmpipe's workers, the main thread).
std::map<std::string, double> cpuByThreadName()
{
    std::map<std::string, double> byName;
    const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;  // fields from the state on: utime and stime are the 12th and 13th
        std::string name = line.mid(open + 1, close - open - 1).toStdString();
        // llvmpipe-0 ... llvmpipe-7 and the like count as one.
        while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '-'))
            name.pop_back();
        byName[name] += (fields[11].toDouble() + fields[12].toDouble()) * msPerTick;
    }
    return byName;
}

struct FrameCounts {
    qint64 presented = 0;         // by all output windows
    std::uint64_t published = 0;  // master frames
    qint64 commits = 0;           // corner stores that reached the routing
    qint64 moves = 0;
    double seconds = 0;
    double mainCpuMs = 0;  // the main thread's CPU time
    double longestGapMs = 0;
    std::map<std::string, double> cpuMs;       // the process's, by thread name
    std::map<std::string, double> eventCpuMs;  // the main thread's, by receiver and event type
};

// The output windows on the application's own wiring (the main window and
// the patch bay as main() builds them, on the first screen): a 60 Hz
// master renderer with an animated test card on air, output 1 patched
// through the inspector to the second screen and the windows open. Frames presented by the output windows while a
// corner is dragged (and committed) 60 times a second against the same
// time without dragging, in alternating slices.
int measureOutputFrames(ProbedApplication& application, double seconds)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2 || !tv::media::FrameBus::shared().device()) {
        std::printf("output frames while dragging: skipped (needs two screens and OpenGL: "
                    "scripts/with-two-screens.sh inside scripts/test-env.sh)\n");
        return 0;
    }
    (void)tv::platform::UserDefaults::standard().setBool(
        QString::fromLatin1(tv::ui::WelcomeOnboardingView::kCompletedFirstRunKey), true);
    tv::app::Application app{tv::ui::makeShellPresenters()};
    tv::program::MainWindowAssembly windows(app);
    tv::ui::MainWindow& mainWindow = windows.window();
    mainWindow.move(screens[0]->geometry().topLeft());
    mainWindow.resize(screens[0]->size());
    mainWindow.show();
    tv::ui::OutputPatchBayWindowController& patchBay = windows.patchBay();
    tv::output::OutputRoutingManager* routing = app.routingManager();
    tv::devices::NDIOutputManager* master = app.ndiOutput();
    if (!routing || !master) {
        std::fprintf(stderr, "the application has no routing manager or master renderer\n");
        return 1;
    }
    if (routing->canvasDisplays().isEmpty())
        routing->appendCanvasDisplay();
    while (routing->canvasDisplays().size() > 1) {
        routing->setSelectedScreenIndex(routing->canvasDisplays().size() - 1);
        routing->removeSelectedDisplay();
    }
    routing->setSelectedScreenIndex(0);
    patchBay.show();
    settle();

    // Output 1 to the second screen through the inspector's Output menu.
    QComboBox& outputMenu = *patchBay.view()->inspector()->outputMenu();
    const QString secondSize =
        QStringLiteral("(%1x%2)").arg(screens[1]->size().width()).arg(screens[1]->size().height());
    const int second = outputMenu.findText(secondSize, Qt::MatchEndsWith);
    if (second < 0) {
        std::fprintf(stderr, "the Output menu offers no screen %s\n", qUtf8Printable(secondSize));
        return 1;
    }
    outputMenu.setCurrentIndex(second);
    Q_EMIT outputMenu.activated(second);
    app.uiState().setSelectedTestPattern(QStringLiteral("ColorBars"));
    app.uiState().setAnimateTestPattern(true);
    app.uiState().setGlobalPatternOverlay(true);
    routing->setKeystoneEnabled(true);
    app.playlistManager().services().outputWindows->openOutputWindows();
    if (!waitUntil(
            [&] {
                const std::vector<tv::output::DisplayOutputWindow*> windows = app.outputWindows();
                return !windows.empty() && std::all_of(windows.begin(), windows.end(), [](auto* w) {
                    return w->presentedFrames() >= kWarmUpFrames;
                });
            },
            "the output windows presenting frames"))
        return 1;
    runFor(kWarmUpSeconds);

    tv::ui::OutputCanvasPreview& preview = *patchBay.view()->preview();
    CornerDragger dragger(preview);
    qint64 commits = 0;
    const QMetaObject::Connection counted =
        QObject::connect(routing, &tv::output::OutputRoutingManager::canvasDisplaysChanged, [&commits] { ++commits; });
    const auto presented = [&app] {
        qint64 total = 0;
        for (const tv::output::DisplayOutputWindow* window : app.outputWindows())
            total += window->presentedFrames();
        return total;
    };
    StallProbe probe;
    application.longestMs = 0;
    FrameCounts still;
    FrameCounts dragging;
    const auto slice = [&](bool drag, FrameCounts& into) {
        const qint64 presentedBefore = presented();
        const std::uint64_t publishedBefore = master->counters().published;
        const qint64 commitsBefore = commits;
        const qint64 movesBefore = dragger.moves();
        const std::map<std::string, double> threadsBefore = cpuByThreadName();
        probe.start();
        const double cpuStart = threadCpuMs();
        const auto start = Clock::now();
        application.watching = drag;
        application.tally = &into.eventCpuMs;
        if (drag)
            dragger.start();
        runFor(kSliceSeconds);
        dragger.stop();
        application.watching = false;
        application.tally = nullptr;
        into.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        into.mainCpuMs += threadCpuMs() - cpuStart;
        into.longestGapMs = std::max(into.longestGapMs, probe.stop());
        into.presented += presented() - presentedBefore;
        into.published += master->counters().published - publishedBefore;
        into.commits += commits - commitsBefore;
        into.moves += dragger.moves() - movesBefore;
        for (const auto& [name, ms] : cpuByThreadName()) {
            const auto before = threadsBefore.find(name);
            into.cpuMs[name] += ms - (before == threadsBefore.end() ? 0.0 : before->second);
        }
        // The last commit lands and the views settle before the next slice.
        runFor(0.1);
    };
    const int slices = std::max(1, static_cast<int>(std::lround(seconds / kSliceSeconds)));
    std::printf("output windows: %zu, on a %dx%d screen; %d s of each kind in alternating slices of %.0f s\n",
                app.outputWindows().size(), screens[1]->size().width(), screens[1]->size().height(),
                static_cast<int>(slices * kSliceSeconds), kSliceSeconds);
    std::printf("load average before the output frames: %s\n", loadAverage().c_str());
    std::fflush(stdout);
    for (int i = 0; i < slices; ++i) {
        slice(false, still);
        slice(true, dragging);
    }
    QObject::disconnect(counted);
    const auto line = [](const char* what, const FrameCounts& c) {
        std::printf("%-34s %6lld frames presented in %6.2f s (%6.2f/s), %6llu master frames published (%6.2f/s), "
                    "%5lld moves, %5lld commits, main thread's CPU %.0f ms/s, longest gap of a 1 ms probe %.2f ms\n",
                    what, static_cast<long long>(c.presented), c.seconds, static_cast<double>(c.presented) / c.seconds,
                    static_cast<unsigned long long>(c.published), static_cast<double>(c.published) / c.seconds,
                    static_cast<long long>(c.moves), static_cast<long long>(c.commits), c.mainCpuMs / c.seconds,
                    c.longestGapMs);
    };
    line("output windows, not dragging:", still);
    line("output windows, dragging:", dragging);
    std::printf("  the longest single event while dragging: %.2f ms (event %s)\n", application.longestMs,
                qUtf8Printable(application.longestWhat));
    std::vector<std::pair<double, std::string>> added;
    for (const auto& [name, ms] : dragging.cpuMs) {
        const auto found = still.cpuMs.find(name);
        const double stillRate = found == still.cpuMs.end() ? 0.0 : found->second / still.seconds;
        added.emplace_back(ms / dragging.seconds - stillRate, name);
    }
    std::sort(added.rbegin(), added.rend());
    const auto perSecond = [](const std::map<std::string, double>& ms, const std::string& name, double seconds) {
        const auto found = ms.find(name);
        return found == ms.end() ? 0.0 : found->second / seconds;
    };
    std::vector<std::pair<double, std::string>> events;
    for (const auto& [name, ms] : dragging.eventCpuMs)
        events.emplace_back(ms / dragging.seconds - perSecond(still.eventCpuMs, name, still.seconds), name);
    std::sort(events.rbegin(), events.rend());
    std::printf("  main-thread CPU by receiver (event type), dragging / not dragging (ms per second):\n");
    for (size_t i = 0; i < std::min<size_t>(events.size(), kThreadRows); ++i)
        std::printf("    %-48s %7.1f %7.1f\n", events[i].second.c_str(),
                    perSecond(dragging.eventCpuMs, events[i].second, dragging.seconds),
                    perSecond(still.eventCpuMs, events[i].second, still.seconds));
    std::printf("  CPU by thread name, dragging / not dragging (ms per second):\n");
    for (size_t i = 0; i < std::min<size_t>(added.size(), kThreadRows); ++i) {
        const std::string& name = added[i].second;
        const auto found = still.cpuMs.find(name);
        std::printf("    %-28s %7.1f %7.1f\n", name.c_str(), dragging.cpuMs[name] / dragging.seconds,
                    found == still.cpuMs.end() ? 0.0 : found->second / still.seconds);
    }
    const double ratio = (static_cast<double>(dragging.presented) / dragging.seconds) /
                         std::max(1e-9, static_cast<double>(still.presented) / still.seconds);
    std::printf("%-58s %9.4f (goal >= %.2f)%s\n", "output-window frames presented, dragging / not dragging", ratio,
                kFramesGoal, ratio >= kFramesGoal ? "" : "  MISSED");
    std::printf("load average after the output frames: %s\n", loadAverage().c_str());

    app.playlistManager().services().outputWindows->closeAllWindows();
    patchBay.window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    windows.detachFromApplication();
    app.finish();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application's own wiring below keeps its settings in a profile
    // of its own.
    QTemporaryDir profile;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(profile.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ProbedApplication application(argc, argv);
    std::printf("load average %s; platform %s\n", loadAverage().c_str(),
                qUtf8Printable(QGuiApplication::platformName()));
    measureInteractions(application);
    const int status = measureOutputFrames(application, outputSeconds(argc, argv));
    QCoreApplication::sendPostedEvents();
    return status;
}
