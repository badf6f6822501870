// An auto-follow chain in virtual time: N linked cues alternating a short
// generated clip (0.5 s, 10 fps, no audio, so its clock is the host clock)
// and a 0.3 s wait cue, with a 0.2 s dissolve, on a playlist manager whose
// steps run on a manual scheduler and whose host clock follows it. Real
// media players tick at 60 Hz of that virtual time through manual tick
// sources; a clip's first picture is waited for in real time before the
// virtual clock moves on.
//
// Reported: cues that never went on air and cues that went on air more than
// once (goal 0 each); for the clips, the media time at which the next cue
// was taken minus the fire point E - d, against the 50 ms observer interval
// (mean and maximum, goal <= 1); live players at the end against the start
// (goal equal); resident memory at 10 %, 50 % and the end of the chain
// (goal flat).
//
// Usage: tv_bench_playout_chain [--cues N] (default 1000).

#include "audio/MasterAudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/ManualTickSource.h"
#include "platform/NullAudioBackend.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"
#include "support/ManualStepScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kTick = 1.0 / 60.0;         // seconds of virtual time per display-link tick
constexpr double kClipSeconds = 0.5;
constexpr double kWaitSeconds = 0.3;
constexpr double kDissolve = 0.2;             // seconds
constexpr double kObserverInterval = 0.05;    // seconds
constexpr double kHostStart = 100.0;          // seconds

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Dissolve final : public tv::playout::PlayoutSettings {
public:
    QString transitionType() override { return QStringLiteral("dissolve"); }
    double transitionDuration() override { return kDissolve; }
};

class NoDevices final : public tv::platform::AudioDeviceListSource {
public:
    tv::model::Result<tv::platform::AudioDeviceList> devices() override { return tv::platform::AudioDeviceList{}; }
};

struct Farm {
    struct Entry {
        QPointer<tv::media::MediaEnginePlayer> player;
        std::shared_ptr<tv::platform::ManualTickSource> ticks;
    };
    std::vector<Entry> players;

    [[nodiscard]] int live() const
    {
        return int(std::count_if(players.begin(), players.end(), [](const Entry& e) { return !e.player.isNull(); }));
    }
    void tickAll()
    {
        for (const Entry& e : players) {
            if (!e.player.isNull())
                (void)e.ticks->tick();
        }
        std::erase_if(players, [](const Entry& e) { return e.player.isNull(); });
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int cueCount = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cues") == 0)
            cueCount = std::max(2, std::atoi(argv[i + 1]));
    }

    QTemporaryDir folder;
    const QString clipPath = folder.filePath(QStringLiteral("clip.mp4"));
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=64x36:rate=10 -frames:v 5 "
        "-c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p '" + clipPath.toStdString() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }

    tv::test::ManualStepScheduler clock;
    auto hostClock = [&clock] { return kHostStart + std::chrono::duration<double>(clock.now()).count(); };
    tv::platform::NullAudioBackend::Options backendOptions;
    backendOptions.clocking = tv::platform::NullAudioBackend::Clocking::manual;
    tv::platform::NullAudioBackend backend(backendOptions);
    tv::audio::MasterAudioEngine::Options engineOptions;
    engineOptions.deviceListPollInterval = std::chrono::milliseconds(0);
    tv::audio::MasterAudioEngine audioEngine(backend, engineOptions);

    Farm farm;
    Dissolve settings;
    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    auto defaults = tv::platform::UserDefaults::temporary();
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.settings = &settings;
    services.scheduler = &clock;
    services.hostClock = hostClock;
    services.audio.deviceListSource = &devices;
    services.audio.deviceMonitor = &monitor;
    services.audio.defaults = defaults.get();
    services.makePlayer = [&] {
        auto ticks = std::make_shared<tv::platform::ManualTickSource>();
        tv::media::MediaEnginePlayer::Options options;
        options.audioEngine = &audioEngine;
        options.tickSource = ticks;
        options.hostClock = hostClock;
        auto player = tv::media::MediaEnginePlayer::create(std::move(options));
        farm.players.push_back(Farm::Entry{QPointer<tv::media::MediaEnginePlayer>(player.get()), ticks});
        return player;
    };
    const long startResident = residentKiB();

    std::vector<tv::model::PlaylistItem> items;
    for (int i = 0; i < cueCount; ++i) {
        const bool isClip = i % 2 == 0;
        tv::model::PlaylistItem cue(isClip ? QUrl::fromLocalFile(clipPath) : QUrl(), QStringLiteral("cue %1").arg(i),
                                    isClip ? tv::model::MediaType::video : tv::model::MediaType::wait);
        cue.duration = isClip ? kClipSeconds : kWaitSeconds;
        cue.isLinked = i + 1 < cueCount;
        items.push_back(cue);
    }

    std::map<QUuid, int> timesOnAir;
    std::vector<double> lateness;  // observer intervals past E - d, clips only
    long residentAtTenth = 0;
    long residentAtHalf = 0;
    int livePlayersBefore = 0;
    {
        tv::playout::PlaylistManager manager(services);
        standIns.attach(&manager);
        manager.setItems(items);
        livePlayersBefore = farm.live();
        tv::playout::PlaybackEngine& engine = manager.playbackEngine();
        // Host time of the on-air clip's first display-link tick: its media
        // time 0 (the clip's clock is the host clock).
        std::optional<double> clipStart;
        QObject::connect(&engine, &tv::playout::PlaybackEngine::activeBufferChanged, &engine, [&] {
            const auto onAir = engine.currentProgramItem(engine.activeBufferSide());
            if (!onAir)
                return;
            ++timesOnAir[onAir->id];
            if (clipStart) {
                const double mediaTime = hostClock() - *clipStart;
                lateness.push_back((mediaTime - (kClipSeconds - kDissolve)) / kObserverInterval);
                clipStart.reset();
            }
        });

        QElapsedTimer wall;
        wall.start();
        manager.setSelectedItem(items.front());
        engine.take();
        std::optional<QUuid> previous;
        while (wall.elapsed() < 600'000) {
            const auto onAir = manager.activeProgramItem();
            if (!onAir && timesOnAir.size() > 1)
                break;
            if (onAir && onAir->id != previous) {
                previous = onAir->id;
                const qsizetype at = manager.indexOf(onAir->id).value_or(0);
                if (at == cueCount / 10)
                    residentAtTenth = residentKiB();
                if (at == cueCount / 2)
                    residentAtHalf = residentKiB();
                if (onAir->mediaType == tv::model::MediaType::video) {
                    const auto clip = engine.programMediaPlayer(engine.activeBufferSide());
                    while (clip && !clip->currentVideoFrame() && wall.elapsed() < 600'000)
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                    clipStart = hostClock() + kTick;
                }
            }
            clock.advance(std::chrono::nanoseconds(std::llround(kTick * 1e9)));
            farm.tickAll();
            QCoreApplication::processEvents();
        }
        engine.stopAll();
    }
    for (int i = 0; i < 1000 && farm.live() > livePlayersBefore; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    int missed = 0;
    int doubled = 0;
    for (const auto& cue : items) {
        const int n = timesOnAir.count(cue.id) ? timesOnAir[cue.id] : 0;
        missed += n == 0 ? 1 : 0;
        doubled += n > 1 ? 1 : 0;
    }
    double mean = 0.0;
    double worst = 0.0;
    for (const double l : lateness) {
        mean += l;
        worst = std::max(worst, l);
    }
    mean /= std::max<double>(1.0, double(lateness.size()));
    std::printf("chain of %d linked cues (clips of %.1f s and waits of %.1f s, %.1f s dissolve)\n", cueCount,
                kClipSeconds, kWaitSeconds, kDissolve);
    std::printf("missed triggers %d, doubled triggers %d (goal 0)\n", missed, doubled);
    std::printf("clip trigger minus (E - d), in 50 ms observer intervals: mean %.2f, max %.2f over %zu (goal <= 1)\n",
                mean, worst, lateness.size());
    std::printf("live players: %d before, %d after (goal equal)\n", livePlayersBefore, farm.live());
    std::printf("resident KiB: start %ld, 10 %% %ld, 50 %% %ld, end %ld\n", startResident, residentAtTenth,
                residentAtHalf, residentKiB());
    return 0;
}
