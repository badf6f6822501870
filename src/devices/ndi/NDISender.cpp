/*
 * Keeps one NDI sender handle alive while output is enabled: createSender and destroySender build
 * and drop it under platform::ndiSenderLock() and lock_, publishing it as the shared sender, and
 * withSender lets other threads send only on the handle they expect. A heartbeat started by
 * setEnabled(true) checks every kHeartbeatSeconds for the handle and, when it is missing, enters
 * failover and schedules back-off attempts at createSender. Two generation counters end stale
 * heartbeats and attempts on switch-off or shutdown.
 */
#include "devices/ndi/NDISender.h"

#include "devices/ndi/NDIInputRegistry.h"
#include "devices/ndi/NDILibrary.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/NDISharedSender.h"
#include "platform/QTimerStepScheduler.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tv::devices {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;

// ownScheduler_ is declared before scheduler_, so it is built first and ownScheduler_.get() is
// already valid here; it stays null when a scheduler is passed in.
NDISender::NDISender(Options options, QObject* parent)
    : QObject(parent),
      libraryProvider_(options.library ? std::move(options.library) : LibraryProvider(&NDILibrary::shared)),
      ownScheduler_(options.scheduler ? nullptr : std::make_unique<platform::QTimerStepScheduler>()),
      scheduler_(options.scheduler ? options.scheduler : ownScheduler_.get()),
      errors_(options.errors ? options.errors : &diagnostics::ErrorManager::shared())
{
}

NDISender::~NDISender() { shutdown(); }

const NDILibrary& NDISender::library() const
{
    // Marked before the provider runs, so endRuntime knows the runtime may have been loaded even
    // when this very call is what loads it.
    libraryTaken_.store(true, std::memory_order_relaxed);
    return libraryProvider_();
}

void NDISender::endRuntime()
{
    if (std::exchange(runtimeEnded_, true))
        return;
    NDIInputRegistry::disconnectAll();
    if (!libraryTaken_.load(std::memory_order_relaxed))
        return;
    const NDILibrary& runtime = library();
    if (runtime.isLoaded() && runtime.destroy)
        runtime.destroy();
}

void NDISender::setEnabled(bool enabled)
{
    if (isShutDown_)
        return;
    isEnabled_ = enabled;
    if (enabled) {
        createSender();
        // startHeartbeat raises heartbeatGeneration_, so enabling twice leaves only the newest
        // heartbeat chain running.
        startHeartbeat();
        return;
    }
    destroySender();
    // Raising both counters makes every pending heartbeat and reconnect attempt return without
    // effect; failoverActive_ and the back-off keep their values.
    ++heartbeatGeneration_;
    ++sessionGeneration_;
}

void NDISender::setName(const QString& name)
{
    name_ = name;
    // The runtime takes the name only at creation, so a rename while on recreates the sender;
    // while off the name is only stored for the next createSender.
    if (isEnabled_ && !isShutDown_) {
        destroySender();
        createSender();
    }
}

void NDISender::postError(const QString& title, const QString& message)
{
    // Posted to the ErrorManager's thread; the QPointers make the lambda and the Restart action do
    // nothing if either object was deleted before they run.
    QPointer<diagnostics::ErrorManager> errors(errors_);
    QPointer<NDISender> self(this);
    QMetaObject::invokeMethod(
        errors_,
        [errors, self, title, message] {
            if (!errors)
                return;
            errors->log(ErrorSeverity::error, KnownErrorCategory::ndiConnectionLost, title, message,
                        QString::fromLatin1(kRestartAction), [self] {
                            if (self)
                                self->restartSender();
                        });
        },
        Qt::QueuedConnection);
}

void NDISender::createSender()
{
    if (isShutDown_)
        return;
    const NDILibrary& runtime = library();
    if (!runtime.isLoaded()) {
        postError(QString::fromLatin1(kMissingTitle), QString::fromLatin1(kMissingMessage));
        return;
    }
    {
        const std::lock_guard guard(lock_);
        if (sender_)
            return;
    }
    // The runtime keeps a pointer to the name, so its bytes live in a member until destroySender
    // clears them after destroy.
    persistedName_ = name_.toUtf8();  // QByteArray keeps its data NUL-terminated
    NDISenderSettings settings;
    settings.name = persistedName_.constData();
    settings.groups = nullptr;
    settings.clockVideo = true;
    settings.clockAudio = false;
    NDISendInstance const created = runtime.send_create(&settings);
    if (!created) {
        qCCritical(diagnostics::AppLogger::ndi(), "[NDI Sender] ERROR: Failed to create NDI sender instance!");
        postError(QString::fromLatin1(kConnectionLostTitle),
                  QStringLiteral("Failed to create NDI sender instance '%1'. Check NDI network device status.")
                      .arg(name_));
        return;
    }
    {
        // Lock order ndiSenderLock() then lock_, as in destroySender and withSender; storing and
        // publishing together means no sending thread sees one without the other.
        const std::lock_guard sendGuard(platform::ndiSenderLock());
        {
            const std::lock_guard guard(lock_);
            sender_ = created;
        }
        platform::publishNDISharedSender(created, runtime.util_send_send_audio_interleaved_32f);
    }
    qCInfo(diagnostics::AppLogger::ndi(), "[NDI Sender] Created NDI sender instance successfully: %s",
           qUtf8Printable(name_));
    QPointer<diagnostics::ErrorManager> errors(errors_);
    QMetaObject::invokeMethod(
        errors_,
        [errors] {
            if (errors)
                errors->dismissBanner(KnownErrorCategory::ndiConnectionLost);
        },
        Qt::QueuedConnection);
}

void NDISender::destroySender()
{
    {
        const std::lock_guard sendGuard(platform::ndiSenderLock());
        NDISendInstance dropped = nullptr;
        {
            const std::lock_guard guard(lock_);
            // Taken out under both locks, so withSender, which holds ndiSenderLock() while
            // sending, has finished any send on this handle before it is destroyed.
            dropped = std::exchange(sender_, nullptr);
        }
        if (dropped) {
            platform::withdrawNDISharedSender();
            // Only a loaded table can have made a sender.
            if (const NDISendDestroyFn destroy = library().send_destroy)
                destroy(dropped);
        }
    }
    persistedName_.clear();
}

void NDISender::restartSender()
{
    destroySender();
    createSender();
}

void NDISender::retryNow()
{
    backOff_.reset();
    createSender();
}

void NDISender::shutdown()
{
    if (isShutDown_)
        return;
    // Raised before destroying so no queued heartbeat or attempt recreates the sender; isShutDown_
    // then blocks later createSender and setEnabled calls.
    ++heartbeatGeneration_;
    ++sessionGeneration_;
    destroySender();
    isShutDown_ = true;
}

NDISendInstance NDISender::currentSender() const
{
    const std::lock_guard guard(lock_);
    return sender_;
}

bool NDISender::withSender(NDISendInstance expected, const std::function<void(NDISendInstance)>& send) const
{
    if (!expected)
        return false;
    const std::lock_guard sendGuard(platform::ndiSenderLock());
    {
        const std::lock_guard guard(lock_);
        if (sender_ != expected)
            return false;
    }
    send(expected);
    return true;
}

void NDISender::startHeartbeat()
{
    // The chain carries this generation; any later start, switch-off or shutdown changes the
    // counter and the chain ends at its next tick.
    const std::uint64_t generation = ++heartbeatGeneration_;
    scheduler_->schedule(std::chrono::seconds(kHeartbeatSeconds), this, [this, generation] { heartbeat(generation); });
}

void NDISender::heartbeat(std::uint64_t generation)
{
    if (generation != heartbeatGeneration_ || !isEnabled_ || isShutDown_)
        return;
    checkHealth();
    // checkHealth emits failoverActiveChanged and logs, and their handlers may switch output off
    // or start a new chain; checking again keeps this chain from rescheduling itself then.
    if (generation != heartbeatGeneration_ || !isEnabled_ || isShutDown_)
        return;
    scheduler_->schedule(std::chrono::seconds(kHeartbeatSeconds), this, [this, generation] { heartbeat(generation); });
}

void NDISender::checkHealth()
{
    if (!isEnabled_)
        return;
    if (currentSender()) {
        if (failoverActive_) {
            setFailoverActive(false);
            backOff_.reset();
            errors_->dismissBanner(KnownErrorCategory::ndiConnectionLost);
        }
        return;
    }
    // The warning is logged only on entering failover; each later heartbeat without a sender only
    // schedules one more attempt.
    if (!failoverActive_) {
        setFailoverActive(true);
        QPointer<NDISender> self(this);
        errors_->log(ErrorSeverity::warning, KnownErrorCategory::ndiConnectionLost,
                     QString::fromLatin1(kOutputLostTitle), QString::fromLatin1(kOutputLostMessage),
                     QString::fromLatin1(kRetryAction), [self] {
                         if (self)
                             self->retryNow();
                     });
    }
    scheduleReconnect();
}

void NDISender::scheduleReconnect()
{
    if (!failoverActive_)
        return;
    const std::chrono::seconds delay = backOff_.next();
    // Only sessionGeneration_ is captured: a new heartbeat chain does not cancel pending attempts,
    // but switching off or shutdown does.
    const std::uint64_t session = sessionGeneration_;
    scheduler_->schedule(delay, this, [this, session] {
        if (session == sessionGeneration_ && isEnabled_ && failoverActive_ && !isShutDown_)
            createSender();
    });
}

void NDISender::setFailoverActive(bool active)
{
    if (failoverActive_ == active)
        return;
    failoverActive_ = active;
    emit failoverActiveChanged(active);
}

}  // namespace tv::devices
