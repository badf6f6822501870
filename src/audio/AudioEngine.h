#pragma once
// AudioEngine: the operator's master audio settings and the output-device
// failover. It applies the master volume to the program players, ramps the
// program volumes during transitions and END ALL, copies the master limiter
// settings into the program equaliser processors, drives the tone generator
// (which carries the chosen output device to the media audio engine), keeps
// the preview muted while the program plays and reads the limiter's gain
// reduction for the master meter. It watches the device list and, when the
// chosen output has been gone for 1.5 s, fails over to the system's default
// output until the device returns.
//
// One instance, made by the playlist manager. Main thread only: every
// member, and the ramp and confirmation steps, which run as scheduled
// main-thread steps. Without the manager every operation does nothing.

#include "audio/AudioDeviceInfo.h"
#include "audio/ProgramAudioHost.h"

#include "platform/AudioDeviceMonitor.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class AudioDeviceListSource;
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::audio {

class AudioPlayerControl;
class ToneGeneratorControl;

class AudioEngine final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAudioFailoverActive READ isAudioFailoverActive NOTIFY isAudioFailoverActiveChanged)
    Q_PROPERTY(QString audioFailoverStatusMessage
               READ audioFailoverStatusMessage
               NOTIFY audioFailoverStatusMessageChanged)
    Q_PROPERTY(bool toneGeneratorActive
               READ toneGeneratorActive
               WRITE setToneGeneratorActive
               NOTIFY toneGeneratorActiveChanged)
    Q_PROPERTY(QString selectedToneType READ selectedToneType WRITE setSelectedToneType NOTIFY selectedToneTypeChanged)
    Q_PROPERTY(double selectedToneLevelDB
               READ selectedToneLevelDB
               WRITE setSelectedToneLevelDB
               NOTIFY selectedToneLevelDBChanged)
    Q_PROPERTY(QString selectedToneChannel
               READ selectedToneChannel
               WRITE setSelectedToneChannel
               NOTIFY selectedToneChannelChanged)
    Q_PROPERTY(bool isMasterLimiterEnabled
               READ isMasterLimiterEnabled
               WRITE setIsMasterLimiterEnabled
               NOTIFY isMasterLimiterEnabledChanged)
    Q_PROPERTY(double masterLimiterThresholdDB
               READ masterLimiterThresholdDB
               WRITE setMasterLimiterThresholdDB
               NOTIFY masterLimiterThresholdDBChanged)
    Q_PROPERTY(quint32 preferredAudioOutputDeviceID
               READ preferredAudioOutputDeviceID
               WRITE setPreferredAudioOutputDeviceID
               NOTIFY preferredAudioOutputDeviceIDChanged)
    Q_PROPERTY(float masterVolume READ masterVolume WRITE assignMasterVolume NOTIFY masterVolumeChanged)

public:
    // Granularity of every volume ramp: one step every 1/20 s.
    static constexpr double kVolumeFadeStepsPerSecond = 20.0;
    // Longest ramp: 72 000 steps, one hour. Longer durations ramp for an hour.
    static constexpr qint64 kMaxVolumeFadeSteps = 72'000;
    // How long the preferred output must stay missing before failing over.
    static constexpr std::chrono::nanoseconds kDisconnectConfirmationDelay{1'500'000'000};

    // What the engine works with. All non-owning; each must outlive the engine.
    struct Services {
        ToneGeneratorControl* toneGenerator = nullptr;               // none: tone settings reach nothing
        platform::AudioDeviceListSource* deviceListSource = nullptr;  // none: the device list is empty
        platform::AudioDeviceMonitor* deviceMonitor = nullptr;        // none: monitoring cannot be registered
        platform::UserDefaults* defaults = nullptr;                   // none: UserDefaults::standard()
        diagnostics::ErrorManager* errorManager = nullptr;            // none: ErrorManager::shared()
        platform::StepScheduler* scheduler = nullptr;                 // none: QTimers on the main thread
    };

    // Reads the stored settings, then starts device monitoring. Pushes
    // nothing into the tone generator or the processors.
    AudioEngine(std::weak_ptr<ProgramAudioHost> manager, Services services, QObject* parent = nullptr);
    ~AudioEngine() override;

    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The tone types a stored selection may name, in menu order.
    [[nodiscard]] static const QStringList& toneTypeNames();

    // ---- published properties ----
    // Assigning any of these stores it (and tells subscribers), writes its
    // user default and, whether or not it changed, runs its follow-up:
    // the tone and device settings re-apply the tone generator, the limiter
    // settings re-apply the limiter. Non-finite levels are refused.
    [[nodiscard]] bool isAudioFailoverActive() const { return isAudioFailoverActive_; }
    [[nodiscard]] const QString& audioFailoverStatusMessage() const { return audioFailoverStatusMessage_; }
    [[nodiscard]] bool toneGeneratorActive() const { return toneGeneratorActive_; }
    void setToneGeneratorActive(bool active);
    [[nodiscard]] const QString& selectedToneType() const { return selectedToneType_; }
    void setSelectedToneType(const QString& toneType);
    [[nodiscard]] double selectedToneLevelDB() const { return selectedToneLevelDB_; }
    void setSelectedToneLevelDB(double levelDB);
    [[nodiscard]] const QString& selectedToneChannel() const { return selectedToneChannel_; }
    void setSelectedToneChannel(const QString& channel);
    [[nodiscard]] bool isMasterLimiterEnabled() const { return isMasterLimiterEnabled_; }
    void setIsMasterLimiterEnabled(bool enabled);
    [[nodiscard]] double masterLimiterThresholdDB() const { return masterLimiterThresholdDB_; }
    void setMasterLimiterThresholdDB(double thresholdDB);
    // 0: the system's default output.
    [[nodiscard]] quint32 preferredAudioOutputDeviceID() const { return preferredAudioOutputDeviceID_; }
    void setPreferredAudioOutputDeviceID(quint32 deviceID);
    // Master gain on top of each cue's own volume.
    [[nodiscard]] float masterVolume() const { return masterVolume_; }
    // Stores and persists as given (no limiting) and changes no player: the
    // players on air keep their volume until setMasterVolume, a crossfade
    // or a new cue applies it. A value that is not finite is refused.
    void assignMasterVolume(float volume);

    // ---- operations ----
    // Limits `volume` to 0...1, assigns it and applies it at once to the
    // cues on air. A NaN is ignored.
    void setMasterVolume(float volume);
    // Ramps the outgoing program buffer down and the incoming one up over
    // `durationSeconds`, then pauses the outgoing player. Below one ramp step
    // (0.05 s) it cuts at once. Replaces a ramp that is running.
    void crossfadeProgramVolumes(bool outgoingIsB, bool incomingIsB, double durationSeconds);
    // Ramps both program players from their present volume to silence over
    // `durationSeconds`, then pauses both (END ALL). Replaces a running ramp.
    void fadeOutProgram(double durationSeconds);
    // Stops the running ramp where it is; the players keep their volumes.
    void cancelVolumeFade();
    // A crossfade or program fade-out is moving the program volumes.
    [[nodiscard]] bool isVolumeFadeRunning() const { return fadeVolumeTask_ != nullptr; }
    // Tone type, level, channel mode, preferred device and on/off state into
    // the tone generator.
    void applyToneGeneratorSettings();
    // The limiter settings into the program A and B processors (not preview).
    void applyLimiterSettings();
    // Mutes the preview player when the preview-mute switch is on, else
    // exactly while the program plays.
    void applyPreviewMute();
    // The on-air processor's latest limiter gain reduction, dB (0 or less);
    // 0 without one.
    [[nodiscard]] double activeLimiterGainReductionDB() const;

    // ---- output device failover ----
    // Registers for device-list changes; done by the constructor. A failed
    // registration is logged as a warning and leaves automatic failover off.
    void startDeviceMonitoring();
    // Removes the registration; the playlist manager calls it at quit.
    void stopDeviceMonitoring();
    // Re-evaluates the preferred device against the current device list:
    // starts the confirmation wait when it is missing, restores it when it
    // is back, re-applies the tone generator when there is no preference.
    void handleAudioDeviceListChange();
    // Starts the 1.5 s confirmation wait for `deviceID` unless failed over
    // already or a wait runs.
    void handleInterfaceDisconnect(quint32 deviceID);
    // After the wait: fails over when `deviceID` is still preferred and
    // still missing.
    void confirmFailover(quint32 deviceID);
    // Enters the failed-over state: status text, re-apply, one warning.
    void activateFailover();

Q_SIGNALS:
    void isAudioFailoverActiveChanged();
    void audioFailoverStatusMessageChanged();
    void toneGeneratorActiveChanged();
    void selectedToneTypeChanged();
    void selectedToneLevelDBChanged();
    void selectedToneChannelChanged();
    void isMasterLimiterEnabledChanged();
    void masterLimiterThresholdDBChanged();
    void preferredAudioOutputDeviceIDChanged();
    void masterVolumeChanged();

private:
    // A scheduled main-thread task that can be cancelled; main thread only.
    struct Task {
        bool isCancelled = false;
    };
    struct VolumeRamp;
    // Sets the volumes for the ramp's fraction (0...1) done.
    using RampStep = std::function<void(ProgramAudioHost& manager, double fraction)>;
    // Runs after the sleep that follows the last step.
    using RampFinish = std::function<void(ProgramAudioHost& manager)>;
    struct HardwareListener {
        platform::AudioDeviceMonitor::Listener callback;
        std::optional<platform::AudioDeviceListenerId> registration;  // none: registration failed
    };

    void readStoredSettings();
    void persist(const char* key, bool ok, const QString& failure);
    void persistBool(const char* key, bool value);
    void persistDouble(const char* key, double value);
    void persistString(const char* key, const QString& value);
    void persistInteger(const char* key, qint64 value);

    [[nodiscard]] float targetVolume(ProgramAudioHost& manager, ProgramBuffer buffer) const;
    void startVolumeRamp(qint64 steps, double durationSeconds, RampStep applyStep, RampFinish finish);
    void runVolumeRampStep(const std::shared_ptr<Task>& task, const std::shared_ptr<const VolumeRamp>& ramp,
                           qint64 step);
    [[nodiscard]] std::vector<AudioDeviceInfo> currentOutputDevices() const;
    void setFailoverState(bool active, const QString& statusMessage);
    void cancelDisconnectConfirmation();

    std::weak_ptr<ProgramAudioHost> manager_;
    Services services_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;

    std::shared_ptr<Task> fadeVolumeTask_;
    bool isAudioFailoverActive_ = false;
    QString audioFailoverStatusMessage_;
    std::optional<HardwareListener> hardwareListenerBlock_;
    std::shared_ptr<Task> pendingDisconnectConfirmationTask_;
    bool toneGeneratorActive_ = false;
    QString selectedToneType_;
    double selectedToneLevelDB_ = 0.0;
    QString selectedToneChannel_;
    bool isMasterLimiterEnabled_ = true;
    double masterLimiterThresholdDB_ = 0.0;
    quint32 preferredAudioOutputDeviceID_ = 0;
    float masterVolume_ = 1.0F;

    bool lastPersistFailed_ = false;  // a failed write is logged once per run of failures
};

}  // namespace tv::audio
