// The monitor strip as an operator runs it, on the application's own
// wiring (app::Application and program::MainWindowAssembly in a 1920 x 1080
// main window): two 1080p60 H.264 clips with sound, one on air through its
// real player and the real 60 Hz master renderer, the other playing in the
// preview. Two runs of --seconds each (default 60): the preview monitor, the
// live program monitor and the meter shown, then the same with those three
// hidden. Reported, against the 16.7 ms frame (goals in brackets):
// - the panels' main-thread time per frame (median <= 0.15, 99th
//   percentile <= 0.5): every event delivered to an object of the monitor
//   strip or the controls under it (paints, the posted updates of the
//   pictures, the meter's tick, the view models' coalesced refreshes, the
//   animations' repaints), timed around its delivery in
//   QApplication::notify, summed per frame of the run; CPU time of the main
//   thread and wall time both (slots the panels connect straight to the
//   hub's signals run inside the hub's own events and are not counted;
//   the repaints and posted refreshes they cause are);
// - the longest gap between two ticks of a 1 ms probe timer on the main
//   thread (<= 1 frame);
// - the players' frames dropped as late, shown minus hidden (0 added);
// - master frames published, shown / hidden (>= 0.98), and program monitor
//   frames presented / master frames published while shown (>= 0.95).
// Also printed: the panels' time by kind of event and by receiver, all of
// the main thread's event time per frame, and the load average at the start
// and the end (the figures move with it).
//
// A fresh profile in a temporary folder (XDG folders), no test harness: the
// animations run as an operator sees them. Needs a display with OpenGL
// (scripts/test-env.sh gives Xvfb and llvmpipe, a software rasteriser).
// The clips are made with the ffmpeg command line into the build's
// bench-media folder, or --media DIR, and kept for later runs.
// Usage: tv_bench_monitor_strip [--seconds N] [--media DIR]

#include "app/Application.h"
#include "devices/NDIOutputManager.h"
#include "media/FrameBus.h"
#include "media/MediaEnginePlayer.h"
#include "model/PlaylistItem.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "program/MainWindowAssembly.h"
#include "project/CueAdder.h"
#include "support/ProgramFolder.h"
#include "ui/UiBenchFigures.h"
#include "ui/monitors/AudioMeterBarView.h"
#include "ui/monitors/GlobalControlsView.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorsView.h"
#include "ui/monitors/PreviewPictureSurface.h"
#include "ui/monitors/ProjectOutputVideoView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"
#include "ui/shell/WelcomeOnboardingView.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tv;
using namespace tv::bench::ui;

constexpr double kDefaultSeconds = 60;
constexpr double kSettleSeconds = 2.0;     // before each run: the visibility change and its layout settle
constexpr double kClipMarginSeconds = 20;  // start-up, the GO's transition, the settles
constexpr std::chrono::seconds kReadyDeadline{60};
constexpr int kTopReceivers = 8;

struct Settings {
    double seconds = kDefaultSeconds;
    QString media;
};

Settings parse(int argc, char** argv)
{
    Settings settings;
    settings.media = QString::fromStdString(tv::test::besideProgram(TV_BENCH_MEDIA_DIR_FROM_PROGRAM));
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            settings.seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--media") == 0)
            settings.media = QString::fromLocal8Bit(argv[i + 1]);
    }
    return settings;
}

// A 1080p60 H.264 clip of testsrc2 (turned by `hue` degrees, so the two
// monitors differ) with a stereo sine, made unless it is there.
QString clip(const QString& folder, const char* name, int seconds, int hue, int frequency)
{
    const QString path = QDir(folder).filePath(QStringLiteral("strip_%1_1080p60_%2s.mp4").arg(QLatin1String(name)).arg(seconds));
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(folder);
    const QString partial = path + QStringLiteral(".tmp.mp4");
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=60:duration=" +
        std::to_string(seconds) + ",hue=h=" + std::to_string(hue) +
        " -f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000:duration=" +
        std::to_string(seconds) +
        " -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -ac 2 -f mp4 '" + partial.toStdString() + "'";
    std::printf("making %s\n", qUtf8Printable(path));
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0 || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        return {};
    }
    return path;
}

struct Tally {
    double cpuMs = 0;
    qint64 events = 0;
    void add(double ms)
    {
        cpuMs += ms;
        ++events;
    }
};

// Main-thread time of the events delivered to the panels, per 60 Hz frame
// of a run, and of every event (the outermost delivery of each).
class EventClock {
public:
    void setPanels(std::vector<const QObject*> roots) { roots_ = std::move(roots); }

    void start(double seconds)
    {
        const auto frames = static_cast<size_t>(std::ceil(seconds * 1000.0 / kFrameMs)) + 1;
        panelCpu_.assign(frames, 0.0);
        panelWall_.assign(frames, 0.0);
        allCpuMs_ = 0;
        byKind_.clear();
        byReceiver_.clear();
        longestEventMs_ = 0;
        longestEvent_.clear();
        start_ = Clock::now();
        running_ = true;
    }
    void stop()
    {
        if (depth_ != 0)
            std::printf("still open at the end of the run: %s (depth %d)\n", openEvent_.c_str(), depth_);
        running_ = false;
        ranMs_ = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }

    template <typename Deliver>
    bool deliver(QObject* receiver, QEvent* event, Deliver&& call)
    {
        // Events of the queues' own threads pass through here as well.
        if (!running_ || QThread::currentThread() != mainThread_)
            return call();
        const bool outer = depth_ == 0;
        const bool panel = panelDepth_ == 0 && isPanel(receiver);
        // Inside an outer event, the paints of other widgets are timed too,
        // to name the longest one of the longest event.
        const bool nestedPaint = !outer && event->type() == QEvent::Paint;
        if (!outer && !panel && !nestedPaint)
            return call();
        if (outer) {
            longestPaintMs_ = 0;
            longestPaint_.clear();
        }
        const auto wallStart = Clock::now();
        const double cpuStart = threadCpuMs();
        const QEvent::Type type = event->type();
        const char* className = receiver->metaObject()->className();
        if (outer)
            openEvent_ = describe(type, className);
        ++depth_;
        panelDepth_ += panel ? 1 : 0;
        const bool result = call();
        panelDepth_ -= panel ? 1 : 0;
        --depth_;
        const double cpu = threadCpuMs() - cpuStart;
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count();
        if (nestedPaint && wall > longestPaintMs_) {
            longestPaintMs_ = wall;
            longestPaint_ = std::string(className) + " " + std::to_string(wall) + " ms";
        }
        if (outer) {
            allCpuMs_ += cpu;
            if (wall > longestEventMs_) {
                longestEventMs_ = wall;
                longestEvent_ = describe(type, className) + ", CPU " + std::to_string(cpu) + " ms" +
                                (longestPaint_.empty() ? std::string() : "; longest paint in it: " + longestPaint_);
            }
        }
        if (panel) {
            const auto frame = static_cast<size_t>(
                std::chrono::duration<double, std::milli>(wallStart - start_).count() / kFrameMs);
            if (frame < panelCpu_.size()) {
                panelCpu_[frame] += cpu;
                panelWall_[frame] += wall;
            }
            byKind_[kindOf(type)].add(cpu);
            byReceiver_[describe(type, className)].add(cpu);
        }
        return result;
    }

    [[nodiscard]] const std::vector<double>& panelCpu() const { return panelCpu_; }
    [[nodiscard]] const std::vector<double>& panelWall() const { return panelWall_; }
    [[nodiscard]] double allCpuMs() const { return allCpuMs_; }
    [[nodiscard]] double ranMs() const { return ranMs_; }
    [[nodiscard]] const std::map<std::string, Tally>& byKind() const { return byKind_; }
    [[nodiscard]] const std::map<std::string, Tally>& byReceiver() const { return byReceiver_; }
    [[nodiscard]] double longestEventMs() const { return longestEventMs_; }
    [[nodiscard]] const std::string& longestEvent() const { return longestEvent_; }

private:
    bool isPanel(const QObject* receiver) const
    {
        for (const QObject* o = receiver; o; o = o->parent())
            if (std::find(roots_.begin(), roots_.end(), o) != roots_.end())
                return true;
        return false;
    }
    static std::string kindOf(QEvent::Type type)
    {
        switch (type) {
        case QEvent::Paint:
            return "paint";
        case QEvent::MetaCall:
            return "posted call";
        case QEvent::Timer:
            return "timer";
        default:
            return "other";
        }
    }
    static std::string describe(QEvent::Type type, const char* className)
    {
        return kindOf(type) + (type == QEvent::Paint || type == QEvent::MetaCall || type == QEvent::Timer
                                   ? std::string()
                                   : " " + std::to_string(static_cast<int>(type))) +
               " to " + className;
    }

    std::vector<const QObject*> roots_;
    const QThread* mainThread_ = QThread::currentThread();
    std::atomic<bool> running_{false};
    int depth_ = 0;
    int panelDepth_ = 0;
    Clock::time_point start_;
    std::vector<double> panelCpu_;   // ms per frame
    std::vector<double> panelWall_;  // ms per frame
    double allCpuMs_ = 0;
    double ranMs_ = 0;
    std::map<std::string, Tally> byKind_;
    std::map<std::string, Tally> byReceiver_;
    double longestEventMs_ = 0;
    std::string longestEvent_;
    std::string openEvent_;
    double longestPaintMs_ = 0;  // of the outer event being delivered
    std::string longestPaint_;
};

class TimedApplication final : public QApplication {
public:
    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override
    {
        return clock.deliver(receiver, event, [&] { return QApplication::notify(receiver, event); });
    }
    EventClock clock;
};

// The longest gap between the ticks of a 1 ms timer on the main thread.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double gapMs = std::chrono::duration<double, std::milli>(now - last_).count();
            if (gapMs > longestMs_) {
                longestMs_ = gapMs;
                longestEnd_ = now;
            }
            last_ = now;
        });
    }
    void start()
    {
        longestMs_ = 0;
        last_ = Clock::now();
        timer_.start();
    }
    double stop()
    {
        timer_.stop();
        return longestMs_;
    }
    // When the longest gap ended, in seconds of the monotonic clock (that of
    // `perf record -k CLOCK_MONOTONIC`, to find the stall in a trace).
    [[nodiscard]] double longestEndSeconds() const
    {
        return std::chrono::duration<double>(longestEnd_.time_since_epoch()).count();
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    Clock::time_point longestEnd_;
    double longestMs_ = 0;
};

bool waitUntil(const std::function<bool()>& done, const char* what)
{
    const auto deadline = Clock::now() + kReadyDeadline;
    while (!done()) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "timed out waiting for %s\n", what);
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Counts {
    media::MediaEnginePlayer::PlaybackStatistics preview;
    media::MediaEnginePlayer::PlaybackStatistics program;
    std::uint64_t published = 0;
    qint64 monitorPresented = 0;
    qint64 previewPresented = 0;

    Counts operator-(const Counts& o) const
    {
        Counts d;
        d.preview.framesShown = preview.framesShown - o.preview.framesShown;
        d.preview.framesDroppedLate = preview.framesDroppedLate - o.preview.framesDroppedLate;
        d.program.framesShown = program.framesShown - o.program.framesShown;
        d.program.framesDroppedLate = program.framesDroppedLate - o.program.framesDroppedLate;
        d.published = published - o.published;
        d.monitorPresented = monitorPresented - o.monitorPresented;
        d.previewPresented = previewPresented - o.previewPresented;
        return d;
    }
    [[nodiscard]] std::int64_t droppedLate() const { return preview.framesDroppedLate + program.framesDroppedLate; }
};

struct Run {
    Counts counts;
    std::vector<double> panelCpu;
    std::vector<double> panelWall;
    double allCpuPerFrameMs = 0;
    double longestStallMs = 0;
    double longestStallEndSeconds = 0;
    double longestEventMs = 0;
    std::string longestEvent;
    std::map<std::string, Tally> byKind;
    std::map<std::string, Tally> byReceiver;
    double seconds = 0;
};

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(static_cast<double>(values.size()) * q))];
}

void row(const char* what, double shown, double hidden, const char* goal, bool met)
{
    std::printf("%-52s %9.4f %9.4f   %s%s\n", what, shown, hidden, goal, met ? "" : "  MISSED");
}

void printBreakdown(const char* title, const std::map<std::string, Tally>& tallies, double seconds, int limit)
{
    std::vector<std::pair<double, std::string>> sorted;
    for (const auto& [name, tally] : tallies)
        sorted.emplace_back(tally.cpuMs, name);
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("%s (main-thread CPU ms per second, events per second):\n", title);
    for (int i = 0; i < limit && i < static_cast<int>(sorted.size()); ++i) {
        const std::string& name = sorted[static_cast<size_t>(i)].second;
        std::printf("  %8.3f %7.1f  %s\n", sorted[static_cast<size_t>(i)].first / seconds,
                    static_cast<double>(tallies.at(name).events) / seconds, name.c_str());
    }
}

int measure(TimedApplication& app, const Settings& settings, const QString& programClip, const QString& previewClip);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs a display with OpenGL (run under scripts/test-env.sh)\n");
        return 1;
    }
    const Settings settings = parse(argc, argv);
    // A fresh profile of our own; no harness, so the panels animate.
    QTemporaryDir profile;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(profile.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    qunsetenv("TV_TEST_HARNESS");

    // One length for every run up to the default, so that shorter runs use the same files.
    const int clipSeconds = static_cast<int>(
        std::ceil(2 * (std::max(settings.seconds, kDefaultSeconds) + kSettleSeconds) + kClipMarginSeconds));
    const QString programClip = clip(settings.media, "program", clipSeconds, 0, 440);
    const QString previewClip = clip(settings.media, "preview", clipSeconds, 120, 660);
    if (programClip.isEmpty() || previewClip.isEmpty()) {
        std::fprintf(stderr, "ffmpeg could not make the clips in %s\n", qUtf8Printable(settings.media));
        return 1;
    }

    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TimedApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    if (!media::FrameBus::shared().device()) {
        std::fprintf(stderr, "no GPU device for the master renderer (run under scripts/test-env.sh)\n");
        return 1;
    }
    (void)platform::UserDefaults::standard().setBool(
        QString::fromLatin1(ui::WelcomeOnboardingView::kCompletedFirstRunKey), true);

    const int status = measure(app, settings, programClip, previewClip);
    // Players let go on their own threads during the application's shutdown
    // are released by calls queued to this thread: run them while the audio
    // engine they leave is still there.
    QCoreApplication::sendPostedEvents();
    return status;
}

namespace {

int measure(TimedApplication& app, const Settings& settings, const QString& programClip, const QString& previewClip)
{
    app::Application application{ui::makeShellPresenters()};
    program::MainWindowAssembly windows(application);
    ui::MainWindow& window = windows.window();
    window.move(0, 0);
    window.resize(1920, 1080);
    window.show();

    auto* strip = window.findChild<ui::MonitorsView*>();
    auto* controls = window.findChild<ui::GlobalControlsView*>();
    project::CueAddHost* adds = application.cueAdds();
    devices::NDIOutputManager* master = application.ndiOutput();
    if (!strip || !controls || !adds || !master) {
        std::fprintf(stderr, "the application has no monitor strip, controls, cue adder or master renderer\n");
        return 1;
    }
    playout::PlaylistManager& hub = application.playlistManager();
    playout::PlaybackEngine& engine = hub.playbackEngine();

    project::CueAdder adder(*adds);
    adder.addCue(QUrl::fromLocalFile(programClip));
    adder.addCue(QUrl::fromLocalFile(previewClip));
    if (!waitUntil(
            [&] {
                return hub.items().size() == 2 && hub.items()[0].duration > 0 && hub.items()[1].duration > 0;
            },
            "the two cues and their metadata"))
        return 1;
    const QUuid onAir = hub.items()[0].id;
    const QUuid previewed = hub.items()[1].id;
    adds->selectItem(onAir);
    engine.take();
    if (!waitUntil(
            [&] {
                const auto cue = engine.currentProgramItem(engine.activeBufferSide());
                return cue && cue->id == onAir && hub.isProgramPlaying() && !engine.isTransitioning();
            },
            "the program cue on air"))
        return 1;
    adds->selectItem(previewed);
    if (!waitUntil([&] { return engine.previewMediaPlayer() != nullptr; }, "the preview player"))
        return 1;
    hub.playoutStateMachine().playPreview();
    if (!waitUntil([&] { return engine.isPreviewPlaying(); }, "the preview playing"))
        return 1;

    ui::MonitorPictureSurface* monitor = strip->programMonitor()->picture();
    QWidget* previewPanel = strip->previewPanel();
    auto* previewSurface = previewPanel ? previewPanel->findChild<ui::PreviewPictureSurface*>() : nullptr;
    const std::vector<QWidget*> shownOrHidden = {previewPanel, strip->programMonitor(), strip->meter()};
    app.clock.setPanels({strip, controls});

    const auto counts = [&] {
        Counts c;
        if (const auto& player = engine.previewMediaPlayer())
            c.preview = player->statistics();
        if (const auto& player = engine.programMediaPlayer(engine.activeBufferSide()))
            c.program = player->statistics();
        c.published = master->counters().published;
        c.monitorPresented = monitor->framesPresented();
        c.previewPresented = previewSurface ? previewSurface->framesPresented() : 0;
        return c;
    };
    StallProbe probe;
    const auto run = [&](bool shown) {
        for (QWidget* widget : shownOrHidden)
            widget->setVisible(shown);
        runFor(kSettleSeconds);
        Run r;
        const Counts before = counts();
        app.clock.start(settings.seconds);
        probe.start();
        runFor(settings.seconds);
        r.longestStallMs = probe.stop();
        r.longestStallEndSeconds = probe.longestEndSeconds();
        app.clock.stop();
        r.counts = counts() - before;
        r.seconds = app.clock.ranMs() / 1000.0;
        r.panelCpu = app.clock.panelCpu();
        r.panelWall = app.clock.panelWall();
        r.allCpuPerFrameMs = app.clock.allCpuMs() / (app.clock.ranMs() / kFrameMs);
        r.longestEventMs = app.clock.longestEventMs();
        r.longestEvent = app.clock.longestEvent();
        r.byKind = app.clock.byKind();
        r.byReceiver = app.clock.byReceiver();
        return r;
    };

    std::printf("load average at the start: %s\n", loadAverage().c_str());
    std::printf("platform %s; window %d x %d; preview monitor %d x %d, program monitor %d x %d; %.0f s per run\n",
                qUtf8Printable(QGuiApplication::platformName()), window.width(), window.height(),
                previewSurface ? previewSurface->width() : 0, previewSurface ? previewSurface->height() : 0,
                monitor->width(), monitor->height(), settings.seconds);
    std::fflush(stdout);
    const Run shown = run(true);
    const Run hidden = run(false);
    for (QWidget* widget : shownOrHidden)
        widget->setVisible(true);

    std::printf("%-52s %9s %9s   %s\n", "(fractions of the 16.7 ms frame)", "shown", "hidden", "goal");
    const auto frames = [](const std::vector<double>& ms, double q) { return percentile(ms, q) / kFrameMs; };
    row("panels' main-thread time per frame, median (CPU)", frames(shown.panelCpu, 0.5), frames(hidden.panelCpu, 0.5),
        "<= 0.15", frames(shown.panelCpu, 0.5) <= 0.15);
    row("  99th percentile (CPU)", frames(shown.panelCpu, 0.99), frames(hidden.panelCpu, 0.99), "<= 0.5",
        frames(shown.panelCpu, 0.99) <= 0.5);
    row("  median (wall)", frames(shown.panelWall, 0.5), frames(hidden.panelWall, 0.5), "<= 0.15",
        frames(shown.panelWall, 0.5) <= 0.15);
    row("  99th percentile (wall)", frames(shown.panelWall, 0.99), frames(hidden.panelWall, 0.99), "<= 0.5",
        frames(shown.panelWall, 0.99) <= 0.5);
    row("  worst frame (wall)", frames(shown.panelWall, 1.0), frames(hidden.panelWall, 1.0), "", true);
    row("all main-thread events per frame, mean (CPU)", shown.allCpuPerFrameMs / kFrameMs,
        hidden.allCpuPerFrameMs / kFrameMs, "", true);
    row("longest main-thread stall (1 ms probe)", shown.longestStallMs / kFrameMs, hidden.longestStallMs / kFrameMs,
        "<= 1", shown.longestStallMs <= kFrameMs);
    std::printf("  longest stall ended at monotonic %.6f s (shown), %.6f s (hidden)\n", shown.longestStallEndSeconds,
                hidden.longestStallEndSeconds);
    std::printf("  longest event: shown %.2f ms (%s), hidden %.2f ms (%s)\n", shown.longestEventMs,
                shown.longestEvent.c_str(), hidden.longestEventMs, hidden.longestEvent.c_str());
    std::printf("%-52s %9lld %9lld   shown - hidden = 0%s\n", "frames dropped late (preview + program)",
                static_cast<long long>(shown.counts.droppedLate()), static_cast<long long>(hidden.counts.droppedLate()),
                shown.counts.droppedLate() - hidden.counts.droppedLate() <= 0 ? "" : "  MISSED");
    std::printf("  preview %lld of %lld shown, program %lld of %lld shown (while shown); %lld and %lld (hidden)\n",
                static_cast<long long>(shown.counts.preview.framesDroppedLate),
                static_cast<long long>(shown.counts.preview.framesShown),
                static_cast<long long>(shown.counts.program.framesDroppedLate),
                static_cast<long long>(shown.counts.program.framesShown),
                static_cast<long long>(hidden.counts.preview.framesDroppedLate),
                static_cast<long long>(hidden.counts.program.framesDroppedLate));
    const double publishedRatio = static_cast<double>(shown.counts.published) / std::max<double>(1, static_cast<double>(hidden.counts.published));
    std::printf("%-52s %9llu %9llu   shown / hidden %.4f (>= 0.98)%s\n", "master frames published",
                static_cast<unsigned long long>(shown.counts.published),
                static_cast<unsigned long long>(hidden.counts.published), publishedRatio,
                publishedRatio >= 0.98 ? "" : "  MISSED");
    const double presentedRatio = static_cast<double>(shown.counts.monitorPresented) /
                                  std::max<double>(1, static_cast<double>(shown.counts.published));
    std::printf("%-52s %9lld %9lld   / master published %.4f (>= 0.95)%s\n", "program monitor frames presented",
                static_cast<long long>(shown.counts.monitorPresented),
                static_cast<long long>(hidden.counts.monitorPresented), presentedRatio,
                presentedRatio >= 0.95 ? "" : "  MISSED");
    std::printf("%-52s %9lld %9lld   (preview player shown %lld)\n", "preview monitor frames presented",
                static_cast<long long>(shown.counts.previewPresented),
                static_cast<long long>(hidden.counts.previewPresented),
                static_cast<long long>(shown.counts.preview.framesShown));
    printBreakdown("panels by kind, shown", shown.byKind, shown.seconds, 4);
    printBreakdown("panels by receiver, shown", shown.byReceiver, shown.seconds, kTopReceivers);
    printBreakdown("panels by receiver, hidden", hidden.byReceiver, hidden.seconds, 4);
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    std::fflush(stdout);

    windows.detachFromApplication();
    application.finish();
    return 0;
}

}  // namespace
