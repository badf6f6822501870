// Media players in real time: two MediaEnginePlayers at once, each ticked
// at 60 Hz on steady_clock, playing a 1920x1080 file at 30 fps (looped:
// the end seeks back to 0 and plays on), first H.264 with AAC audio, then
// HAP; the audio goes to a master audio engine on the null backend at its
// real-time pace. Reports the frames shown against the frames the run
// should have shown, and the frames dropped as late. Then one player plays
// the H.264 file in a loop for a long run while the resident set size is
// sampled every second, to show it stays flat.
//
// The files are made with the ffmpeg command line into a temporary folder
// before any timing. Usage:
//   tv_bench_media_player [--seconds N] [--memory-seconds M] [--clip-seconds C]
// (defaults 60, 60 and 10).

#include "audio/MasterAudioEngine.h"
#include "diagnostics/ErrorManager.h"
#include "media/MediaEnginePlayer.h"
#include "platform/NullAudioBackend.h"
#include "platform/SteadyClockTickSource.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using tv::media::MediaEnginePlayer;
using tv::media::SampleTime;

// The frame rate the ffmpeg test source writes (rate=30 in makeFile). twoPlayers multiplies the
// measured seconds by it to get the frames a run should show, so the two must stay equal.
constexpr double kFileFrameRate = 30.0;
// Ticks per second for each player's own steady-clock tick source. This is twice the file rate, so
// a 30 fps file gets about two ticks per frame.
constexpr double kTickRate = 60.0;

struct Settings {
    double seconds = 60.0;
    double memorySeconds = 60.0;
    int clipSeconds = 10;
};

Settings parse(int argc, char** argv)
{
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const double value = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0)
            s.seconds = value;
        else if (std::strcmp(argv[i], "--memory-seconds") == 0)
            s.memorySeconds = value;
        else if (std::strcmp(argv[i], "--clip-seconds") == 0)
            s.clipSeconds = std::max(1, static_cast<int>(value));
    }
    return s;
}

// Runs ffmpeg through the shell and reports success only on exit status 0. The picture input is a
// 1920x1080 test pattern at 30 fps that lasts the given seconds. With audio, a second input adds a
// 440 Hz sine at 48 kHz, encoded as two-channel AAC. The codec arguments and the quoted output
// path come last.
bool makeFile(const QString& path, const std::string& codecArguments, int seconds, bool withAudio)
{
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30"
                          ":duration=" + std::to_string(seconds);
    if (withAudio)
        command += " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds) +
                   " -c:a aac -ac 2";
    command += " " + codecArguments + " '" + path.toStdString() + "'";
    return std::system(command.c_str()) == 0;
}

// The second field of /proc/self/statm is the resident size in pages. It is scaled by the page
// size in KiB, so 1000 pages of 4096 bytes give 4000 KiB. A failed read leaves 0.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs a nested event loop until a single-shot timer ends it, so events posted meanwhile are
// handled. The optional callback runs once a second on a second timer. Both timers are locals and
// stop when the function returns.
void runEventsFor(double seconds, const std::function<void()>& everySecond = {})
{
    QEventLoop loop;
    QTimer done;
    done.setSingleShot(true);
    QObject::connect(&done, &QTimer::timeout, &loop, &QEventLoop::quit);
    done.start(static_cast<int>(seconds * 1000.0));
    QTimer sampler;
    if (everySecond) {
        QObject::connect(&sampler, &QTimer::timeout, everySecond);
        sampler.start(1000);
    }
    loop.exec();
}

class Bench {
public:
    // Members are built in declaration order. defaults_ comes first so errorOptions() can read it,
    // then errors_, then backend_, which engine_ takes by reference; reordering the fields would
    // break this.
    Bench() : errors_(errorOptions()), backend_(), engine_(backend_, engineOptions()) {}

    // Each player gets its own tick source but shares the one audio engine and error manager.
    std::shared_ptr<MediaEnginePlayer> makePlayer(const QString& file)
    {
        MediaEnginePlayer::Options options;
        options.audioEngine = &engine_;
        options.errorManager = &errors_;
        options.tickSource = std::make_shared<tv::platform::SteadyClockTickSource>(kTickRate);
        auto player = MediaEnginePlayer::create(std::move(options));
        // Looping: back to the start at the end, and on playing.
        MediaEnginePlayer* raw = player.get();
        // The player itself is the connection's context, so the connection ends when the player is
        // destroyed. The lambdas capture only the raw pointer, so they do not own the player. Rate
        // 1 is set again only after the seek to time 0 has finished.
        QObject::connect(raw, &MediaEnginePlayer::didPlayToEndTime, raw, [raw] {
            raw->seek(SampleTime{0, 1000}, [raw](bool finished) {
                if (finished)
                    raw->setRate(1.0F);
            });
        });
        // Loading starts at time 0 (0 over a timescale of 1000). The callers set the rate only
        // after the first frame has appeared.
        player->prepare(QUrl::fromLocalFile(file), std::nullopt, SampleTime{0, 1000});
        return player;
    }

private:
    tv::diagnostics::ErrorManager::Options errorOptions()
    {
        tv::diagnostics::ErrorManager::Options o;
        o.defaults = defaults_.get();
        return o;
    }
    static tv::audio::MasterAudioEngine::Options engineOptions()
    {
        tv::audio::MasterAudioEngine::Options o;
        o.deviceListPollInterval = std::chrono::milliseconds(0);
        return o;
    }

    std::unique_ptr<tv::platform::UserDefaults> defaults_ = tv::platform::UserDefaults::temporary();
    tv::diagnostics::ErrorManager errors_;
    tv::platform::NullAudioBackend backend_;

public:
    tv::audio::MasterAudioEngine engine_;
};

// Polls for up to 10 s, handling events for at most 10 ms per pass, until every player has a
// frame. On timeout it returns anyway, and the run goes on.
void waitForFirstFrames(const std::vector<std::shared_ptr<MediaEnginePlayer>>& players)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (std::all_of(players.begin(), players.end(), [](const auto& p) { return p->currentVideoFrame().has_value(); }))
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void twoPlayers(Bench& bench, const char* label, const QString& file, double seconds)
{
    std::vector<std::shared_ptr<MediaEnginePlayer>> players{bench.makePlayer(file), bench.makePlayer(file)};
    waitForFirstFrames(players);
    for (auto& p : players)
        p->setRate(1.0F);
    QElapsedTimer timer;
    timer.start();
    runEventsFor(seconds);
    // Elapsed time comes from its own timer, so the expected count follows the real length of the
    // loop: 60.2 s gives 1806 expected frames per player.
    const double elapsed = timer.elapsed() / 1000.0;
    const double expected = elapsed * kFileFrameRate;
    int index = 0;
    for (auto& p : players) {
        p->setRate(0.0F);
        const auto stats = p->statistics();
        std::printf("%-6s player %d: %.1f s, frames shown %lld of %.0f (%.1f %%), dropped late %lld\n", label, ++index,
                    elapsed, static_cast<long long>(stats.framesShown), expected,
                    100.0 * static_cast<double>(stats.framesShown) / expected,
                    static_cast<long long>(stats.framesDroppedLate));
    }
    // One audio engine serves both players, so these counts cover both of them together.
    const auto audio = bench.engine_.statistics();
    std::printf("%-6s audio: %lld callbacks, %lld slow, %lld underflows\n", label,
                static_cast<long long>(audio.render.callbacks), static_cast<long long>(audio.render.slowCallbacks),
                static_cast<long long>(audio.underflows));
    std::fflush(stdout);
    for (auto& p : players)
        p->prepare(std::nullopt, std::nullopt, SampleTime{0, 1000});
}

void memoryRun(Bench& bench, const QString& file, double seconds)
{
    auto player = bench.makePlayer(file);
    waitForFirstFrames({player});
    player->setRate(1.0F);
    // The first sample is taken before the loop, then one each second, then one at the end. So
    // samples[5] is the value after about 5 s of playing.
    std::vector<long> samples{residentKiB()};
    runEventsFor(seconds, [&] { samples.push_back(residentKiB()); });
    samples.push_back(residentKiB());
    const auto stats = player->statistics();
    player->setRate(0.0F);
    std::printf("memory: %zu samples over %.0f s of looped 1080p H.264 (%lld frames shown)\n", samples.size(), seconds,
                static_cast<long long>(stats.framesShown));
    // The index is clamped to the last sample for runs shorter than 5 s.
    std::printf("memory: RSS first %ld KiB, after 5 s %ld KiB, min %ld, max %ld, last %ld KiB\n", samples.front(),
                samples[std::min<std::size_t>(5, samples.size() - 1)],
                *std::min_element(samples.begin(), samples.end()), *std::max_element(samples.begin(), samples.end()),
                samples.back());
    std::printf("memory: series (KiB):");
    // The stride is a twelfth of the count, and at least 1. About 62 samples give stride 5 and 13
    // printed values, and fewer than 24 samples print every one.
    for (std::size_t i = 0; i < samples.size(); i += std::max<std::size_t>(1, samples.size() / 12))
        std::printf(" %ld", samples[i]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Settings settings = parse(argc, argv);
    // The temporary folder and the files in it are removed when main returns.
    QTemporaryDir folder;
    const QString h264 = QDir(folder.path()).filePath(QStringLiteral("h264_1080p.mp4"));
    const QString hap = QDir(folder.path()).filePath(QStringLiteral("hap_1080p.mov"));
    std::fprintf(stderr, "making %d s 1080p H.264 and HAP files...\n", settings.clipSeconds);
    // An invalid folder stops the run before ffmpeg is called. Only the H.264 file carries audio,
    // and -g 30 puts a keyframe every 30 frames, which is one a second.
    if (!folder.isValid() ||
        !makeFile(h264, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 30", settings.clipSeconds, true) ||
        !makeFile(hap, "-c:v hap -format hap -compressor snappy", settings.clipSeconds, false)) {
        std::fprintf(stderr, "ffmpeg could not make the files\n");
        return 1;
    }
    {
        // The bench is scoped so its engine, backend and error manager are destroyed before the
        // last processEvents. That call then handles events posted during teardown while the
        // application still exists.
        Bench bench;
        twoPlayers(bench, "H.264", h264, settings.seconds);
        twoPlayers(bench, "HAP", hap, settings.seconds);
        memoryRun(bench, h264, settings.memorySeconds);
        // Handles events still queued from the runs while the bench is alive.
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return 0;
}
