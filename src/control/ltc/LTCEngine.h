#pragma once
// Linear timecode from an audio input: an input stream of its own (opened
// off the main thread, since the audio server may keep it waiting; a stop
// in between wins through a generation number), channel 0 decoded on the
// audio thread, the newest decoded frame handed over through a triple
// buffer that a 1/30 s main-thread step takes (the throttle), and a 0.2 s
// watchdog that reports "LTC Signal Lost" after 2 s without a frame. A
// rate change waits in an atomic until the next block. Main thread only.

#include "control/ControlEngines.h"
#include "model/SMPTETimecode.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class AudioBackend;
class AudioInputStream;
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::control {

class LTCEngine final : public QObject, public LTCEngineLink {
    Q_OBJECT

public:
    static constexpr const char* kFrameRateKey = "ltcFrameRate";
    static constexpr const char* kInputUIDKey = "ltcInputUID";
    static constexpr int kLTCDecoderBufferSize = 1024;  // frames per captured block, a wish
    static constexpr double kSignalTimeout = 2.0;       // seconds without a frame: lost
    static constexpr double kWatchdogInterval = 0.2;    // seconds
    static constexpr double kTakeInterval = 1.0 / 30.0; // seconds between main-thread takes
    static constexpr char kClientName[] = "Tessaro Vanta LTC In";

    // Why a start failed, as shown.
    enum class LTCError { engineStartFailed, microphoneAccessDenied };
    [[nodiscard]] static QString errorDescription(LTCError error, const QString& underlying = {});

    struct Options {
        platform::AudioBackend* backend = nullptr;     // where the input opens; none: every start fails
        platform::StepScheduler* scheduler = nullptr;  // none: QTimers
        diagnostics::ErrorManager* errors = nullptr;   // none: the shared one
        platform::UserDefaults* defaults = nullptr;    // none: the standard defaults
        // Seconds, monotonic; none: steady_clock.
        std::function<double()> monotonicClock;
        // Runs the opening and closing of streams off the main thread;
        // none: a thread of the global pool.
        std::function<void(std::function<void()>)> runOffMainThread;
    };

    explicit LTCEngine(Options options, QObject* parent = nullptr);
    ~LTCEngine() override;

    // ---- LTCEngineLink ----
    void setEvents(ControlEngineEvents events) override { events_ = std::move(events); }
    void start() override;
    void stop() override;
    [[nodiscard]] bool isRunning() override { return isRunning_; }
    [[nodiscard]] model::LTCFrameRate frameRate() override { return frameRate_; }

    // ---- published state ----
    [[nodiscard]] const std::optional<model::SMPTETimecode>& lastTimecode() const { return lastTimecode_; }
    [[nodiscard]] bool isSignalPresent() const { return isSignalPresent_; }
    [[nodiscard]] double signalAge() const { return signalAge_; }
    [[nodiscard]] const QString& selectedInputUID() const { return selectedInputUID_; }
    // The last start's failure; empty after a start that worked.
    [[nodiscard]] const QString& lastStartError() const { return lastStartError_; }
    // Stored on every assignment; reaches the decoder between two blocks.
    void setFrameRate(model::LTCFrameRate rate);
    // Stored on every assignment; a running input restarts on it.
    void setSelectedInputUID(const QString& uid);
    // ("", "Default Input"), then every input device as (uid, name).
    [[nodiscard]] std::vector<std::pair<QString, QString>> availableInputDevices() const;

Q_SIGNALS:
    void stateChanged();

private:
    struct Processor;
    struct Opened;

    void opened(quint64 generation, std::shared_ptr<Opened> result);
    void repeat(double interval, quint64 generation, void (LTCEngine::*step)());
    void takeTimecode();
    void handleTimecode(const model::SMPTETimecode& timecode);
    void checkSignalAge();
    void closeOffMainThread();
    void notify();
    [[nodiscard]] platform::StepScheduler& scheduler() const;
    [[nodiscard]] diagnostics::ErrorManager& errors() const;
    [[nodiscard]] platform::UserDefaults& defaults() const;

    Options options_;
    ControlEngineEvents events_;
    bool isRunning_ = false;
    bool isStarting_ = false;
    std::optional<model::SMPTETimecode> lastTimecode_;
    bool isSignalPresent_ = false;
    double signalAge_ = 0.0;
    model::LTCFrameRate frameRate_ = model::LTCFrameRate::fps25;
    QString selectedInputUID_;
    QString lastStartError_;
    std::optional<double> lastFrameTime_;
    quint64 generation_ = 0;  // raised by start and stop: older completions and steps do nothing
    std::uint64_t takenSequence_ = 0;
    std::shared_ptr<platform::AudioInputStream> stream_;
    std::shared_ptr<Processor> processor_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
};

}  // namespace tv::control
