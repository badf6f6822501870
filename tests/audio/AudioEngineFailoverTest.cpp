// The output-device failover: the confirmation wait, failing over to the
// default output with one warning, the restore, the status lines and the
// device-list registration.

#include "AudioEngineTestDoubles.h"

#include <QSignalSpy>

#include <chrono>

using namespace tv::audio;
using namespace tv::audio::test;
using namespace std::chrono_literals;
using tv::diagnostics::ErrorSeverity;
using tv::diagnostics::KnownErrorCategory;

namespace {

// Three distinct device ids. The tests rely only on their being different: the preferred
// interface, the built-in output that is always listed, and a third device used to change the list
// without bringing the interface back.
constexpr quint32 kInterfaceId = 0x5EED0001;
constexpr quint32 kBuiltInId = 0x5EED0002;
constexpr quint32 kOtherId = 0x5EED0003;

// These are the exact status lines, warning title and warning message the engine must produce. The
// restored line carries the listed device name "Scarlett 2i2 USB" in upper case.
const QString kNormal = QStringLiteral("AUDIO SYSTEM NORMAL");
const QString kFailedOver = QString::fromUtf8("AUDIO INTERFACE DISCONNECTED \u2014 AUTO-FAILED OVER TO BUILT-IN AUDIO");
const QString kRestoredScarlett = QString::fromUtf8("AUDIO INTERFACE RECONNECTED \u2014 RESTORED SCARLETT 2I2 USB");
const QString kFailoverTitle = QStringLiteral("Audio Interface Disconnected");
const QString kFailoverMessage = QStringLiteral(
    "USB/Dante Audio Interface disconnected. Auto-failed over to Built-in Speakers to prevent audio silence.");
const QString kMonitoringTitle = QStringLiteral("Audio Device Monitoring Unavailable");

// Each test starts with the interface stored as the preferred output and shown by the device
// source. The engine itself exists only after the test calls makeEngine.
class AudioEngineFailover : public AudioEngineFixture {
protected:
    // The preference is written before any engine is made, so the engine reads it at construction.
    AudioEngineFailover()
    {
        (void)defaults->setInteger(QStringLiteral("preferredAudioOutputDeviceID"), kInterfaceId);
        plugged();
    }

    // These only change what the fake source lists. The engine learns of it only through
    // handleAudioDeviceListChange or a monitor report.
    void plugged()
    {
        source.set({{kBuiltInId, QStringLiteral("Built-in Output")},
                    {kInterfaceId, QStringLiteral("Scarlett 2i2 USB")}});
    }
    void unplugged() { source.set({{kBuiltInId, QStringLiteral("Built-in Output")}}); }

    // The device list changes and the engine hears of it.
    void interfaceListed(bool listed)
    {
        if (listed)
            plugged();
        else
            unplugged();
        // This uses the fixture's engine pointer, which makeEngine sets, so interfaceListed is
        // valid only after makeEngine.
        engine->handleAudioDeviceListChange();
    }

    // Warnings are counted by title in the error history, so each separate failover adds one
    // entry.
    [[nodiscard]] size_t failoverWarnings() const { return entriesTitled(kFailoverTitle).size(); }
};

}  // namespace

// The interface comes back at 1400 ms, before the 1500 ms wait ends. When the wait runs out,
// nothing visible may happen: no status signal, no tone-generator apply, no error and no banner.
// The extra 10 s shows that no later check fires either.
TEST_F(AudioEngineFailover, ReplugWithinTheWaitChangesNothing)
{
    AudioEngine& e = makeEngine();
    QSignalSpy statusChanged(&e, &AudioEngine::audioFailoverStatusMessageChanged);
    interfaceListed(false);
    clock.advance(1400ms);
    interfaceListed(true);
    clock.advance(10s);

    EXPECT_FALSE(e.isAudioFailoverActive());
    EXPECT_EQ(e.audioFailoverStatusMessage(), kNormal);
    EXPECT_EQ(statusChanged.count(), 0);
    EXPECT_EQ(tone.applies(), 0);
    EXPECT_TRUE(errorManager->errorHistory().isEmpty());
    EXPECT_FALSE(errorManager->activeBanner().has_value());
}

TEST_F(AudioEngineFailover, MissingFor1500MsFailsOverOnceWithOneWarning)
{
    AudioEngine& e = makeEngine();
    QSignalSpy activeChanged(&e, &AudioEngine::isAudioFailoverActiveChanged);
    interfaceListed(false);
    // This is the boundary: at 1 ns short of 1500 ms there is still no failover, and the last
    // nanosecond triggers it.
    clock.advance(1500ms - 1ns);
    EXPECT_FALSE(e.isAudioFailoverActive());
    clock.advance(1ns);

    EXPECT_TRUE(e.isAudioFailoverActive());
    EXPECT_EQ(activeChanged.count(), 1);
    EXPECT_EQ(e.audioFailoverStatusMessage(), kFailedOver);
    EXPECT_EQ(e.preferredAudioOutputDeviceID(), kInterfaceId);  // kept, to recognise the device when it returns
    // Re-applied with the missing device: the tone generator falls back to the default output.
    EXPECT_EQ(tone.applies(), 1);
    // The sync call still carries the missing interface's id, not the built-in id.
    EXPECT_TRUE(tone.calls.contains(QStringLiteral("sync %1").arg(kInterfaceId)));

    const auto warnings = entriesTitled(kFailoverTitle);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].severity, ErrorSeverity::warning);
    EXPECT_EQ(warnings[0].category, KnownErrorCategory::audioDeviceDisconnected);
    EXPECT_EQ(warnings[0].message, kFailoverMessage);
    EXPECT_FALSE(warnings[0].actionTitle.has_value());
    ASSERT_TRUE(errorManager->activeBanner().has_value());
    EXPECT_EQ(errorManager->activeBanner()->title, kFailoverTitle);

    // Still missing: nothing more.
    interfaceListed(false);
    // While the engine is already failed over and the device is still missing, further changes add
    // no warning and no tone-generator apply.
    clock.advance(10s);
    interfaceListed(false);
    clock.advance(10s);
    EXPECT_EQ(failoverWarnings(), 1U);
    EXPECT_EQ(tone.applies(), 1);
}

// A second change at 1000 ms must not push the deadline to 2500 ms. Failover still lands at the
// first change plus 1500 ms.
TEST_F(AudioEngineFailover, AFurtherChangeWhileConfirmingDoesNotRestartTheWait)
{
    AudioEngine& e = makeEngine();
    interfaceListed(false);
    clock.advance(1000ms);
    // The list changes, but the interface is still absent.
    source.set({{kBuiltInId, QStringLiteral("Built-in Output")}, {kOtherId, QStringLiteral("HDMI")}});
    e.handleAudioDeviceListChange();
    clock.advance(500ms);
    EXPECT_TRUE(e.isAudioFailoverActive());
}

TEST_F(AudioEngineFailover, ReturningDeviceIsRestoredAtOnceUnderItsUpperCasedName)
{
    AudioEngine& e = makeEngine();
    interfaceListed(false);
    clock.advance(2s);
    ASSERT_TRUE(e.isAudioFailoverActive());
    // The recorded calls are cleared so that only the calls made by the restore are compared.
    tone.calls.clear();

    // The restore happens on the change itself, with no clock advance.
    interfaceListed(true);

    EXPECT_FALSE(e.isAudioFailoverActive());
    EXPECT_EQ(e.audioFailoverStatusMessage(), kRestoredScarlett);
    // The restore re-applies the whole tone configuration: the default type, level and channel,
    // then the interface id, then "active off", because the generator was never switched on.
    EXPECT_EQ(tone.calls, (QStringList{QStringLiteral("configure 1kHz -18 Stereo"),
                                       QStringLiteral("sync %1").arg(kInterfaceId), QStringLiteral("active off"),
                                       QStringLiteral("update")}));
    // The restore adds no entry of its own.
    EXPECT_EQ(errorManager->errorHistory().size(), 1);  // the failover warning only

    // The restored line stays until the next failover.
    interfaceListed(true);
    EXPECT_EQ(e.audioFailoverStatusMessage(), kRestoredScarlett);
    interfaceListed(false);
    clock.advance(2s);
    EXPECT_EQ(e.audioFailoverStatusMessage(), kFailedOver);
    EXPECT_EQ(failoverWarnings(), 2U);
}

TEST_F(AudioEngineFailover, ChangingThePreferenceDuringTheWaitEndsItWithoutFailover)
{
    AudioEngine& e = makeEngine();
    interfaceListed(false);
    clock.advance(500ms);
    // The new preference names the built-in device, which is listed, so the pending wait ends
    // without a failover.
    e.setPreferredAudioOutputDeviceID(kBuiltInId);
    clock.advance(5s);
    EXPECT_FALSE(e.isAudioFailoverActive());
    EXPECT_EQ(e.audioFailoverStatusMessage(), kNormal);
    EXPECT_EQ(failoverWarnings(), 0U);
}

TEST_F(AudioEngineFailover, WithoutAPreferenceAChangeOnlyReappliesAndEndsAFailover)
{
    AudioEngine& e = makeEngine();
    interfaceListed(false);
    clock.advance(2s);
    ASSERT_TRUE(e.isAudioFailoverActive());

    // A preference of 0 means none.
    e.setPreferredAudioOutputDeviceID(0);
    EXPECT_TRUE(e.isAudioFailoverActive());  // re-evaluated at the next change only
    const qsizetype appliesBefore = tone.applies();
    // With no preference, one change re-applies the tone generator once and clears the failover,
    // even though the interface is still missing.
    interfaceListed(false);
    EXPECT_FALSE(e.isAudioFailoverActive());
    EXPECT_EQ(e.audioFailoverStatusMessage(), kNormal);
    EXPECT_EQ(tone.applies(), appliesBefore + 1);

    // Even an empty list starts no wait when there is no preference. It only re-applies once more,
    // and no second warning appears.
    source.set({});
    e.handleAudioDeviceListChange();
    clock.advance(10s);
    EXPECT_FALSE(e.isAudioFailoverActive());
    EXPECT_EQ(tone.applies(), appliesBefore + 2);
    EXPECT_EQ(failoverWarnings(), 1U);
}

TEST_F(AudioEngineFailover, UnreadableDeviceListCountsAsMissing)
{
    AudioEngine& e = makeEngine();
    // A failure to read the list is treated like a list without the preferred device, so the usual
    // wait and failover follow.
    source.setFailure(QStringLiteral("the audio server is not running"));
    e.handleAudioDeviceListChange();
    clock.advance(2s);
    EXPECT_TRUE(e.isAudioFailoverActive());
}

TEST_F(AudioEngineFailover, MonitorReportsReachTheEngine)
{
    AudioEngine& e = makeEngine();
    unplugged();
    monitor.pollNow();  // the report arrives as a main-thread task
    // Advancing the clock by 1500 ms completes the wait only once the fake clock holds exactly one
    // pending task.
    ASSERT_TRUE(tv::test::waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(1500ms);
    EXPECT_TRUE(e.isAudioFailoverActive());

    plugged();
    monitor.pollNow();
    // The restore needs no clock advance, so the test waits on the state itself.
    ASSERT_TRUE(tv::test::waitUntil([&] { return !e.isAudioFailoverActive(); }));
    EXPECT_EQ(e.audioFailoverStatusMessage(), kRestoredScarlett);
}

TEST_F(AudioEngineFailover, StoppedMonitoringHearsNoMore)
{
    AudioEngine& e = makeEngine();
    e.stopDeviceMonitoring();
    e.stopDeviceMonitoring();  // a second stop does nothing
    unplugged();
    monitor.pollNow();
    // Events are pumped so that any report that was posted would have had a chance to arrive.
    tv::test::pumpEvents(20ms);
    clock.advance(5s);
    EXPECT_FALSE(e.isAudioFailoverActive());
}

// The device source fails before the engine is made, so registering at construction logs one
// monitoring warning. Its message includes the source's failure text in parentheses.
TEST_F(AudioEngineFailover, RegistrationFailureIsLoggedAndTheRefreshStillWorks)
{
    source.setFailure(QStringLiteral("the audio server is not running"));
    AudioEngine& e = makeEngine();

    const auto warnings = entriesTitled(kMonitoringTitle);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].severity, ErrorSeverity::warning);
    EXPECT_EQ(warnings[0].category, KnownErrorCategory::audioDeviceDisconnected);
    EXPECT_EQ(warnings[0].message,
              QStringLiteral("Could not register for audio hardware device change notifications (Audio device "
                             "monitoring is unavailable: the audio server is not running). Automatic recovery from "
                             "audio device changes may not work."));
    EXPECT_FALSE(warnings[0].actionTitle.has_value());

    // The refresh action calls the check directly.
    unplugged();
    e.handleAudioDeviceListChange();
    clock.advance(2s);
    EXPECT_TRUE(e.isAudioFailoverActive());
}

TEST_F(AudioEngineFailover, NoMonitorIsARegistrationFailure)
{
    AudioEngine::Services s = services();
    // A null monitor is reported under the same title, with "(no audio device monitor)" as the
    // reason.
    s.deviceMonitor = nullptr;
    const AudioEngine e(host, s);
    const auto warnings = entriesTitled(kMonitoringTitle);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_TRUE(warnings[0].message.contains(QStringLiteral("(no audio device monitor)")));
}

TEST_F(AudioEngineFailover, RestartedMonitoringRegistersOnce)
{
    // Without a preference every report re-applies the tone generator once.
    (void)defaults->setInteger(QStringLiteral("preferredAudioOutputDeviceID"), 0);
    AudioEngine& e = makeEngine();
    e.startDeviceMonitoring();  // replaces the constructor's registration
    unplugged();
    monitor.pollNow();
    ASSERT_TRUE(tv::test::waitUntil([&] { return tone.applies() >= 1; }));
    // After the first apply, events are pumped long enough for a duplicate report to arrive if one
    // was registered.
    tv::test::pumpEvents(20ms);
    EXPECT_EQ(tone.applies(), 1);
}

TEST_F(AudioEngineFailover, EngineGoneDuringTheWaitEndsItWithoutEffect)
{
    makeEngine();
    interfaceListed(false);
    clock.advance(1s);
    // The engine is destroyed while the wait is pending. The wait's later expiry must log nothing.
    engine.reset();
    clock.advance(5s);
    EXPECT_EQ(failoverWarnings(), 0U);
}

TEST_F(AudioEngineFailover, RelaunchStartsNormal)
{
    makeEngine();
    interfaceListed(false);
    clock.advance(2s);
    ASSERT_TRUE(engine->isAudioFailoverActive());
    // Failover state is not stored. A new engine reading the same defaults starts with no failover
    // and the normal line.
    engine.reset();
    AudioEngine& relaunched = makeEngine();
    EXPECT_FALSE(relaunched.isAudioFailoverActive());
    EXPECT_EQ(relaunched.audioFailoverStatusMessage(), kNormal);
}
