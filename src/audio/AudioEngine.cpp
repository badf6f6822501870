/*
 * AudioEngine keeps the app's audio settings (master volume, tone generator choice, master
 * limiter, preferred output device), reads them from user defaults when built and writes each
 * change back, then pushes them to the program players, their EQ processors and the tone generator
 * reached through the program audio host. Crossfades and fade-outs run as chains of scheduled
 * steps; each ramp is tied to a Task that a newer ramp or a cancel flags, so at most one ramp
 * moves the players. A device monitor listener re-checks the device list on each change: a missing
 * preferred device is confirmed after a delay before failover is declared and logged, and its
 * return clears failover with a restored status. The host is held weakly, and the steps that reach
 * players or processors return early once it is gone.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioEQProcessor.h"
#include "audio/AudioPlayerControl.h"
#include "audio/QTimerStepScheduler.h"
#include "audio/ToneGeneratorControl.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tv::audio {

namespace {

// User-default keys, each named after its property.
constexpr char kMasterVolumeKey[] = "masterVolume";
// Written by setToneGeneratorActive but never read back, since readStoredSettings forces the
// generator off.
constexpr char kToneGeneratorActiveKey[] = "toneGeneratorActive";
constexpr char kSelectedToneTypeKey[] = "selectedToneType";
constexpr char kSelectedToneLevelDBKey[] = "selectedToneLevelDB";
constexpr char kSelectedToneChannelKey[] = "selectedToneChannel";
constexpr char kIsMasterLimiterEnabledKey[] = "isMasterLimiterEnabled";
constexpr char kMasterLimiterThresholdDBKey[] = "masterLimiterThresholdDB";
constexpr char kPreferredAudioOutputDeviceIDKey[] = "preferredAudioOutputDeviceID";

// Fallbacks used when a key is absent or stored as another kind; a master volume of 1 leaves each
// cue's own level unscaled in targetVolume.
constexpr float kDefaultMasterVolume = 1.0F;
constexpr double kDefaultToneLevelDB = -18.0;
constexpr bool kDefaultLimiterEnabled = true;
constexpr double kDefaultLimiterThresholdDB = -0.3;

// One of toneTypeNames(), so the fallback taken for an unlisted stored name is itself a valid tone
// type.
const QString kDefaultToneType = QStringLiteral("1kHz");
const QString kDefaultToneChannel = QStringLiteral("Stereo");

// Status lines; the dash is U+2014 with a blank on each side.
const QString kStatusNormal = QStringLiteral("AUDIO SYSTEM NORMAL");
// Set by activateFailover; the restored line is this prefix followed by the device name
// upper-cased, e.g. "... RESTORED " + "INTERFACE 2".
const QString kStatusFailedOver =
    QStringLiteral("AUDIO INTERFACE DISCONNECTED \u2014 AUTO-FAILED OVER TO BUILT-IN AUDIO");
const QString kStatusRestoredPrefix = QStringLiteral("AUDIO INTERFACE RECONNECTED \u2014 RESTORED ");

const QString kFailoverTitle = QStringLiteral("Audio Interface Disconnected");
const QString kFailoverMessage = QStringLiteral(
    "USB/Dante Audio Interface disconnected. Auto-failed over to Built-in Speakers to prevent audio silence.");
const QString kMonitoringUnavailableTitle = QStringLiteral("Audio Device Monitoring Unavailable");
// %1 is filled with the registration's failure reason, or with kNoMonitorReason when no monitor is
// given.
const QString kMonitoringUnavailableMessage =
    QStringLiteral("Could not register for audio hardware device change notifications (%1). "
                   "Automatic recovery from audio device changes may not work.");
const QString kNoMonitorReason = QStringLiteral("no audio device monitor");

// The keys are plain ASCII, so a Latin-1 conversion keeps them exactly as written.
QString keyText(const char* key) { return QString::fromLatin1(key); }

// A stored number of either kind; a value of another kind reads as absent.
std::optional<double> storedNumber(const platform::UserDefaults& defaults, const char* key)
{
    // A double is tried first; an integer value such as 1 then reads as 1.0, so numbers saved by
    // either setter read back alike.
    if (auto value = defaults.doubleValue(keyText(key)))
        return value;
    if (auto value = defaults.integerValue(keyText(key)))
        return double(*value);
    return std::nullopt;
}

// A tone level as the generator takes it, in single precision. A level
// beyond float's range has no float value (a plain conversion is undefined
// there): it becomes the infinity of its sign, which the generator plays at
// full scale or not at all.
float toneLevelAsFloat(double levelDB)
{
    // Example: 1e39 exceeds float's largest value (about 3.4e38) and becomes +infinity; -1e39
    // becomes -infinity; -18 converts as it is.
    constexpr double kLargestFloat = std::numeric_limits<float>::max();
    if (levelDB > kLargestFloat)
        return std::numeric_limits<float>::infinity();
    if (levelDB < -kLargestFloat)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(levelDB);
}

// The stored device id when it is exactly an unsigned 32-bit value.
std::optional<quint32> storedDeviceID(const platform::UserDefaults& defaults, const char* key)
{
    // An integer out of range returns absent at once, without trying the double reading; a double
    // must be whole, so 42.0 gives 42 while 42.5 or -1 give absent.
    constexpr qint64 kMax = std::numeric_limits<quint32>::max();
    if (auto value = defaults.integerValue(keyText(key))) {
        if (*value >= 0 && *value <= kMax)
            return quint32(*value);
        return std::nullopt;
    }
    if (auto value = defaults.doubleValue(keyText(key))) {
        if (*value >= 0.0 && *value <= double(kMax) && std::trunc(*value) == *value)
            return quint32(*value);
    }
    return std::nullopt;
}

// Whole ramp steps in `durationSeconds`; a duration that is negative or not
// finite gives none, a very long one the cap.
qint64 volumeFadeSteps(double durationSeconds)
{
    // Non-finite or non-positive durations give 0, and so does any duration shorter than one step;
    // the callers then jump straight to the end volumes.
    if (!std::isfinite(durationSeconds) || durationSeconds <= 0.0)
        return 0;
    const double steps = std::floor(durationSeconds * AudioEngine::kVolumeFadeStepsPerSecond);
    // Compared as a double before converting, so a huge duration never overflows the qint64
    // conversion.
    if (steps >= double(AudioEngine::kMaxVolumeFadeSteps))
        return AudioEngine::kMaxVolumeFadeSteps;
    return qint64(steps);
}

// The duration a ramp of `steps` steps actually takes: longer ones are cut
// to the cap's hour.
double rampDuration(qint64 steps, double durationSeconds)
{
    // Only a capped ramp is shortened; without this, a request many times the longest ramp would
    // stretch each of the capped steps by that factor.
    const double longest = double(AudioEngine::kMaxVolumeFadeSteps) / AudioEngine::kVolumeFadeStepsPerSecond;
    return steps >= AudioEngine::kMaxVolumeFadeSteps ? std::min(durationSeconds, longest) : durationSeconds;
}

// false selects buffer a, true buffer b.
ProgramBuffer bufferOf(bool isB) { return isB ? ProgramBuffer::b : ProgramBuffer::a; }

}  // namespace

// One crossfade or fade-out: step i of n sets the volumes for the fraction
// i/n; after the sleep that follows step n, `finish` runs.
struct AudioEngine::VolumeRamp {
    // Always at least 1, because both callers jump instead of ramping when fewer steps result, so
    // step / steps never divides by zero.
    qint64 steps = 0;
    // The ramp's duration divided by its steps, rounded to whole nanoseconds.
    std::chrono::nanoseconds sleep{0};
    RampStep applyStep;
    RampFinish finish;
};

// Missing services fall back to the shared instances, and a scheduler is made and owned when none
// is given; these are all in place before startDeviceMonitoring, which may log through the error
// manager.
AudioEngine::AudioEngine(std::weak_ptr<ProgramAudioHost> manager, Services services, QObject* parent)
    : QObject(parent)
    , services_(services)
    , audioFailoverStatusMessage_(kStatusNormal)
{
    if (!services_.defaults)
        services_.defaults = &platform::UserDefaults::standard();
    if (!services_.errorManager)
        services_.errorManager = &diagnostics::ErrorManager::shared();
    if (!services_.scheduler) {
        ownScheduler_ = std::make_unique<QTimerStepScheduler>();
        services_.scheduler = ownScheduler_.get();
    }
    // Settings are only read here; nothing is pushed to players, processors or the tone generator
    // until a setter or device change applies them.
    readStoredSettings();
    manager_ = std::move(manager);
    startDeviceMonitoring();
}

// Flagging the tasks makes any step that still runs return at once; the monitor registration is
// removed so the listener is no longer called.
AudioEngine::~AudioEngine()
{
    // Steps still scheduled are dropped with this object (their context).
    cancelVolumeFade();
    cancelDisconnectConfirmation();
    stopDeviceMonitoring();
}

const QStringList& AudioEngine::toneTypeNames()
{
    // Built once on first use; readStoredSettings checks stored tone types against this list.
    static const QStringList kNames{
        QStringLiteral("400Hz"),       QStringLiteral("1kHz"),      QStringLiteral("5kHz"),
        QStringLiteral("Sweep20-20k"), QStringLiteral("Sweep1k-10k"), QStringLiteral("PinkNoise"),
        QStringLiteral("WhiteNoise"),  QStringLiteral("BrownNoise"),
    };
    return kNames;
}

void AudioEngine::readStoredSettings()
{
    const platform::UserDefaults& defaults = *services_.defaults;
    // The tone generator is never on after a relaunch, whatever was stored.
    toneGeneratorActive_ = false;

    const auto toneType = defaults.stringValue(keyText(kSelectedToneTypeKey));
    // A stored tone type outside the list falls back to the default; the stored channel name is
    // taken without any such check.
    selectedToneType_ = toneType && toneTypeNames().contains(*toneType) ? *toneType : kDefaultToneType;
    selectedToneLevelDB_ = storedNumber(defaults, kSelectedToneLevelDBKey).value_or(kDefaultToneLevelDB);
    selectedToneChannel_ = defaults.stringValue(keyText(kSelectedToneChannelKey)).value_or(kDefaultToneChannel);
    isMasterLimiterEnabled_ = defaults.boolValue(keyText(kIsMasterLimiterEnabledKey)).value_or(kDefaultLimiterEnabled);
    masterLimiterThresholdDB_ =
        storedNumber(defaults, kMasterLimiterThresholdDBKey).value_or(kDefaultLimiterThresholdDB);
    // 0 stands for no preferred device: handleAudioDeviceListChange then follows the system
    // default and never fails over.
    preferredAudioOutputDeviceID_ = storedDeviceID(defaults, kPreferredAudioOutputDeviceIDKey).value_or(0);
    // Stored levels are taken as they are, without limiting.
    const auto volume = storedNumber(defaults, kMasterVolumeKey);
    // Unlike setMasterVolume, no clamping to 0...1 happens here.
    masterVolume_ = volume ? float(*volume) : kDefaultMasterVolume;
}

// ---- persistence ----

void AudioEngine::persist(const char* key, bool ok, const QString& failure)
{
    // The value stays in effect either way; a failing settings file is told
    // to the developer log once, not on every fader move.
    if (ok) {
        // One flag shared by every key: a successful write of any setting re-arms the warning for
        // the next failure.
        lastPersistFailed_ = false;
        return;
    }
    // Only the first failure of a run of failures is logged.
    if (!lastPersistFailed_)
        qCWarning(diagnostics::AppLogger::audio(), "AudioEngine: the setting %s could not be saved: %s", key,
                  qUtf8Printable(failure));
    lastPersistFailed_ = true;
}

void AudioEngine::persistBool(const char* key, bool value)
{
    // The write result is handed to persist; the in-memory value was already set by the caller.
    const auto written = services_.defaults->setBool(keyText(key), value);
    persist(key, written.ok(), written.error());
}

void AudioEngine::persistDouble(const char* key, double value)
{
    const auto written = services_.defaults->setDouble(keyText(key), value);
    persist(key, written.ok(), written.error());
}

void AudioEngine::persistString(const char* key, const QString& value)
{
    const auto written = services_.defaults->setString(keyText(key), value);
    persist(key, written.ok(), written.error());
}

void AudioEngine::persistInteger(const char* key, qint64 value)
{
    const auto written = services_.defaults->setInteger(keyText(key), value);
    persist(key, written.ok(), written.error());
}

// ---- published properties ----

void AudioEngine::setToneGeneratorActive(bool active)
{
    // Each setter assigns, emits its signal even when the value is unchanged, persists, then
    // applies.
    toneGeneratorActive_ = active;
    Q_EMIT toneGeneratorActiveChanged();
    persistBool(kToneGeneratorActiveKey, active);
    applyToneGeneratorSettings();
}

void AudioEngine::setSelectedToneType(const QString& toneType)
{
    // The name is not checked against toneTypeNames() here, though an unlisted name is replaced by
    // the default on the next launch.
    selectedToneType_ = toneType;
    Q_EMIT selectedToneTypeChanged();
    persistString(kSelectedToneTypeKey, toneType);
    applyToneGeneratorSettings();
}

void AudioEngine::setSelectedToneLevelDB(double levelDB)
{
    // Non-finite levels are dropped without a signal or a write.
    if (!std::isfinite(levelDB))
        return;
    selectedToneLevelDB_ = levelDB;
    Q_EMIT selectedToneLevelDBChanged();
    persistDouble(kSelectedToneLevelDBKey, levelDB);
    applyToneGeneratorSettings();
}

void AudioEngine::setSelectedToneChannel(const QString& channel)
{
    selectedToneChannel_ = channel;
    Q_EMIT selectedToneChannelChanged();
    persistString(kSelectedToneChannelKey, channel);
    applyToneGeneratorSettings();
}

void AudioEngine::setIsMasterLimiterEnabled(bool enabled)
{
    // Reaches the limiter of both program buffers' EQ processors through applyLimiterSettings.
    isMasterLimiterEnabled_ = enabled;
    Q_EMIT isMasterLimiterEnabledChanged();
    persistBool(kIsMasterLimiterEnabledKey, enabled);
    applyLimiterSettings();
}

void AudioEngine::setMasterLimiterThresholdDB(double thresholdDB)
{
    if (!std::isfinite(thresholdDB))
        return;
    masterLimiterThresholdDB_ = thresholdDB;
    Q_EMIT masterLimiterThresholdDBChanged();
    persistDouble(kMasterLimiterThresholdDBKey, thresholdDB);
    applyLimiterSettings();
}

void AudioEngine::setPreferredAudioOutputDeviceID(quint32 deviceID)
{
    // Stored as an integer so storedDeviceID reads it back through integerValue; this does not
    // re-run the failover check, only moves the tone generator.
    preferredAudioOutputDeviceID_ = deviceID;
    Q_EMIT preferredAudioOutputDeviceIDChanged();
    persistInteger(kPreferredAudioOutputDeviceIDKey, qint64(deviceID));
    applyToneGeneratorSettings();
}

void AudioEngine::assignMasterVolume(float volume)
{
    // Does not clamp and does not touch the players; setMasterVolume clamps first and updates the
    // players itself.
    if (!std::isfinite(volume))
        return;
    masterVolume_ = volume;
    Q_EMIT masterVolumeChanged();
    persistDouble(kMasterVolumeKey, double(volume));
}

// ---- volume ----

float AudioEngine::targetVolume(ProgramAudioHost& manager, ProgramBuffer buffer) const
{
    // No cue gives full cue level; example: cue volume 50 with master 0.8 gives 50 / 100 * 0.8 =
    // 0.4, and a muted cue gives 0.
    double level = 100.0;
    if (const auto cue = manager.programCue(buffer))
        level = cue->isMuted ? 0.0 : cue->volume;
    return float(level / 100.0 * double(masterVolume_));
}

void AudioEngine::setMasterVolume(float volume)
{
    // External control hands over whatever arrived on the wire; infinities
    // are limited like any other value, a NaN has no place on the scale.
    if (std::isnan(volume))
        return;
    // +infinity becomes 1 and -infinity 0; only buffers that have a cue get their player's volume
    // reset.
    assignMasterVolume(std::clamp(volume, 0.0F, 1.0F));
    const auto manager = manager_.lock();
    if (!manager)
        return;
    for (const ProgramBuffer buffer : {ProgramBuffer::a, ProgramBuffer::b}) {
        if (!manager->programCue(buffer))
            continue;
        if (AudioPlayerControl* player = manager->programPlayer(buffer))
            player->setVolume(targetVolume(*manager, buffer));
    }
}

void AudioEngine::crossfadeProgramVolumes(bool outgoingIsB, bool incomingIsB, double durationSeconds)
{
    const auto manager = manager_.lock();
    if (!manager)
        return;
    const ProgramBuffer outgoing = bufferOf(outgoingIsB);
    const ProgramBuffer incoming = bufferOf(incomingIsB);
    // Both targets are captured now, so a master volume change during the ramp is overwritten by
    // its next step.
    const float fromVolume = targetVolume(*manager, outgoing);
    const float toVolume = targetVolume(*manager, incoming);
    const qint64 steps = volumeFadeSteps(durationSeconds);

    // A duration too short for one step swaps the players at once: outgoing silenced and paused,
    // incoming at its target.
    if (steps < 1) {
        // A ramp still running would go on moving these players and pause
        // the one just brought in when it ends.
        cancelVolumeFade();
        if (AudioPlayerControl* player = manager->programPlayer(outgoing)) {
            player->setVolume(0.0F);
            player->pause();
        }
        if (AudioPlayerControl* player = manager->programPlayer(incoming))
            player->setVolume(toVolume);
        return;
    }

    // Players are looked up afresh on each step from the live host; example: fraction 0.25, from
    // 0.8, to 1.0 gives outgoing 0.6 and incoming 0.25.
    auto applyStep = [outgoing, incoming, fromVolume, toVolume](ProgramAudioHost& current, double fraction) {
        if (AudioPlayerControl* player = current.programPlayer(outgoing))
            player->setVolume(float((1.0 - fraction) * double(fromVolume)));
        if (AudioPlayerControl* player = current.programPlayer(incoming))
            player->setVolume(float(fraction * double(toVolume)));
    };
    // Only the outgoing player is paused; the incoming one was left at its full target by the step
    // with fraction 1.
    auto finish = [outgoing](ProgramAudioHost& current) {
        if (AudioPlayerControl* player = current.programPlayer(outgoing)) {
            player->setVolume(0.0F);
            player->pause();
        }
    };
    startVolumeRamp(steps, durationSeconds, std::move(applyStep), std::move(finish));
}

void AudioEngine::fadeOutProgram(double durationSeconds)
{
    const auto manager = manager_.lock();
    if (!manager)
        return;
    // Starts from the players' present volumes rather than the targets, so a fade during a
    // crossfade begins where the crossfade is; a missing player counts as 0.
    const auto volumeOf = [&](ProgramBuffer buffer) {
        const AudioPlayerControl* player = manager->programPlayer(buffer);
        return player ? player->volume() : 0.0F;
    };
    const float startA = volumeOf(ProgramBuffer::a);
    const float startB = volumeOf(ProgramBuffer::b);
    const qint64 steps = volumeFadeSteps(durationSeconds);

    // Both players are silenced before either is paused.
    auto silenceAndPause = [](ProgramAudioHost& current) {
        AudioPlayerControl* playerA = current.programPlayer(ProgramBuffer::a);
        AudioPlayerControl* playerB = current.programPlayer(ProgramBuffer::b);
        if (playerA)
            playerA->setVolume(0.0F);
        if (playerB)
            playerB->setVolume(0.0F);
        if (playerA)
            playerA->pause();
        if (playerB)
            playerB->pause();
    };

    if (steps < 1) {
        // A running crossfade would otherwise bring a player back up.
        cancelVolumeFade();
        silenceAndPause(*manager);
        return;
    }

    auto applyStep = [startA, startB](ProgramAudioHost& current, double fraction) {
        if (AudioPlayerControl* player = current.programPlayer(ProgramBuffer::a))
            player->setVolume(float((1.0 - fraction) * double(startA)));
        if (AudioPlayerControl* player = current.programPlayer(ProgramBuffer::b))
            player->setVolume(float((1.0 - fraction) * double(startB)));
    };
    startVolumeRamp(steps, durationSeconds, std::move(applyStep), std::move(silenceAndPause));
}

// The flag makes the step already queued return without touching anything; clearing the pointer
// lets a new ramp or the next check start fresh.
void AudioEngine::cancelVolumeFade()
{
    if (fadeVolumeTask_)
        fadeVolumeTask_->isCancelled = true;
    fadeVolumeTask_.reset();
}

// Any running ramp is cancelled first, so its later steps never fight this one.
void AudioEngine::startVolumeRamp(qint64 steps, double durationSeconds, RampStep applyStep, RampFinish finish)
{
    cancelVolumeFade();
    auto ramp = std::make_shared<VolumeRamp>();
    ramp->steps = steps;
    // Example: 2 s over 60 steps sleeps about 33,333,333 ns; steps 0...n each schedule the next
    // after one sleep, so fraction 1 lands after n sleeps and finish after n + 1.
    ramp->sleep = std::chrono::nanoseconds(
        std::llround(rampDuration(steps, durationSeconds) / double(steps) * 1'000'000'000.0));
    ramp->applyStep = std::move(applyStep);
    ramp->finish = std::move(finish);

    auto task = std::make_shared<Task>();
    fadeVolumeTask_ = task;
    std::shared_ptr<const VolumeRamp> shared = std::move(ramp);
    // The first step is scheduled with no delay instead of run inline, so it always runs from the
    // scheduler like every later step.
    services_.scheduler->schedule(std::chrono::nanoseconds(0), this,
                                  [this, task, shared] { runVolumeRampStep(task, shared, 0); });
}

void AudioEngine::runVolumeRampStep(const std::shared_ptr<Task>& task, const std::shared_ptr<const VolumeRamp>& ramp,
                                    qint64 step)
{
    // Checked before every step and after the last sleep: a cancelled ramp
    // leaves the players and fadeVolumeTask_ to whoever replaced it.
    const auto manager = manager_.lock();
    // A ramp whose host is gone stops without calling finish.
    if (task->isCancelled || !manager)
        return;
    if (step > ramp->steps) {
        ramp->finish(*manager);
        // Cleared only if no newer ramp has taken the slot meanwhile.
        if (fadeVolumeTask_ == task)
            fadeVolumeTask_.reset();
        return;
    }
    // Example: step 15 of 60 applies fraction 0.25.
    ramp->applyStep(*manager, double(step) / double(ramp->steps));
    services_.scheduler->schedule(ramp->sleep, this,
                                  [this, task, ramp, step] { runVolumeRampStep(task, ramp, step + 1); });
}

// ---- tone generator, limiter, preview ----

void AudioEngine::applyToneGeneratorSettings()
{
    // Nothing is applied while the host is gone or no tone generator service exists.
    if (manager_.expired() || !services_.toneGenerator)
        return;
    ToneGeneratorControl& tone = *services_.toneGenerator;
    tone.configure(selectedToneType_, toneLevelAsFloat(selectedToneLevelDB_), selectedToneChannel_);
    // The only way the chosen device reaches the output: the tone generator
    // falls back to the default output while it is missing and takes the
    // media audio engine along.
    tone.syncToPreferredDevice(preferredAudioOutputDeviceID_);
    tone.setActive(toneGeneratorActive_);
    tone.updateToneState();
}

void AudioEngine::applyLimiterSettings()
{
    const auto manager = manager_.lock();
    if (!manager)
        return;
    // The processor hands the settings to its audio side under its own lock.
    for (const ProgramBuffer buffer : {ProgramBuffer::a, ProgramBuffer::b}) {
        AudioEQProcessor* processor = manager->programEQProcessor(buffer);
        if (!processor)
            continue;
        // Starting from the processor's present limiter keeps its other fields; only enablement
        // and the threshold, narrowed to float, are replaced.
        MasterAudioLimiter limiter = processor->limiter();
        limiter.isEnabled = isMasterLimiterEnabled_;
        limiter.thresholdDB = float(masterLimiterThresholdDB_);
        processor->setLimiter(limiter);
    }
}

void AudioEngine::applyPreviewMute()
{
    const auto manager = manager_.lock();
    if (!manager)
        return;
    AudioPlayerControl* preview = manager->previewPlayer();
    if (!preview)
        return;
    // The preview stays muted while program audio plays, whatever its own mute setting.
    preview->setIsMuted(manager->isPreviewMuted() || manager->isProgramPlaying());
}

double AudioEngine::activeLimiterGainReductionDB() const
{
    const auto manager = manager_.lock();
    if (!manager)
        return 0.0;
    // Reads the active buffer's processor; the reading is atomic, so any thread's value from the
    // audio feed is fine here.
    const AudioEQProcessor* processor = manager->programEQProcessor(manager->activeBuffer());
    return processor ? double(processor->latestGainReductionDB()) : 0.0;
}

// ---- output device failover ----

std::vector<AudioDeviceInfo> AudioEngine::currentOutputDevices() const
{
    // With no device source the list is empty, which handleAudioDeviceListChange treats as the
    // preferred device being missing.
    if (!services_.deviceListSource)
        return {};
    return availableOutputDevices(*services_.deviceListSource);
}

void AudioEngine::setFailoverState(bool active, const QString& statusMessage)
{
    // Each property emits only when it actually changes.
    if (isAudioFailoverActive_ != active) {
        isAudioFailoverActive_ = active;
        Q_EMIT isAudioFailoverActiveChanged();
    }
    if (audioFailoverStatusMessage_ != statusMessage) {
        audioFailoverStatusMessage_ = statusMessage;
        Q_EMIT audioFailoverStatusMessageChanged();
    }
}

void AudioEngine::cancelDisconnectConfirmation()
{
    if (pendingDisconnectConfirmationTask_)
        pendingDisconnectConfirmationTask_->isCancelled = true;
    pendingDisconnectConfirmationTask_.reset();
}

void AudioEngine::startDeviceMonitoring()
{
    // A second start replaces the first registration instead of adding one.
    stopDeviceMonitoring();
    // The QPointer turns the callback into a no-op if this object is gone.
    QPointer<AudioEngine> self(this);
    HardwareListener listener;
    // The monitor calls it on this object's thread, in a task of its own,
    // and never after this object is gone. The list it brings is ignored:
    // the check reads the list afresh.
    listener.callback = [self](const platform::AudioDeviceList&) {
        if (self)
            self->handleAudioDeviceListChange();
    };
    QString failure = kNoMonitorReason;
    if (services_.deviceMonitor) {
        auto registration = services_.deviceMonitor->addListener(this, listener.callback);
        if (registration)
            listener.registration = *registration;
        else
            failure = registration.failure().reason;
    }
    // Stored even without a registration, so stopDeviceMonitoring can clear it; a missing
    // registration is logged as a warning.
    hardwareListenerBlock_ = std::move(listener);
    if (!hardwareListenerBlock_->registration)
        services_.errorManager->log(diagnostics::ErrorSeverity::warning,
                                    diagnostics::KnownErrorCategory::audioDeviceDisconnected,
                                    kMonitoringUnavailableTitle, kMonitoringUnavailableMessage.arg(failure));
}

void AudioEngine::stopDeviceMonitoring()
{
    if (!hardwareListenerBlock_)
        return;
    if (hardwareListenerBlock_->registration && services_.deviceMonitor)
        services_.deviceMonitor->removeListener(*hardwareListenerBlock_->registration);
    hardwareListenerBlock_.reset();
}

void AudioEngine::handleAudioDeviceListChange()
{
    const std::vector<AudioDeviceInfo> devices = currentOutputDevices();
    const quint32 preferred = preferredAudioOutputDeviceID_;

    // Without a preferred device there is nothing to fail over from, so any failover state is
    // cleared.
    if (preferred == 0) {
        if (isAudioFailoverActive_)
            setFailoverState(false, kStatusNormal);
        // The system's default output may have changed.
        applyToneGeneratorSettings();
        return;
    }

    const auto listed = std::find_if(devices.begin(), devices.end(),
                                     [preferred](const AudioDeviceInfo& d) { return d.id == preferred; });
    // A missing device only starts a delayed confirmation; brief dropouts that return in time
    // cancel it below.
    if (listed == devices.end()) {
        handleInterfaceDisconnect(preferred);
        return;
    }

    // The device is listed, so any pending confirmation is dropped; the restored status is shown
    // only if failover had been declared.
    cancelDisconnectConfirmation();
    if (!isAudioFailoverActive_)
        return;
    setFailoverState(false, kStatusRestoredPrefix + listed->name.toUpper());
    applyToneGeneratorSettings();
}

void AudioEngine::handleInterfaceDisconnect(quint32 deviceID)
{
    // At most one confirmation waits at a time, and none while already failed over.
    if (isAudioFailoverActive_ || pendingDisconnectConfirmationTask_)
        return;
    auto task = std::make_shared<Task>();
    pendingDisconnectConfirmationTask_ = task;
    services_.scheduler->schedule(kDisconnectConfirmationDelay, this, [this, task, deviceID] {
        if (task->isCancelled)
            return;
        // Cleared before confirming, so a later disconnect can start a new confirmation.
        pendingDisconnectConfirmationTask_.reset();
        confirmFailover(deviceID);
    });
}

void AudioEngine::confirmFailover(quint32 deviceID)
{
    // The preferred device may have changed during the delay, or it may have come back; either way
    // no failover is declared.
    if (deviceID != preferredAudioOutputDeviceID_ || isAudioFailoverActive_)
        return;
    const std::vector<AudioDeviceInfo> devices = currentOutputDevices();
    if (std::any_of(devices.begin(), devices.end(), [deviceID](const AudioDeviceInfo& d) { return d.id == deviceID; }))
        return;
    activateFailover();
}

void AudioEngine::activateFailover()
{
    // Status is set before the tone generator moves and before the warning is logged.
    setFailoverState(true, kStatusFailedOver);
    // The preferred device is missing, so this moves the tone generator and
    // the media audio engine to the system's default output.
    applyToneGeneratorSettings();
    services_.errorManager->log(diagnostics::ErrorSeverity::warning,
                                diagnostics::KnownErrorCategory::audioDeviceDisconnected, kFailoverTitle,
                                kFailoverMessage);
}

}  // namespace tv::audio
