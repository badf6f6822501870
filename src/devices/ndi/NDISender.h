#pragma once
// NDISender: the lifecycle of the NDI source this program publishes.
// Creates and destroys the runtime's sender, keeps it alive with a
// heartbeat every 2 s, and while it is missing ("failing over") retries
// after 2, 4, 8, then 16 s, one attempt per heartbeat. Tells the operator
// through the error manager ("NDI SDK Missing", "NDI Connection Lost",
// "NDI Output Lost") with the actions "Restart NDI" and "Retry Now".
//
// States: off (not enabled, no sender), sending (enabled, sender present),
// failing over (enabled, no sender, failoverActive).
//
// The sender handle is published, under platform::ndiSenderLock(), as the
// process's shared NDI sender with the runtime's audio send, so the audio
// path never touches this object. Lock order: ndiSenderLock() first, then
// this object's lock.
//
// Threads: everything on the main thread except currentSender() (any thread,
// short lock). Delays come from the StepScheduler, so tests pass seconds at
// once.

#include "devices/ndi/NDIRuntimeTypes.h"
#include "platform/ReconnectBackOff.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::platform {
class StepScheduler;
}

namespace tv::devices {

class NDILibrary;

class NDISender final : public QObject {
    Q_OBJECT

public:
    // The runtime's function table; its first call may load it.
    using LibraryProvider = std::function<const NDILibrary&()>;

    struct Options {
        LibraryProvider library;                       // null: NDILibrary::shared
        platform::StepScheduler* scheduler = nullptr;  // non-owning; null: QTimers of the main thread
        diagnostics::ErrorManager* errors = nullptr;   // non-owning; null: ErrorManager::shared()
    };

    // Heartbeat period (seconds).
    static constexpr int kHeartbeatSeconds = 2;

    static constexpr char kMissingTitle[] = "NDI SDK Missing";
    static constexpr char kMissingMessage[] = "Cannot start NDI output: NDI runtime libraries are not loaded or missing.";
    static constexpr char kConnectionLostTitle[] = "NDI Connection Lost";
    static constexpr char kOutputLostTitle[] = "NDI Output Lost";
    static constexpr char kOutputLostMessage[] =
        "The NDI sender is no longer active. Attempting to automatically restart NDI output.";
    static constexpr char kRestartAction[] = "Restart NDI";
    static constexpr char kRetryAction[] = "Retry Now";

    explicit NDISender(Options options, QObject* parent = nullptr);
    ~NDISender() override;

    // ---- main thread ----
    // Every assignment: on creates the sender and (re)starts the heartbeat;
    // off destroys the sender and stops the heartbeat and every scheduled
    // attempt. failoverActive keeps its value.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return isEnabled_; }
    // The source name; while on, the sender is made anew under it.
    void setName(const QString& name);
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] bool failoverActive() const { return failoverActive_; }
    [[nodiscard]] int reconnectAttempt() const { return backOff_.attempt(); }

    void createSender();
    void destroySender();
    // "Restart NDI".
    void restartSender();
    // "Retry Now": the back-off starts again at 2 s.
    void retryNow();
    // At application exit: no heartbeat or attempt runs any more and the
    // sender is destroyed.
    void shutdown();
    // After shutdown, at application exit: disconnects and joins every live
    // NDI input, then ends the runtime (NDIlib_destroy) when this sender had
    // loaded it. A runtime never used is not loaded just to end it. Once.
    void endRuntime();
    // The runtime's table, loading it on first use.
    [[nodiscard]] const NDILibrary& library() const;

    // ---- any thread ----
    // The sender handle, null while none exists.
    [[nodiscard]] NDISendInstance currentSender() const;
    // Runs `send` with the sender while holding ndiSenderLock(), when the
    // sender is still `expected`; returns whether it ran.
    bool withSender(NDISendInstance expected, const std::function<void(NDISendInstance)>& send) const;

signals:
    void failoverActiveChanged(bool active);

private:
    void startHeartbeat();
    void heartbeat(std::uint64_t generation);
    void checkHealth();
    void scheduleReconnect();
    void setFailoverActive(bool active);
    void postError(const QString& title, const QString& message);

    LibraryProvider libraryProvider_;
    mutable std::atomic<bool> libraryTaken_{false};
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    platform::StepScheduler* scheduler_;
    diagnostics::ErrorManager* errors_;

    // Main thread.
    bool isEnabled_ = false;
    bool failoverActive_ = false;
    bool isShutDown_ = false;
    bool runtimeEnded_ = false;
    platform::ReconnectBackOff backOff_;
    QString name_;
    // Raised by every heartbeat start and every switch-off: older
    // heartbeats and attempts end when they find it changed.
    std::uint64_t heartbeatGeneration_ = 0;
    std::uint64_t sessionGeneration_ = 0;
    // The name the runtime holds, alive as long as the sender.
    QByteArray persistedName_;

    mutable std::mutex lock_;
    NDISendInstance sender_ = nullptr;  // guarded by lock_
};

}  // namespace tv::devices
