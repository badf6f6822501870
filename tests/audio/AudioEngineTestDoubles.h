/*
 * Builds one AudioEngine per test on doubles that the test owns and steers. The fixture's
 * constructor gives the temporary defaults and the crash sink to a new error manager, then points
 * the shared host at the three fixture players. services() bundles the tone generator, device
 * source, monitor, defaults, error manager and manual clock, and makeEngine() passes them with the
 * host to a fresh engine. Member order matters: the folder comes before the crash sink that files
 * into it, and the source before the monitor that reads it. The engine is declared last, so it is
 * destroyed before anything it points at.
 */
#pragma once
// Stand-ins for what AudioEngine drives, and a fixture that builds one
// engine on them: players and a playout host the test sets up, a tone
// generator that records its calls, a device list the test changes, a
// manual step clock, and real user defaults, error manager and device
// monitor on temporary storage. Main thread only.

#include "audio/AudioEQProcessor.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayerControl.h"
#include "audio/ProgramAudioHost.h"
#include "audio/ToneGeneratorControl.h"

#include "diagnostics/ErrorManager.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "support/ManualStepScheduler.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tv::audio::test {

// Player double that keeps a volume and a mute flag and counts the engine's writes and pauses, so
// tests can check both the level and how many steps reached it. Nothing unpauses it: once pause()
// has run, isPaused() stays true until the object is replaced. Tests replace it by assigning a
// fresh FakePlayer, which also zeroes both counters.
class FakePlayer final : public AudioPlayerControl {
public:
    explicit FakePlayer(float startVolume = 1.0F) : volume_(startVolume) {}

    [[nodiscard]] float volume() const override { return volume_; }
    void setVolume(float volume) override
    {
        volume_ = volume;
        // Counts every call, even one that writes the same value, so a test can tell an untouched
        // player from one set back to its old level.
        ++volumeSets;
    }
    [[nodiscard]] bool isMuted() const override { return muted_; }
    // Mute changes are stored but not counted.
    void setIsMuted(bool muted) override { muted_ = muted; }
    void pause() override { ++pauses; }

    [[nodiscard]] bool isPaused() const { return pauses > 0; }

    int volumeSets = 0;
    int pauses = 0;

private:
    float volume_;
    bool muted_ = false;
};

// The playout side as the test arranges it; players are the test's own.
class FakeHost final : public ProgramAudioHost {
public:
    // Each getter returns what the test last stored, read at call time, so a test can swap or null
    // a player mid-ramp. A null player means the buffer has none.
    AudioPlayerControl* previewPlayer() override { return preview; }
    AudioPlayerControl* programPlayer(ProgramBuffer buffer) override
    {
        // Every buffer other than a is served from the B fields.
        return buffer == ProgramBuffer::a ? playerA : playerB;
    }
    std::optional<OnAirCueAudio> programCue(ProgramBuffer buffer) override
    {
        return buffer == ProgramBuffer::a ? cueA : cueB;
    }
    AudioEQProcessor* programEQProcessor(ProgramBuffer buffer) override
    {
        return buffer == ProgramBuffer::a ? processorA : processorB;
    }
    ProgramBuffer activeBuffer() override { return active; }
    bool isProgramPlaying() override { return programPlaying; }
    bool isPreviewMuted() override { return previewMuted; }

    FakePlayer* preview = nullptr;
    FakePlayer* playerA = nullptr;
    FakePlayer* playerB = nullptr;
    // An empty cue means nothing is on air on that buffer.
    std::optional<OnAirCueAudio> cueA;
    std::optional<OnAirCueAudio> cueB;
    AudioEQProcessor* processorA = nullptr;
    AudioEQProcessor* processorB = nullptr;
    ProgramBuffer active = ProgramBuffer::a;
    bool programPlaying = false;
    bool previewMuted = false;
};

// Each call as one line, for example "configure 1kHz -18 Stereo".
class RecordingToneGenerator final : public ToneGeneratorControl {
public:
    void configure(const QString& toneType, float levelDBFS, const QString& channelMode) override
    {
        // The level is widened to double and printed in QString::arg's default general format, so
        // -18.0F reads as -18.
        calls << QStringLiteral("configure %1 %2 %3").arg(toneType).arg(double(levelDBFS)).arg(channelMode);
    }
    void syncToPreferredDevice(quint32 deviceID) override { calls << QStringLiteral("sync %1").arg(deviceID); }
    // The state is kept so isActive() reflects the last call, and every call is logged even when
    // the state does not change.
    void setActive(bool active) override
    {
        active_ = active;
        calls << QStringLiteral("active %1").arg(active ? QStringLiteral("on") : QStringLiteral("off"));
    }
    [[nodiscard]] bool isActive() const override { return active_; }
    void updateToneState() override { calls << QStringLiteral("update"); }
    void shutdown() override { calls << QStringLiteral("shutdown"); }

    // How often the whole settings push ran.
    [[nodiscard]] qsizetype applies() const { return calls.count(QStringLiteral("update")); }

    // Appended in call order and never cleared by the double; tests compare or count whole lines.
    QStringList calls;

private:
    bool active_ = false;
};

// Device list double whose contents or failure the test sets. A failure wins over the list until
// the next set().
class FakeDeviceListSource final : public platform::AudioDeviceListSource {
public:
    model::Result<platform::AudioDeviceList> devices() override
    {
        // The lock keeps a reader from seeing the list and the failure half-updated by set() or
        // setFailure().
        const std::lock_guard lock(mutex_);
        // A pending failure is reported instead of the list, which is kept underneath.
        if (failure_)
            return model::fail(*failure_);
        return devices_;
    }

    // Output devices with these ids and names, in this order.
    void set(const std::vector<std::pair<quint32, QString>>& devices)
    {
        platform::AudioDeviceList list;
        for (const auto& [id, name] : devices) {
            platform::AudioDeviceInfo info;
            info.id = id;
            info.name = name;
            info.apiName = QStringLiteral("fake");
            // Uids are derived from names, so two devices given the same name share a uid.
            info.uid = QStringLiteral("fake:") + name;
            info.outputChannels = 2;
            list.push_back(info);
        }
        // The list is built before the lock is taken, and the lock is held only to swap it in and
        // clear any earlier failure, so set() also recovers from setFailure().
        const std::lock_guard lock(mutex_);
        devices_ = std::move(list);
        failure_.reset();
    }
    void setFailure(QString reason)
    {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(reason);
    }

private:
    std::mutex mutex_;
    platform::AudioDeviceList devices_;
    std::optional<QString> failure_;
};

class AudioEngineFixture : public ::testing::Test {
protected:
    // The monitor never polls by itself; tests call pollNow().
    static constexpr std::chrono::hours kNoPolling{24};

    // Runs after all members are constructed, so the defaults and crash sink handed to the error
    // manager already exist. The host is then pointed at the fixture's own players, while its cues
    // and EQ processors stay empty.
    AudioEngineFixture()
    {
        diagnostics::ErrorManager::Options options;
        options.defaults = defaults.get();
        options.crashReportSink = &crashSink;
        errorManager = std::make_unique<diagnostics::ErrorManager>(options);
        host->playerA = &playerA;
        host->playerB = &playerB;
        host->preview = &preview;
    }

    AudioEngine::Services services()
    {
        AudioEngine::Services s;
        s.toneGenerator = &tone;
        s.deviceListSource = &source;
        s.deviceMonitor = &monitor;
        s.defaults = defaults.get();
        s.errorManager = errorManager.get();
        // With the manual clock as scheduler, no ramp step runs until a test calls
        // clock.advance().
        s.scheduler = &clock;
        return s;
    }

    AudioEngine& makeEngine()
    {
        // Replaces any earlier engine: the new one is built first and the old one is destroyed on
        // assignment. The host is shared, so the engine sees any later changes the test makes to
        // it.
        engine = std::make_unique<AudioEngine>(host, services());
        return *engine;
    }

    // Exact title match over the error history, kept in history order; empty when nothing matches.
    [[nodiscard]] std::vector<diagnostics::ErrorLogEntry> entriesTitled(const QString& title) const
    {
        std::vector<diagnostics::ErrorLogEntry> found;
        for (const diagnostics::ErrorLogEntry& entry : errorManager->errorHistory()) {
            if (entry.title == title)
                found.push_back(entry);
        }
        return found;
    }

    tv::test::TempFolder folder;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    platform::CrashReportSink crashSink{folder.filePath(QStringLiteral("CrashReports"))};
    std::unique_ptr<diagnostics::ErrorManager> errorManager;
    FakeDeviceListSource source;
    platform::AudioDeviceMonitor monitor{source, kNoPolling};
    RecordingToneGenerator tone;
    tv::test::ManualStepScheduler clock;
    FakePlayer playerA;
    FakePlayer playerB;
    FakePlayer preview;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::unique_ptr<AudioEngine> engine;
};

}  // namespace tv::audio::test
