// GO to first program frame: a playlist manager on real players whose
// display links tick at 60 Hz on steady_clock, taking cues of a 1920x1080
// clip (H.264, then HAP Q) one after another, in two ways:
// - previewed: the cue is loaded as the operator's selection loads it (the
//   preview player opens it at its in point), and GO comes once the preview
//   shows its picture, so the program slot starts from that frame;
// - cold: GO comes at once after the selection, so the program player opens
//   the file and decodes its first frame itself after the GO;
// - cold, looping: the same with a looping cue, whose 2 s clip is no longer
//   than the player's loop preroll lead, so the loop's start is decoded
//   ahead as well.
// For each GO the time from take() to the first frame the incoming slot
// receives is reported in frame intervals of 1/60 s (mean, 95th and 99th
// percentile and maximum; goal <= 1), with the main thread's wall and CPU
// time inside take() and the process's CPU time from GO to the first frame
// (for the cold GO: what opening the file and decoding one frame costs,
// which a loaded machine hands out in slices) and the files the players
// opened in that time (and of those, the ones whose stream information was
// read, which decodes a throwaway first frame). Each run prints the load average. Then the main-thread time of a GO of a 3840x2160 PNG still
// against 16.7 ms, and the time from its GO to its picture in the slot (decoded on the file-work pool).
//
// The media are made with the ffmpeg command line into a temporary folder
// before any timing. Usage: tv_bench_playout_go [--gos N] (default 20)
// [--stream-info 1] (the players read every file's stream information, as
// they did before they opened files for playing; for comparison).

#include "audio/MasterAudioEngine.h"
#include "media/MediaDemuxer.h"
#include "media/MediaEnginePlayer.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/NullAudioBackend.h"
#include "platform/ProcessAllocator.h"
#include "platform/SteadyClockTickSource.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/ProgramRenderer.h"
#include "RealPlayers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

using tv::model::ActiveBuffer;

constexpr double kTickRate = 60.0;
constexpr double kFrameInterval = 1.0 / kTickRate;  // seconds

// Notes the time of the first frame each slot receives after arm().
class FirstFrameRenderer final : public tv::playout::ProgramRenderer {
public:
    void syncRenderState() override {}
    void beginTransition(ActiveBuffer, ActiveBuffer, double, double, const QString&, bool) override {}
    void completeTransition() override {}
    bool isTransitionActive() override { return false; }
    void submitProgramFrame(std::shared_ptr<tv::media::PixelBuffer>, ActiveBuffer slot, double,
                            std::uint64_t generation) override
    {
        const std::lock_guard lock(mutex_);
        if (slot == armedSlot_ && generation >= armedGeneration_ && firstFrame_ == 0.0)
            firstFrame_ = tv::platform::steadySeconds();
    }
    void clearProgramFrame(ActiveBuffer, std::uint64_t) override {}

    void arm(ActiveBuffer slot, std::uint64_t generation)
    {
        const std::lock_guard lock(mutex_);
        armedSlot_ = slot;
        armedGeneration_ = generation;
        firstFrame_ = 0.0;
    }
    [[nodiscard]] double firstFrame()
    {
        const std::lock_guard lock(mutex_);
        return firstFrame_;
    }

private:
    std::mutex mutex_;
    ActiveBuffer armedSlot_ = ActiveBuffer::a;
    std::uint64_t armedGeneration_ = 0;
    double firstFrame_ = 0.0;
};

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double loadAverage()
{
    double load[1] = {-1.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// The value below which `fraction` of the sorted `values` lie.
double percentile(const std::vector<double>& sorted, double fraction)
{
    return sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * fraction))];
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct GoFigures {
    std::vector<double> ticks;        // GO to first frame, in frame intervals
    std::vector<double> takeWallMs;   // main thread inside take()
    std::vector<double> takeCpuMs;
    std::vector<double> processCpuMs; // every thread, GO to first frame
    std::vector<double> filesOpened;  // files the players opened from GO to first frame
    std::vector<double> streamInfoReads;  // of those, the ones whose stream information was read
};

void report(const char* name, GoFigures figures, double loadAtStart)
{
    std::vector<double>& ticks = figures.ticks;
    std::sort(ticks.begin(), ticks.end());
    double mean = 0.0;
    for (const double r : ticks)
        mean += r;
    mean /= double(ticks.size());
    std::printf("%s: GO to first program frame / frame interval: mean %.2f, p95 %.2f, p99 %.2f, max %.2f over %zu "
                "GOs (goal <= 1); take() on the main thread: median %.2f ms wall, %.2f ms CPU, max %.2f ms wall; "
                "process CPU from GO to first frame: median %.1f ms; files opened from GO to first frame: median "
                "%.0f, max %.0f, with stream information read: median %.0f; load average %.1f -> %.1f\n",
                name, mean, percentile(ticks, 0.95), percentile(ticks, 0.99), ticks.back(), ticks.size(),
                median(figures.takeWallMs), median(figures.takeCpuMs),
                *std::max_element(figures.takeWallMs.begin(), figures.takeWallMs.end()),
                median(figures.processCpuMs), median(figures.filesOpened),
                *std::max_element(figures.filesOpened.begin(), figures.filesOpened.end()),
                median(figures.streamInfoReads), loadAtStart, loadAverage());
}

}  // namespace

int main(int argc, char** argv)
{
    // As the application does before anything else: frame-sized blocks are
    // then fresh pages, which a decoder's first frame pays for.
    if (!tv::platform::configureProcessAllocator())
        std::fprintf(stderr, "the allocator kept its own settings\n");
    QCoreApplication app(argc, argv);
    int gos = 20;
    bool readsStreamInfo = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--gos") == 0)
            gos = std::max(2, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--stream-info") == 0)
            readsStreamInfo = std::atoi(argv[i + 1]) != 0;
    }

    QTemporaryDir folder;
    const QString h264 = QDir(folder.path()).filePath(QStringLiteral("h264_1080p.mp4"));
    const QString hapQ = QDir(folder.path()).filePath(QStringLiteral("hapq_1080p.mov"));
    const QString still = QDir(folder.path()).filePath(QStringLiteral("still_4k.png"));
    const std::string source =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=2 ";
    if (!run(source + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + h264.toStdString() + "'") ||
        !run(source + "-c:v hap -format hap_q '" + hapQ.toStdString() + "'") ||
        !run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=3840x2160 -frames:v 1 '" +
             still.toStdString() + "'")) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }

    tv::bench::RealPlayers players(kTickRate);
    players.setOpensForPlayback(!readsStreamInfo);
    std::printf("players %s\n", readsStreamInfo ? "read every file's stream information" : "open files for playing");
    FirstFrameRenderer renderer;
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.renderer = &renderer;
    players.serve(services);
    tv::playout::PlaylistManager manager(services);
    standIns.attach(&manager);
    tv::playout::PlaybackEngine& engine = manager.playbackEngine();

    tv::playout::PlayoutStateMachine& stateMachine = manager.playoutStateMachine();

    // Loads `cue` into the preview as a selection does and waits until the
    // preview has its picture.
    const auto preview = [&](const tv::model::PlaylistItem& cue) {
        stateMachine.loadCue(cue);
        const auto& player = engine.previewMediaPlayer();
        if (!player)
            return false;
        bool loaded = false;
        bool hasPicture = false;
        const QMetaObject::Connection connection =
            QObject::connect(player.get(), &tv::media::MediaEnginePlayer::didFinishLoading, &app,
                         [&](tv::media::MediaEnginePlayer*, bool picture) {
                             loaded = true;
                             hasPicture = picture;
                         });
        QElapsedTimer wait;
        wait.start();
        while (!loaded && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QObject::disconnect(connection);
        return hasPicture;
    };

    enum class Way { previewed, cold, coldLooping };
    for (const Way way : {Way::previewed, Way::cold, Way::coldLooping}) {
        for (const auto& [name, path] : {std::pair{"H.264 1080p", h264}, std::pair{"HAP Q 1080p", hapQ}}) {
            GoFigures figures;
            const double loadAtStart = loadAverage();
            tv::model::PlaylistItem cue(QUrl::fromLocalFile(path), QString::fromLatin1(name),
                                        tv::model::MediaType::video);
            cue.isLooping = way == Way::coldLooping;
            for (int i = 0; i < gos; ++i) {
                if (way == Way::previewed) {
                    if (!preview(cue)) {
                        std::printf("%s: the preview showed no picture\n", name);
                        break;
                    }
                } else {
                    manager.setSelectedItem(cue);
                }
                const ActiveBuffer incoming =
                    engine.activeBufferSide() == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
                // stopBuffer raises the slot's generation by one before the load.
                renderer.arm(incoming, engine.slotGeneration(incoming) + 1);
                const auto opensBefore = tv::media::MediaDemuxer::processStatistics();
                const double processCpuStart = processCpuMilliseconds();
                const double threadCpuStart = threadCpuMilliseconds();
                const double start = tv::platform::steadySeconds();
                engine.take();
                figures.takeWallMs.push_back((tv::platform::steadySeconds() - start) * 1e3);
                figures.takeCpuMs.push_back(threadCpuMilliseconds() - threadCpuStart);
                QElapsedTimer wait;
                wait.start();
                while (renderer.firstFrame() == 0.0 && wait.elapsed() < 5000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                if (renderer.firstFrame() > 0.0) {
                    figures.ticks.push_back((renderer.firstFrame() - start) / kFrameInterval);
                    figures.processCpuMs.push_back(processCpuMilliseconds() - processCpuStart);
                    const auto opensAfter = tv::media::MediaDemuxer::processStatistics();
                    figures.filesOpened.push_back(double(opensAfter.filesOpened - opensBefore.filesOpened));
                    figures.streamInfoReads.push_back(double(opensAfter.streamInfoReads - opensBefore.streamInfoReads));
                }
                QEventLoop settle;
                QTimer::singleShot(100, &settle, &QEventLoop::quit);
                settle.exec();
            }
            const std::string label = std::string(name) + (way == Way::previewed ? ", previewed"
                                                           : way == Way::cold    ? ", cold"
                                                                                 : ", cold, looping");
            if (figures.ticks.empty()) {
                std::printf("%s: no first frame arrived\n", label.c_str());
                continue;
            }
            report(label.c_str(), std::move(figures), loadAtStart);
        }
    }

    std::vector<double> stillMillis;
    std::vector<double> stillPictureMillis;
    tv::model::PlaylistItem image(QUrl::fromLocalFile(still), QStringLiteral("4K still"), tv::model::MediaType::image);
    for (int i = 0; i < gos; ++i) {
        manager.setSelectedItem(image);
        const ActiveBuffer incoming =
            engine.activeBufferSide() == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
        renderer.arm(incoming, engine.slotGeneration(incoming) + 1);
        const double start = tv::platform::steadySeconds();
        QElapsedTimer timer;
        timer.start();
        engine.take();
        stillMillis.push_back(double(timer.nsecsElapsed()) / 1e6);
        QElapsedTimer wait;
        wait.start();
        while (renderer.firstFrame() == 0.0 && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (renderer.firstFrame() > 0.0)
            stillPictureMillis.push_back((renderer.firstFrame() - start) * 1e3);
    }
    std::sort(stillMillis.begin(), stillMillis.end());
    std::printf("4K PNG still: main-thread time of a GO: median %.1f ms, max %.1f ms against 16.7 ms\n",
                stillMillis[stillMillis.size() / 2], stillMillis.back());
    std::sort(stillPictureMillis.begin(), stillPictureMillis.end());
    if (stillPictureMillis.empty())
        std::printf("4K PNG still: no picture arrived\n");
    else
        std::printf("4K PNG still: GO to its picture in the slot: median %.1f ms, max %.1f ms (%zu of %d GOs)\n",
                    stillPictureMillis[stillPictureMillis.size() / 2], stillPictureMillis.back(),
                    stillPictureMillis.size(), gos);
    engine.stopAll();
    return 0;
}
