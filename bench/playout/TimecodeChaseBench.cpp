// Timecode chase in virtual time: a 10-minute LTC ramp at 25 fps, starting
// 2 s before the cue's trigger, into the real player of a chasing video cue
// on air (a generated 11-minute 64x36 clip at 25 fps without audio, so its
// clock is the host clock). The playlist manager's steps run on a manual
// scheduler whose clock is the host clock; the player's display link ticks
// at 60 Hz of that virtual time through a manual tick source, and each LTC
// frame is published 1/25 s after the last. After a seek the virtual clock
// waits (in real time) for the player's picture at its new place.
//
// Reported: seeks of the player after lock-in, the first timecode frame
// that found the player within the chase threshold (goal 0); the largest
// drift between the timecode's target and the player's clock when a frame
// arrives after lock-in, against the 0.1 s threshold (goal <= 1).
//
// Usage: tv_bench_playout_chase [--minutes N] (default 10).

#include "audio/MasterAudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "model/PlaylistItem.h"
#include "model/SMPTETimecode.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/ManualTickSource.h"
#include "platform/NullAudioBackend.h"
#include "platform/UserDefaults.h"
#include "playout/ExternalControl.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "support/ManualStepScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr double kHostStart = 100.0;   // seconds
constexpr int kStepsPerSecond = 300;   // virtual-time grid holding both 60 Hz and 25 Hz
constexpr int kTickEvery = kStepsPerSecond / 60;
constexpr int kFrameEvery = kStepsPerSecond / 25;
constexpr double kInPoint = 5.0;       // seconds into the clip at the trigger
constexpr double kLeadIn = 2.0;        // seconds of timecode before the trigger
constexpr qint64 kSeekWaitMs = 5000;   // real time allowed for a seek's picture

class NoDevices final : public tv::platform::AudioDeviceListSource {
public:
    tv::model::Result<tv::platform::AudioDeviceList> devices() override { return tv::platform::AudioDeviceList{}; }
};

// An LTC reader as the engine sees it: each frame publishes the position,
// then the signal flag.
class LtcSource final : public tv::playout::ExternalControl {
public:
    void attachHub(tv::playout::PlaylistManager*) override {}
    void observePlaylistState() override {}
    void stopAllEngines() override {}
    std::optional<tv::model::SMPTETimecode> ltcTimecode() override { return ltc_; }
    bool isLTCSignalPresent() override { return ltc_.has_value(); }
    std::optional<tv::model::SMPTETimecode> mtcTimecode() override { return std::nullopt; }
    bool isMTCSignalPresent() override { return false; }
    tv::playout::Subscription subscribeLTCTimecode(TimecodeHandler handler) override
    {
        handler(ltc_);
        return add(timecodeHandlers_, std::move(handler));
    }
    tv::playout::Subscription subscribeLTCSignal(SignalHandler handler) override
    {
        handler(ltc_.has_value());
        return add(signalHandlers_, std::move(handler));
    }
    tv::playout::Subscription subscribeMTCTimecode(TimecodeHandler handler) override
    {
        handler(std::nullopt);
        return {};
    }
    tv::playout::Subscription subscribeMTCSignal(SignalHandler handler) override
    {
        handler(false);
        return {};
    }
    tv::playout::Subscription observeChanges(std::function<void()>) override { return {}; }

    void publish(const tv::model::SMPTETimecode& timecode)
    {
        ltc_ = timecode;
        for (const auto& [id, handler] : timecodeHandlers_)
            handler(ltc_);
        for (const auto& [id, handler] : signalHandlers_)
            handler(true);
    }

private:
    template <typename Handler>
    tv::playout::Subscription add(std::map<int, Handler>& handlers, Handler handler)
    {
        const int id = nextId_++;
        handlers.emplace(id, std::move(handler));
        return tv::playout::Subscription([&handlers, id] { handlers.erase(id); });
    }

    std::optional<tv::model::SMPTETimecode> ltc_;
    std::map<int, TimecodeHandler> timecodeHandlers_;
    std::map<int, SignalHandler> signalHandlers_;
    int nextId_ = 0;
};

// The position `frame` LTC frames at 25 fps after 00:59:58:00.
tv::model::SMPTETimecode timecodeAt(qint64 frame)
{
    const qint64 start = (3600 - qint64(kLeadIn)) * 25;
    const qint64 n = start + frame;
    return tv::model::SMPTETimecode{n / 90000, n / 1500 % 60, n / 25 % 60, n % 25, tv::model::LTCFrameRate::fps25};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double minutes = 10.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::max(0.1, std::atof(argv[i + 1]));
    }

    QTemporaryDir folder;
    const QString clipPath = folder.filePath(QStringLiteral("clip.mp4"));
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=64x36:rate=25:duration=" +
        std::to_string(int(minutes * 60.0 + kInPoint + 60.0)) +
        " -c:v libx264 -preset ultrafast -bf 0 -g 25 -pix_fmt yuv420p '" + clipPath.toStdString() + "'";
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

    std::shared_ptr<tv::platform::ManualTickSource> ticks;
    LtcSource ltc;
    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    auto defaults = tv::platform::UserDefaults::temporary();
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.externalControl = &ltc;
    services.scheduler = &clock;
    services.hostClock = hostClock;
    services.audio.deviceListSource = &devices;
    services.audio.deviceMonitor = &monitor;
    services.audio.defaults = defaults.get();
    services.makePlayer = [&] {
        tv::media::MediaEnginePlayer::Options options;
        options.audioEngine = &audioEngine;
        options.tickSource = ticks = std::make_shared<tv::platform::ManualTickSource>();
        options.hostClock = hostClock;
        return tv::media::MediaEnginePlayer::create(std::move(options));
    };

    tv::model::PlaylistItem cue(QUrl::fromLocalFile(clipPath), QStringLiteral("chase"), tv::model::MediaType::video);
    cue.duration = minutes * 60.0 + kInPoint + 60.0;
    cue.inPoint = kInPoint;
    cue.timecodeChaseEnabled = true;
    cue.timecodeTrigger = QStringLiteral("01:00:00:00");

    const qint64 frames = std::llround(minutes * 60.0 * 25.0);
    int seeksBeforeLock = 0;
    int seeksAfterLock = 0;
    std::optional<qint64> lockFrame;
    double largestDrift = 0.0;
    qint64 slowSeekWaits = 0;
    QElapsedTimer wall;
    wall.start();
    {
        tv::playout::PlaylistManager manager(services);
        standIns.attach(&manager);
        manager.setItems({cue});
        manager.setSelectedItem(cue);
        tv::playout::PlaybackEngine& engine = manager.playbackEngine();
        engine.take();
        const auto player = engine.programMediaPlayer(engine.activeBufferSide());
        if (!player) {
            std::fprintf(stderr, "the cue did not go on air\n");
            return 1;
        }
        // The picture at a place the player was moved to, in real time.
        const auto waitForPicture = [&] {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < kSeekWaitMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                const auto frame = player->currentVideoFrame();
                if (frame && std::abs(frame->presentationTime.seconds() - player->currentTime()) < 0.04)
                    return;
            }
            ++slowSeekWaits;
        };
        waitForPicture();

        const qint64 steps = frames * kFrameEvery;
        qint64 frame = 0;
        for (qint64 step = 0; step < steps; ++step) {
            if (step % kFrameEvery == 0) {
                const tv::model::SMPTETimecode timecode = timecodeAt(frame);
                const double target = kInPoint + (double(frame) / 25.0 - kLeadIn);
                const double before = player->currentTime();
                const double drift = std::abs(target - before);
                ltc.publish(timecode);
                const bool seeked = player->currentTime() != before;
                if (!lockFrame && !seeked && drift <= tv::playout::PlaybackEngine::kChaseTolerance)
                    lockFrame = frame;
                else if (lockFrame)
                    largestDrift = std::max(largestDrift, drift);
                if (seeked) {
                    (lockFrame ? seeksAfterLock : seeksBeforeLock) += 1;
                    waitForPicture();
                }
                ++frame;
            }
            clock.advance(std::chrono::nanoseconds(1'000'000'000 / kStepsPerSecond));
            if (step % kTickEvery == 0) {
                (void)ticks->tick();
                QCoreApplication::processEvents();
            }
        }
        engine.stopAll();
    }
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    std::printf("LTC ramp of %.1f min at 25 fps (%lld frames) into a chasing 64x36 H.264 clip, 60 Hz ticks\n",
                minutes, static_cast<long long>(frames));
    std::printf("lock-in at timecode frame %lld after %d seek(s)\n",
                static_cast<long long>(lockFrame.value_or(-1)), seeksBeforeLock);
    std::printf("seeks after lock-in: %d (goal 0)\n", seeksAfterLock);
    std::printf("largest drift after lock-in: %.4f s = %.3f x the %.1f s threshold (goal <= 1)\n", largestDrift,
                largestDrift / tv::playout::PlaybackEngine::kChaseTolerance,
                tv::playout::PlaybackEngine::kChaseTolerance);
    std::printf("seeks whose picture took over %lld ms of real time: %lld\n", static_cast<long long>(kSeekWaitMs),
                static_cast<long long>(slowSeekWaits));
    std::printf("real time: %.1f s\n", double(wall.elapsed()) / 1000.0);
    return 0;
}
