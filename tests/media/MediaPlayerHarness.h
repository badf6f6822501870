#pragma once
// What the media player tests share: a master audio engine on a null
// backend in manual clocking (audio renders only when pumped, and every
// rendered block is kept), an error manager that writes no log file, a
// host clock the test sets, and players whose display link ticks only when
// the test says. Main thread.

#include "audio/MasterAudioEngine.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "media/MediaEnginePlayer.h"
#include "platform/CrashReportSink.h"
#include "platform/ManualTickSource.h"
#include "platform/NullAudioBackend.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::test {

inline QUrl playerFixture(const char* name)
{
    return QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/player/") + QString::fromUtf8(name));
}

inline media::SampleTime millis(std::int64_t ms) { return media::SampleTime{ms, 1000}; }

// A HAP decoder asks the frame bus for the process's GPU device on its first
// frame, on the pool; the application makes the device at start-up. A test
// that plays HAP makes it first, on the main thread and untimed: bringing up
// a software OpenGL driver takes seconds on a busy machine, which must not
// fall inside a wait for the first frame.
inline void makeGpuDeviceBeforeHAPPlays(const char* file)
{
    if (QString::fromLatin1(file).contains(QStringLiteral("hap")))
        (void)media::FrameBus::shared();
}

// An image sequence none of whose files exist, shown as 8 x 8 black
// frames: sequence playback without touching the disk.
inline model::ImageSequenceDescriptor blackSequence(qint64 frames, double frameRate)
{
    model::ImageSequenceDescriptor d;
    d.pattern = QStringLiteral("gone_[0001-%1].png").arg(frames, 4, 10, QLatin1Char('0'));
    d.directoryURL = QUrl::fromLocalFile(QStringLiteral("/nonexistent-sequence-folder"));
    d.fileExtension = QStringLiteral("png");
    d.digitPadding = 4;
    d.startFrame = 1;
    d.endFrame = frames;
    d.frameCount = frames;
    d.frameRate = frameRate;
    d.missingFramePolicy = model::MissingFramePolicy::blackFrame;
    d.width = 8;
    d.height = 8;
    for (qint64 n = 1; n <= frames; ++n)
        d.missingFrames.push_back(n);
    return d;
}

// Log lines of the "Playback" category, caught while the object lives.
class PlaybackLog {
public:
    explicit PlaybackLog(bool withDebug = false) : withDebug_(withDebug)
    {
        if (withDebug_)
            QLoggingCategory::setFilterRules(QStringLiteral("com.tessaro.vanta.Playback.debug=true"));
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& record) {
            if (record.category != QLatin1StringView("Playback"))
                return;
            const std::lock_guard lock(mutex_);
            lines_.push_back(record);
        });
    }
    ~PlaybackLog()
    {
        diagnostics::AppLogger::setSink(nullptr);
        if (withDebug_)
            QLoggingCategory::setFilterRules(QString());
    }
    PlaybackLog(const PlaybackLog&) = delete;
    PlaybackLog& operator=(const PlaybackLog&) = delete;

    [[nodiscard]] int count(const QString& text, QtMsgType level) const
    {
        const std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& line : lines_)
            n += line.level == level && line.message.startsWith(text) ? 1 : 0;
        return n;
    }
    [[nodiscard]] std::vector<QString> messages(QtMsgType level) const
    {
        const std::lock_guard lock(mutex_);
        std::vector<QString> out;
        for (const auto& line : lines_) {
            if (line.level == level)
                out.push_back(line.message);
        }
        return out;
    }

private:
    const bool withDebug_;
    mutable std::mutex mutex_;
    std::vector<diagnostics::AppLogger::Record> lines_;
};


class PlayerHarness {
public:
    static constexpr int kRate = 48000;

    PlayerHarness() : backend_(backendOptions()), engine_(backend_, engineOptions()) {}
    // A player's last reference may go on a worker thread, which hands its
    // release to the main thread: wait for it before the engine goes.
    ~PlayerHarness()
    {
        (void)waitUntil([this] {
            return std::all_of(players_.begin(), players_.end(), [](const auto& p) { return p.isNull(); });
        });
    }
    PlayerHarness(const PlayerHarness&) = delete;
    PlayerHarness& operator=(const PlayerHarness&) = delete;

    // A player paced by its own manual tick source and the harness's host clock.
    std::shared_ptr<media::MediaEnginePlayer> makePlayer()
    {
        ticks_ = std::make_shared<platform::ManualTickSource>();
        media::MediaEnginePlayer::Options options;
        options.audioEngine = &engine_;
        options.tickSource = ticks_;
        options.errorManager = &errors_;
        options.hostClock = [this] { return host_.load(); };
        auto player = media::MediaEnginePlayer::create(std::move(options));
        players_.emplace_back(player.get());
        return player;
    }

    // One tick with the host clock at `hostSeconds`; false when the link is
    // paused (the player's rate is 0 or less).
    bool tick(double hostSeconds)
    {
        host_.store(hostSeconds);
        return ticks_->tick();
    }

    // Renders `frames` of audio on this thread.
    int pump(int frames) { return backend_.pump(frames); }

    // Pumps audio a block at a time, letting the feed and the main thread
    // catch up, until `condition` holds or `blocks` have been rendered.
    bool pumpUntil(const std::function<bool()>& condition, int blocks = 400, int framesPerBlock = 2048)
    {
        for (int i = 0; i < blocks; ++i) {
            if (condition())
                return true;
            pump(framesPerBlock);
            pumpEvents(std::chrono::milliseconds(2));
        }
        return condition();
    }

    [[nodiscard]] std::vector<float> renderedLeft() const
    {
        const std::lock_guard lock(*renderedMutex_);
        return *renderedLeft_;
    }
    [[nodiscard]] float renderedPeak() const
    {
        float peak = 0.0F;
        for (const float s : renderedLeft())
            peak = std::max(peak, std::abs(s));
        return peak;
    }

    [[nodiscard]] audio::MasterAudioEngine& engine() { return engine_; }
    [[nodiscard]] diagnostics::ErrorManager& errors() { return errors_; }
    [[nodiscard]] int entriesOf(diagnostics::KnownErrorCategory category) const
    {
        int n = 0;
        for (const auto& entry : errors_.errorHistory())
            n += entry.category == category ? 1 : 0;
        return n;
    }

private:
    platform::NullAudioBackend::Options backendOptions()
    {
        platform::NullAudioBackend::Options o;
        o.clocking = platform::NullAudioBackend::Clocking::manual;
        o.sampleRate = kRate;
        o.outputObserver = [mutex = renderedMutex_, left = renderedLeft_](const float* const* channels, int channelCount,
                                                                          int frameCount) {
            if (channelCount < 1)
                return;
            const std::lock_guard lock(*mutex);
            left->insert(left->end(), channels[0], channels[0] + frameCount);
        };
        return o;
    }
    audio::MasterAudioEngine::Options engineOptions()
    {
        audio::MasterAudioEngine::Options o;
        o.errorManager = &errors_;
        o.deviceListPollInterval = std::chrono::milliseconds(0);
        return o;
    }

    IsolatedErrorManager testErrors_;
    diagnostics::ErrorManager& errors_ = testErrors_.manager();
    std::shared_ptr<std::mutex> renderedMutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<float>> renderedLeft_ = std::make_shared<std::vector<float>>();
    platform::NullAudioBackend backend_;
    audio::MasterAudioEngine engine_;
    std::shared_ptr<platform::ManualTickSource> ticks_;
    std::atomic<double> host_{1.0};
    std::vector<QPointer<media::MediaEnginePlayer>> players_;
};

// Counts the player's end notifications and notes its rate when each came.
struct EndCounter {
    explicit EndCounter(media::MediaEnginePlayer& player)
    {
        QObject::connect(&player, &media::MediaEnginePlayer::didPlayToEndTime, &context,
                         [this](media::MediaEnginePlayer* p) {
                             ++count;
                             ratesAtEnd.push_back(p->rate());
                         });
    }
    QObject context;
    int count = 0;
    std::vector<float> ratesAtEnd;
};

// A display layer that keeps what it was given.
class RecordingLayer final : public media::SampleBufferDisplayLayer {
public:
    void enqueue(const media::VideoSample& sample) override
    {
        const std::lock_guard lock(mutex_);
        samples_.push_back(sample);
    }
    [[nodiscard]] std::vector<media::VideoSample> samples() const
    {
        const std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<media::VideoSample> samples_;
};

}  // namespace tv::test
