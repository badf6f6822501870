// The soak run: the application, built as main() builds it (a fresh
// profile, the main window, the show document opened as from the command
// line, Project Output open, GO), plays a looping show for a set time and
// prints, once a minute, its resident memory (read at the minute, and the
// lowest read during it, which frames in flight do not move), malloc arenas (count, bytes
// taken from the system, bytes free inside them), threads, file descriptors,
// and the frames that came late or were dropped: player frames dropped as
// late, render ticks skipped or coalesced, output-window frames presented
// and output-window ticks coalesced or dropped. At the end it states the growth after the warm-up against the
// goal (the floors' least-squares trend under 1 % an hour, and the lowest
// floor of the last minutes under 20 MB above that of the first minutes
// after the warm-up), whether threads and descriptors stayed
// flat, and whether the document is unchanged.
//
// The show: a 6 s 1080p H.264 clip with a 440 Hz tone, a 5 s still, a 5 s
// HAP clip and a 4 s wait, each following on to the next and the last back
// to the first, with 1 s dissolves. --engine picks another show, one for
// each engine where a leak could hide (see kEngines).
//
// Usage: tv_bench_soak [--minutes N] [--warm-up N] [--load [N]]
//                      [--engine NAME] [--media DIR]
//   --minutes N   play for N minutes (default 3; a soak runs 120)
//   --warm-up N   minutes before the growth is measured (default 5, or a
//                 third of a shorter run)
//   --load [N]    N busy processes (default: one per core) load the
//                 machine for the whole run
//   --engine NAME show (default), matrix-eq, composition, ndi,
//                 frameshare, osc, stagesync
// Needs a display: scripts/with-two-screens.sh inside scripts/test-env.sh.

#include "app/ProcessFigures.h"
#include "app/SoakEngines.h"

#include "app/Application.h"
#include "devices/NDIOutputManager.h"
#include "media/FrameBus.h"
#include "media/MediaEnginePlayer.h"
#include "media/PixelBuffer.h"
#include "output/DisplayOutputWindow.h"
#include "platform/ProcessAllocator.h"
#include "platform/UserDefaults.h"
#include "playout/OutputWindows.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "program/MainWindowAssembly.h"
#include "ui/monitors/TakeButton.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"
#include "ui/shell/WelcomeOnboardingView.h"

#include "support/ProgramFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tv::bench::ProcessFigures;

constexpr int kDefaultMinutes = 3;
constexpr int kDefaultWarmUpMinutes = 5;
// The goal after the warm-up: growth per hour, as a share of the resident
// size at the end of the warm-up, and growth over the whole run.
constexpr double kGrowthPerHourGoal = 0.01;
constexpr double kGrowthGoalMiB = 20.0;
// The most minutes at each end of the run whose lowest floors are compared.
constexpr int kFloorWindowMinutes = 10;
// Starting, opening the document and the first frames on a loaded machine.
constexpr int kStepMilliseconds = 120'000;
// How often the run looks at what is on air (takes are counted from it).
constexpr int kWatchIntervalMilliseconds = 50;
// How often, in looks, the resident size is read for the minute's floor:
// at every look, since four 1080p layers leave few moments with no frame in
// flight, and reads once a second missed them in some minutes and caught
// them in others (floors 36 MiB apart from one minute to the next).
constexpr int kResidentSampleEveryLooks = 1;  // 20 times a second

struct Options {
    int minutes = kDefaultMinutes;
    std::optional<int> warmUpMinutes;
    int loadProcesses = 0;
    QString engine = QStringLiteral("show");
    QString mediaFolder;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        const auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--minutes") {
            const char* value = next();
            if (!value || (options.minutes = std::atoi(value)) <= 0)
                return std::nullopt;
        } else if (arg == "--warm-up") {
            const char* value = next();
            if (!value || std::atoi(value) < 0)
                return std::nullopt;
            options.warmUpMinutes = std::atoi(value);
        } else if (arg == "--load") {
            options.loadProcesses = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
            if (i + 1 < argc && std::atoi(argv[i + 1]) > 0)
                options.loadProcesses = std::atoi(argv[++i]);
        } else if (arg == "--engine") {
            const char* value = next();
            if (!value)
                return std::nullopt;
            options.engine = QString::fromLocal8Bit(value);
        } else if (arg == "--media") {
            const char* value = next();
            if (!value)
                return std::nullopt;
            options.mediaFolder = QString::fromLocal8Bit(value);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Busy processes on every core for the whole run; they die with the run.
class MachineLoad {
public:
    explicit MachineLoad(int processes)
    {
        const pid_t parent = getpid();
        for (int i = 0; i < processes; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit(0);
                volatile std::uint64_t spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (child > 0)
                children_.push_back(child);
        }
    }
    ~MachineLoad()
    {
        for (const pid_t child : children_)
            kill(child, SIGKILL);
        for (const pid_t child : children_)
            waitpid(child, nullptr, 0);
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

private:
    std::vector<pid_t> children_;
};

bool waitFor(const char* what, const std::function<bool()>& done, int milliseconds = kStepMilliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "tv_bench_soak: no %s after %d s\n", what, milliseconds / 1000);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

template <typename T = QAbstractButton>
T* visibleNamed(QWidget& root, const QString& accessibleName)
{
    for (T* widget : root.findChildren<T*>()) {
        if (widget->isVisible() && widget->accessibleName() == accessibleName)
            return widget;
    }
    return nullptr;
}

// A press and release in the middle of `widget`, as a hand gives them.
void click(QWidget& widget)
{
    const QPointF centre = QRectF(widget.rect()).center();
    const QPointF global = widget.mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

// What was on air, counted as the run watches: each change of the cue on
// air of the active buffer is a take.
class TakeCounter {
public:
    explicit TakeCounter(tv::playout::PlaybackEngine& engine) : engine_(engine) {}
    void look()
    {
        const auto& cue = engine_.currentProgramItem(engine_.activeBufferSide());
        const QUuid onAir = cue ? cue->id : QUuid();
        if (onAir != last_ && !onAir.isNull())
            ++takes_;
        last_ = onAir;
    }
    [[nodiscard]] long long takes() const { return takes_; }

private:
    tv::playout::PlaybackEngine& engine_;
    QUuid last_;
    long long takes_ = 0;
};

struct FrameCounts {
    long long playerFramesShown = 0;
    long long playerFramesLate = 0;
    unsigned long long renderTicks = 0;
    unsigned long long renderTicksLate = 0;  // coalesced or skipped with a render outstanding
    unsigned long long published = 0;
    long long presented = 0;
    long long presentTicksLate = 0;  // output-window ticks coalesced or dropped with a draw outstanding
};

FrameCounts frameCounts(tv::app::Application& application)
{
    FrameCounts counts;
    const auto players = tv::media::MediaEnginePlayer::processStatistics();
    counts.playerFramesShown = players.framesShown;
    counts.playerFramesLate = players.framesDroppedLate;
    if (tv::devices::NDIOutputManager* master = application.ndiOutput()) {
        const auto c = master->counters();
        counts.renderTicks = c.ticks;
        counts.renderTicksLate = c.ticksCoalesced + c.ticksSkippedInFlight;
        counts.published = c.published;
    }
    for (const tv::output::DisplayOutputWindow* window : application.outputWindows()) {
        counts.presented += window->presentedFrames();
        const auto c = window->renderer().counters();
        counts.presentTicksLate += c.ticksCoalesced + c.ticksDropped;
    }
    return counts;
}

double mib(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

struct Row {
    int minute = 0;
    ProcessFigures figures;
    // The lowest resident size read during the minute: frames in flight
    // (a dozen 8 MiB buffers come and go each second) move a single read by
    // tens of MiB; the floor shows what stays.
    std::int64_t floorKiB = 0;
};

// Least-squares slope of the floors from `first` on, in KiB a minute.
double floorSlopeKiBPerMinute(const std::vector<Row>& rows, std::size_t first)
{
    const std::size_t n = rows.size() - first;
    if (n < 2)
        return 0.0;
    double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (std::size_t i = first; i < rows.size(); ++i) {
        const double x = rows[i].minute;
        const double y = static_cast<double>(rows[i].floorKiB);
        sumX += x;
        sumY += y;
        sumXY += x * y;
        sumXX += x * x;
    }
    const double count = static_cast<double>(n);
    return (count * sumXY - sumX * sumY) / (count * sumXX - sumX * sumX);
}

// The lowest floor of `count` rows from `first` on. Where several players
// decode at once (four layers, two compositions crossing) even a minute's
// floor moves by tens of MiB with the frames their decoders hold, and the
// growth from one single minute to another is mostly that; the lowest of
// several minutes is what stays.
std::int64_t lowestFloorKiB(const std::vector<Row>& rows, std::size_t first, std::size_t count)
{
    std::int64_t lowest = rows[first].floorKiB;
    for (std::size_t i = first; i < first + count; ++i)
        lowest = std::min(lowest, rows[i].floorKiB);
    return lowest;
}

void printHeader()
{
    std::printf("%4s %8s %9s %7s %9s %9s %9s %9s %7s %4s %6s %7s %7s %7s %7s %9s %7s\n", "min", "RSS MiB", "floor MiB",
                "arenas", "arena MiB", "free MiB", "used MiB", "mmap MiB", "threads", "fds", "takes", "shown", "late",
                "r.late", "pub", "presented", "o.late");
}

void printRow(const Row& row, const FrameCounts& delta, long long takes)
{
    const ProcessFigures& f = row.figures;
    std::printf("%4d %8.1f %9.1f %7d %9.1f %9.1f %9.1f %9.1f %7d %4d %6lld %7lld %7lld %7llu %7llu %9lld %7lld   load %s\n",
                row.minute, static_cast<double>(f.residentKiB) / 1024.0, static_cast<double>(row.floorKiB) / 1024.0,
                f.mallocArenas, mib(f.arenaBytes),
                mib(f.arenaFreeBytes), mib(f.inUseBytes), mib(f.mappedBytes), f.threads, f.fileDescriptors, takes,
                delta.playerFramesShown, delta.playerFramesLate, delta.renderTicksLate, delta.published,
                delta.presented, delta.presentTicksLate, tv::bench::loadAverage().c_str());
    std::fflush(stdout);
}

FrameCounts minus(const FrameCounts& a, const FrameCounts& b)
{
    return FrameCounts{a.playerFramesShown - b.playerFramesShown, a.playerFramesLate - b.playerFramesLate,
                       a.renderTicks - b.renderTicks,             a.renderTicksLate - b.renderTicksLate,
                       a.published - b.published,                 a.presented - b.presented,
                       a.presentTicksLate - b.presentTicksLate};
}

// What held memory at the end of the warm-up, by kind: the mappings that
// hold resident pages, and inside the anonymous ones what the pixel buffers
// and the allocator account for.
void printHolders(const ProcessFigures& f)
{
    const auto buffers = tv::media::PixelBuffer::processStatistics();
    const tv::bench::ResidentByKind kinds = tv::bench::readResidentByKind();
    const double kib = 1.0 / 1024.0;
    std::printf("at the end of the warm-up: resident %.1f MiB = files %.1f (program, libraries, fonts) + main heap "
                "%.1f + JACK server's segments %.1f + other shared memory %.1f + anonymous %.1f MiB\n",
                static_cast<double>(f.residentKiB) * kib, static_cast<double>(kinds.filesKiB) * kib,
                static_cast<double>(kinds.mainHeapKiB) * kib, static_cast<double>(kinds.jackKiB) * kib,
                static_cast<double>(kinds.sharedKiB) * kib, static_cast<double>(kinds.anonymousKiB) * kib);
    std::printf("  pixel buffers %lld live (%.1f MiB, %lld made so far); allocator: %.1f MiB in use in %d arenas "
                "(main heap included) + %.1f MiB in blocks mapped on their own (decoder frame pools, textures of the "
                "software renderer), %.1f MiB free inside the arenas\n",
                static_cast<long long>(buffers.live), mib(buffers.liveBytes), static_cast<long long>(buffers.made),
                mib(f.inUseBytes), f.mallocArenas, mib(f.mappedBytes), mib(f.arenaFreeBytes));
    std::fflush(stdout);
}

int run(QApplication& app, const Options& options)
{
    (void)app;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!tv::media::FrameBus::shared().device()) {
        std::printf("soak: skipped (needs a display with OpenGL: scripts/with-two-screens.sh inside "
                    "scripts/test-env.sh)\n");
        return 0;
    }
    QString mediaFolder = options.mediaFolder;
    if (mediaFolder.isEmpty())
        mediaFolder = QString::fromStdString(tv::test::besideProgram(TV_SOAK_MEDIA_DIR_FROM_PROGRAM));
    const std::string makeMedia = "'" + tv::test::besideProgram(TV_SOAK_MEDIA_SCRIPT_FROM_PROGRAM) + "' '" +
                                  mediaFolder.toStdString() + "'";
    if (std::system(makeMedia.c_str()) != 0) {
        std::fprintf(stderr, "tv_bench_soak: the media could not be made: %s\n", makeMedia.c_str());
        return 1;
    }
    QTemporaryDir showFolder;
    tv::bench::SoakEngine engine(options.engine, QDir(mediaFolder), QDir(showFolder.path()));
    if (!engine.isKnown()) {
        std::fprintf(stderr, "tv_bench_soak: no engine %s\n", qUtf8Printable(options.engine));
        return 2;
    }
    const auto document = engine.writeShow();
    if (!document) {
        std::fprintf(stderr, "tv_bench_soak: the show could not be written: %s\n", qUtf8Printable(document.error()));
        return 1;
    }
    QByteArray documentBytes;
    {
        QFile file(document->toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            documentBytes = file.readAll();
    }

    (void)tv::platform::UserDefaults::standard().setBool(
        QString::fromLatin1(tv::ui::WelcomeOnboardingView::kCompletedFirstRunKey), true);
    tv::app::Application application{tv::ui::makeShellPresenters()};
    tv::program::MainWindowAssembly windows(application);
    tv::ui::MainWindow& window = windows.window();
    window.resize(1280, 800);
    if (!screens.isEmpty())
        window.move(screens.front()->geometry().topLeft());
    window.show();
    window.afterRecoveryPrompt([&application, url = *document] { application.openDocuments({url}); });

    engine.setRunLength(std::chrono::minutes(options.minutes));
    tv::playout::PlaylistManager& hub = application.playlistManager();
    const std::size_t cueCount = engine.cueCount();
    if (!waitFor("show opened", [&] { return hub.items().size() == cueCount; }))
        return 1;
    if (!engine.prepare(application))
        return 1;

    if (QAbstractButton* projectOutput = visibleNamed(window, QStringLiteral("Project Output")))
        projectOutput->click();
    if (!waitFor("output window", [&] { return !application.outputWindows().empty(); }))
        return 1;
    hub.setSelectedItem(hub.items().front());
    auto* go = visibleNamed<tv::ui::TakeButton>(window, QStringLiteral("GO"));
    if (!go || !waitFor("GO enabled", [&] { return go->isTakeEnabled(); }))
        return 1;
    click(*go);
    tv::playout::PlaybackEngine& playback = hub.playbackEngine();
    if (!waitFor("cue on air", [&] { return hub.isProgramPlaying(); }))
        return 1;
    if (!engine.afterGo(application))
        return 1;

    const int warmUp = options.warmUpMinutes.value_or(std::min(kDefaultWarmUpMinutes, options.minutes / 3));
    std::printf("soak: engine %s, %d minutes (warm-up %d), %d load processes, %lld screens, %zu output windows, "
                "load %s\n",
                qUtf8Printable(options.engine), options.minutes, warmUp, options.loadProcesses,
                static_cast<long long>(screens.size()), application.outputWindows().size(),
                tv::bench::loadAverage().c_str());
    std::printf("per minute: shown = player frames shown, late = player frames dropped as late, r.late = render "
                "ticks coalesced or skipped, pub = master frames published, presented = output-window frames, o.late = "
                "output-window ticks coalesced or dropped\n");
    printHeader();

    TakeCounter takes(playback);
    QTimer watch;
    watch.setInterval(kWatchIntervalMilliseconds);
    std::int64_t minuteFloorKiB = tv::bench::readResidentKiB();
    int looks = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        takes.look();
        engine.tick(application);
        if (++looks % kResidentSampleEveryLooks == 0)
            minuteFloorKiB = std::min(minuteFloorKiB, tv::bench::readResidentKiB());
    });
    watch.start();

    std::vector<Row> rows;
    // The cue list as it stands once the cues' metadata (durations,
    // thumbnails) has come in; the run must not change it.
    std::vector<tv::model::PlaylistItem> firstMinuteItems;
    FrameCounts last = frameCounts(application);
    long long lastTakes = 0;
    const auto start = Clock::now();
    QTimer minute;
    minute.setTimerType(Qt::PreciseTimer);
    QObject::connect(&minute, &QTimer::timeout, [&] {
        Row row;
        row.minute = static_cast<int>(rows.size()) + 1;
        row.figures = tv::bench::readProcessFigures();
        row.floorKiB = std::min(minuteFloorKiB, row.figures.residentKiB);
        minuteFloorKiB = row.figures.residentKiB;
        const FrameCounts now = frameCounts(application);
        printRow(row, minus(now, last), takes.takes() - lastTakes);
        last = now;
        lastTakes = takes.takes();
        if (row.minute == 1)
            firstMinuteItems = hub.items();
        if (row.minute == warmUp)
            printHolders(row.figures);
        rows.push_back(row);
        if (row.minute >= options.minutes)
            QCoreApplication::quit();
    });
    // Each minute counted from the start, however late the last one fired.
    const auto scheduleNext = [&] {
        const auto due = start + std::chrono::minutes(rows.size() + 1);
        minute.start(std::max<int>(
            0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count())));
    };
    minute.setSingleShot(true);
    QObject::connect(&minute, &QTimer::timeout, [&] {
        if (static_cast<int>(rows.size()) < options.minutes)
            scheduleNext();
    });
    scheduleNext();
    QApplication::exec();
    watch.stop();
    minute.stop();
    const bool engineHeld = engine.finish(application);

    // ---- the verdict ----
    bool met = true;
    const Row& base = rows[std::min<std::size_t>(warmUp > 0 ? warmUp - 1 : 0, rows.size() - 1)];
    const Row& end = rows.back();
    const int measuredMinutes = end.minute - base.minute;
    if (measuredMinutes > 0) {
        const double baseMiB = static_cast<double>(base.floorKiB) / 1024.0;
        const double sampledMiB = static_cast<double>(end.figures.residentKiB - base.figures.residentKiB) / 1024.0;
        // The first and the last minutes compared: a sixth of the measured
        // run at each end, ten minutes at most.
        const auto window = static_cast<std::size_t>(std::clamp(measuredMinutes / 6, 1, kFloorWindowMinutes));
        const auto first = static_cast<std::size_t>(base.minute - 1);
        const double floorMiB = static_cast<double>(lowestFloorKiB(rows, rows.size() - window, window) -
                                                    lowestFloorKiB(rows, first, window)) /
                                1024.0;
        const double slopeMiBPerHour =
            floorSlopeKiBPerMinute(rows, static_cast<std::size_t>(base.minute - 1)) * 60.0 / 1024.0;
        const double perHour = slopeMiBPerHour / baseMiB;
        const bool growthMet = perHour < kGrowthPerHourGoal && floorMiB < kGrowthGoalMiB;
        met = met && growthMet;
        std::printf("resident growth after minute %d, over %d minutes: floor %+.1f MiB (the lowest of the last %zu "
                    "minutes against the lowest of the first %zu; read at the minute %+.1f MiB); floors' trend %+.1f "
                    "MiB an hour = %+.2f %% an hour of %.1f MiB (goal < %.0f %% an hour and < %.0f MiB)%s\n",
                    base.minute, measuredMinutes, floorMiB, window, window, sampledMiB, slopeMiBPerHour,
                    perHour * 100.0, baseMiB,
                    kGrowthPerHourGoal * 100.0, kGrowthGoalMiB, growthMet ? "" : "  MISSED");
    }
    int threadsLow = base.figures.threads;
    int threadsHigh = base.figures.threads;
    int fdsLow = base.figures.fileDescriptors;
    int fdsHigh = base.figures.fileDescriptors;
    for (std::size_t i = static_cast<std::size_t>(base.minute - 1); i < rows.size(); ++i) {
        threadsLow = std::min(threadsLow, rows[i].figures.threads);
        threadsHigh = std::max(threadsHigh, rows[i].figures.threads);
        fdsLow = std::min(fdsLow, rows[i].figures.fileDescriptors);
        fdsHigh = std::max(fdsHigh, rows[i].figures.fileDescriptors);
    }
    std::printf("threads %d...%d, file descriptors %d...%d after minute %d (a thread or descriptor of a cue "
                "being loaded at the sample shows as a step of a few; a leak as a rise)\n",
                threadsLow, threadsHigh, fdsLow, fdsHigh, base.minute);
    const FrameCounts total = frameCounts(application);
    std::printf("player frames dropped as late: %lld of %lld shown; render ticks late: %llu of %llu; output-window "
                "ticks late: %lld, frames presented: %lld; takes: %lld\n",
                total.playerFramesLate, total.playerFramesShown, total.renderTicksLate, total.renderTicks,
                total.presentTicksLate, total.presented, takes.takes());
    const bool itemsKept = hub.items() == firstMinuteItems;
    QFile file(document->toLocalFile());
    const bool documentKept = file.open(QIODevice::ReadOnly) && file.readAll() == documentBytes;
    std::printf("document unchanged: %s; cue list unchanged since minute 1: %s; %s\n", documentKept ? "yes" : "NO",
                itemsKept ? "yes" : "NO", engine.summary().c_str());
    met = met && documentKept && itemsKept && engineHeld;

    application.playlistManager().services().outputWindows->closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    windows.detachFromApplication();
    application.finish();
    std::printf("soak: %s\n", met ? "goal met" : "goal MISSED");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the application's main() does, before any thread exists.
    (void)tv::platform::configureProcessAllocator();
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: tv_bench_soak [--minutes N] [--warm-up N] [--load [N]] [--engine NAME] "
                             "[--media DIR]\n");
        return 2;
    }
    // An engine that needs the process started otherwise starts it again
    // here (and returns only when that failed).
    if (!tv::bench::SoakEngine::prepareProcess(options->engine, argv))
        return 1;
    // Before any thread exists: the busy processes are plain copies.
    MachineLoad load(options->loadProcesses);
    // The application's own wiring keeps its settings in a profile of its own.
    QTemporaryDir profile;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(profile.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    return run(app, *options);
}
