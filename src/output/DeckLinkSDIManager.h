#pragma once
// SDI output through the SdiDevice seam: opening, playout and closing of the SdiDevice.
// DeckLinkSDIManager: the life cycle of SDI output through the card: it
// opens the card (a new DeckLinkController per open), starts and stops
// scheduled playout with the program output, converts each program frame to
// 8-bit BGRA and schedules it, counts late and dropped frames, watches
// delivery with a heartbeat (the dropout guard), reopens the card with
// back-off (2, 4, 8, 16, 16, ... s) when delivery stalls or a start fails,
// and keeps the screens awake while output runs. Its published health
// model feeds the SDI settings card and the patch bay.
//
// Every step that runs later (heartbeat ticks, reopens, completions) carries
// a generation; one that finds a newer generation changes nothing, so a
// completion queued before a stop cannot write over "SDI STANDBY".
//
// Frames do not pass the main thread: the SDI sink hands each slice to the
// manager's frame hand-off on its own queue, where it is converted and
// scheduled (DeckLinkFrameHandOff, whose card lock also covers every start
// and stop made here). Only completions, health and state reach the main
// thread.
//
// Threads: main thread for everything, except that the card's completion
// handler runs on the card's thread (it only posts to the main thread),
// pushFrame and the frame hand-off run on the calling thread, and
// isDeckLinkAvailableForSinks() may be read from any thread.

#include "output/DeckLinkController.h"
#include "output/DeckLinkFrameHandOff.h"
#include "platform/ReconnectBackOff.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::media {
class PixelBuffer;
}
namespace tv::platform {
class StepScheduler;
}

namespace tv::output {

class DisplaySleepInhibitor;
class MockDeckLinkOutput;

class DeckLinkSDIManager final : public QObject {
    Q_OBJECT

public:
    // A displayed frame older than this means delivery has stalled.
    static constexpr double kStallThreshold = 1.2;  // seconds
    static constexpr std::chrono::milliseconds kHeartbeatInterval{500};
    // Stalled ticks in a row before the card is reopened.
    static constexpr int kStallTicksBeforeRecovery = 3;
    // Threads that convert bands of a half-float frame beside the pushing
    // one: one 2160p frame alone takes longer than a 59.94 Hz frame.
    static constexpr int kDefaultConversionHelpers = 3;

    static inline const QString kPlayoutReason = QStringLiteral("DeckLink SDI & Pro Video Playout Stream Active");
    static inline const QString kStatusOk = QStringLiteral("SDI CARRIER LOCK: OK");
    static inline const QString kStatusStandby = QStringLiteral("SDI STANDBY");
    static inline const QString kStatusNoDevice = QStringLiteral("SDI STANDBY (NO DECKLINK DEVICE DETECTED)");
    static inline const QString kStatusLockedGuarded =
        QStringLiteral("SDI CARRIER LOCK: LOCKED (DROPOUT GUARD ACTIVE)");
    static inline const QString kStatusLocked = QStringLiteral("SDI CARRIER LOCK: LOCKED");
    static inline const QString kStatusRestored = QStringLiteral("SDI CARRIER LOCK: RESTORED");
    static inline const QString kStatusAutoRecovered =
        QStringLiteral("SDI CARRIER LOCK: RESTORED \u2014 AUTO-RECOVERED");
    static inline const QString kStatusStalled =
        QStringLiteral("SDI WARNING: OUTPUT STALLED \u2014 ATTEMPTING AUTO-RECOVERY");
    static inline const QString kStatusNotStartedPrefix = QStringLiteral("SDI OUTPUT NOT STARTED \u2014 ");
    static inline const QString kDefaultStartFailure = QStringLiteral("The DeckLink device could not start output.");
    static inline const QString kRetryNow = QStringLiteral("Retry Now");
    static inline const QString kNoCardTitle = QStringLiteral("No SDI Card");
    static inline const QString kNoCardMessage =
        QStringLiteral("Output \"%1\" is patched to SDI, but no SDI card is present: its picture is sent nowhere.");

    struct Options {
        // A new card driver for every open; the default makes controllers on
        // this build's driverless provider.
        DeckLinkControllerFactory makeController;
        // Non-owning; each must outlive the manager. Null means: QTimers on
        // the main thread, the shared error manager, and an inhibitor of
        // its own on the session bus.
        platform::StepScheduler* scheduler = nullptr;
        diagnostics::ErrorManager* errorManager = nullptr;
        DisplaySleepInhibitor* sleepInhibitor = nullptr;
        // Host media clock in seconds; steady_clock when empty.
        std::function<double()> clock;
        // Helper threads of the frame conversion (0: the pushing thread alone).
        int conversionHelpers = kDefaultConversionHelpers;
    };

    // Opens the card at once.
    explicit DeckLinkSDIManager(Options options, QObject* parent = nullptr);
    ~DeckLinkSDIManager() override;

    // The process-wide manager on the default options, made on first use on
    // the main thread.
    [[nodiscard]] static DeckLinkSDIManager& shared();

    // Whether a card was found, for the sinks' render queues. Any thread.
    [[nodiscard]] static bool isDeckLinkAvailableForSinks();

    // ---- main thread ----
    void startOutput(const QString& reason);
    void stopOutput();
    // Any thread, one push at a time: converts and schedules on the caller's
    // thread (DeckLinkFrameHandOff::push).
    void pushFrame(std::shared_ptr<const media::PixelBuffer> buffer);
    // Where the SDI sink hands its slices (on its queue); alive as long as
    // the manager.
    [[nodiscard]] std::weak_ptr<DeckLinkFrameHandOff> frameHandOff() const { return handOff_; }
    // The operator's "Retry Now": reopens at once from the first back-off
    // step, but only while output is started.
    void retryNow();
    // Output `outputName` is patched to SDI: while no card is present this
    // logs a warning (kNoCardTitle) saying that its picture goes nowhere.
    void warnWhenNoCardFor(const QString& outputName);

    // ---- published state (main thread) ----
    [[nodiscard]] bool isSDIDropoutProtectionActive() const { return isSDIDropoutProtectionActive_; }
    [[nodiscard]] bool isCarrierLockActive() const { return isCarrierLockActive_; }
    [[nodiscard]] const QString& activePlayoutAssertionReason() const { return activePlayoutAssertionReason_; }
    [[nodiscard]] qint64 detectedDropoutEventsCount() const { return detectedDropoutEventsCount_; }
    [[nodiscard]] double lastFrameTimestamp() const { return lastFrameTimestamp_; }
    [[nodiscard]] const QString& sdiSignalHealthStatus() const { return sdiSignalHealthStatus_; }
    [[nodiscard]] bool isDeckLinkAvailable() const { return isDeckLinkAvailable_; }
    [[nodiscard]] const QString& activeDeviceName() const { return activeDeviceName_; }
    [[nodiscard]] bool isDeckLinkFailoverActive() const { return isDeckLinkFailoverActive_; }
    [[nodiscard]] qint64 lateOrDroppedFrameCount() const { return lateOrDroppedFrameCount_; }
    // Output has been started (and not stopped since).
    [[nodiscard]] bool isOutputStarted() const { return isOutputStarted_; }
    [[nodiscard]] int reconnectAttempt() const { return backOff_.attempt(); }
    [[nodiscard]] int consecutiveStallTicks() const { return consecutiveStallTicks_; }
    // The card driver of the latest open; null before the first. A frame
    // may be scheduled on it from the SDI sink's queue meanwhile.
    [[nodiscard]] DeckLinkController* deckLinkController() const { return handOff_->controller(); }

    // ---- test harness (main thread) ----
    // Under the test harness (TV_TEST_HARNESS=1): opens a mock card in place
    // of the card, stopping output first, with `preset` stored as the SDI
    // mode when given; every later reopen opens a mock again. Elsewhere
    // false, and nothing changes.
    bool useMockCardForTesting(const std::optional<QString>& preset);
    // The mock card shows `frames` frames: each is reported displayed, as a
    // card's completions are, and its clock moves on by as many, now or, while
    // a frame is being scheduled, at a later call (nothing without a mock).
    // Any thread; never waits.
    void showMockFrames(qint64 frames);
    // Runs `look` with the mock card (null without one) while no frame can
    // be scheduled on it. Any thread.
    void inspectMockCard(const std::function<void(const MockDeckLinkOutput*)>& look);

Q_SIGNALS:
    void isSDIDropoutProtectionActiveChanged();
    void isCarrierLockActiveChanged();
    void activePlayoutAssertionReasonChanged();
    void detectedDropoutEventsCountChanged();
    void lastFrameTimestampChanged();
    void sdiSignalHealthStatusChanged();
    void isDeckLinkAvailableChanged();
    void activeDeviceNameChanged();
    void isDeckLinkFailoverActiveChanged();
    void lateOrDroppedFrameCountChanged();

private:
    [[nodiscard]] double now() const;
    [[nodiscard]] diagnostics::ErrorManager& errors() const;

    void initializeDevice();
    void installCompletionHandler();
    void startHeartbeat();
    void scheduleHeartbeatTick(quint64 generation);
    void handleStartFailure();
    void handleFrameCompletion(quint64 generation, bool displayed, bool lateOrDropped);
    void markCarrierRestored();
    void checkFrameDelivery();
    void handleOutputStall();
    void scheduleReconnect();
    void cancelReconnect();
    void reopenOutput();
    // Stops the installed driver's output and clears its handler.
    void stopCard();
    [[nodiscard]] QString startFailureDetail() const;

    void setDropoutProtectionActive(bool active);
    void setCarrierLockActive(bool active);
    void setAssertionReason(const QString& reason);
    void setStatus(const QString& status);
    void setLastFrameTimestamp(double seconds);
    void setFailoverActive(bool active);
    void setLateOrDroppedFrameCount(qint64 count);
    void setDeckLinkAvailable(bool available);
    void setActiveDeviceName(const QString& name);

    Options options_;
    std::unique_ptr<platform::StepScheduler> ownedScheduler_;
    std::unique_ptr<DisplaySleepInhibitor> ownedInhibitor_;
    // Owns the card driver; shared with the SDI sink's receiver, which holds
    // it weakly.
    std::shared_ptr<DeckLinkFrameHandOff> handOff_;

    bool isSDIDropoutProtectionActive_ = false;
    bool isCarrierLockActive_ = true;
    QString activePlayoutAssertionReason_;
    qint64 detectedDropoutEventsCount_ = 0;
    double lastFrameTimestamp_ = 0.0;  // host seconds
    QString sdiSignalHealthStatus_ = kStatusOk;
    bool isDeckLinkAvailable_ = false;
    QString activeDeviceName_ = QStringLiteral("None");
    bool isDeckLinkFailoverActive_ = false;
    qint64 lateOrDroppedFrameCount_ = 0;
    bool isOutputStarted_ = false;
    // Which start (or reopen) a completion belongs to; bumped by every start,
    // reopen and stop.
    quint64 startGeneration_ = 0;
    quint64 heartbeatGeneration_ = 0;  // bumped to cancel the running heartbeat
    // The start whose completions showMockFrames reports; 0 while the card's
    // handler is cleared. Any thread.
    std::atomic<quint64> mockCompletionGeneration_{0};
    std::atomic<qint64> pendingMockFrames_{0};  // shown but not yet on the mock's clock
    double lastHeartbeatCheckTime_ = 0.0;
    int consecutiveStallTicks_ = 0;
    platform::ReconnectBackOff backOff_;
    quint64 reconnectGeneration_ = 0;  // bumped to cancel the pending reopen
    bool isReconnectPending_ = false;
};

}  // namespace tv::output
