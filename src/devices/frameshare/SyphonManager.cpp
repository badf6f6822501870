/*
 * Runs the program's frame-sharing server. On the sink's thread, each slice is converted to BGRA
 * and published under serverLock_, and only the outcome is passed to the main thread. The main
 * thread counts failed frames, starts a failover at kFailoverThreshold and ends it on the next
 * frame that goes out. A failover clears the pools, server and backend, reconnects and starts
 * again, then arms a delayed restart that repeats while the failover stays active. LazyReceiver
 * and the sharedManager atomic let the sink's queue reach the manager while the manager itself is
 * only made on the main thread.
 */
#include "devices/frameshare/SyphonManager.h"

#include "devices/frameshare/SyphonOutputEnabledMirror.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "output/HalfFloatToBGRA.h"
#include "platform/PipeWireFrameShare.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace tv::devices {

namespace {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;

const QString kUnavailableTitle = QStringLiteral("Frame Sharing Output Unavailable");

// This is the default Scheduler. The returned shared_ptr owns the timer, so releasing it (as
// reconnectTask_.reset() does) stops the timer and the task never runs.
std::shared_ptr<void> singleShot(std::chrono::seconds delay, std::function<void()> task)
{
    // Deleted later: the handle may be released from the timer's own slot.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* t) {
        // Stopping first keeps a timeout from firing while the deferred delete is still pending.
        t->stop();
        t->deleteLater();
    });
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, std::move(task));
    timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
    return timer;
}

// The shared manager once made; the frames' thread reads it.
std::atomic<SyphonManager*>& sharedManager()
{
    // This is null until shared() has built the manager. The release store there pairs with the
    // acquire loads in LazyReceiver, so the sink's thread sees a fully constructed manager.
    static std::atomic<SyphonManager*> made{nullptr};
    return made;
}

// The sink asks on its own queue; the manager is a main-thread object, so
// the first question asks the main thread to make it and the frames before
// it is there are not sent.
class LazyReceiver final : public OutputSinkReceiver {
public:
    bool isAvailable() const override
    {
        if (const SyphonManager* manager = sharedManager().load(std::memory_order_acquire))
            return manager->isAvailable();
        // The exchange lets only the first caller post the request to create the manager. Later
        // calls made before the manager exists just return false.
        if (!makeRequested_.exchange(true))
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [] { (void)SyphonManager::shared(); }, Qt::QueuedConnection);
        return false;
    }
    void takeFrame(std::shared_ptr<media::PixelBuffer> frame) override
    {
        // A frame that arrives before the manager exists is dropped.
        if (SyphonManager* manager = sharedManager().load(std::memory_order_acquire))
            manager->takeFrame(std::move(frame));
    }

private:
    mutable std::atomic<bool> makeRequested_{false};
};

}  // namespace

std::shared_ptr<SyphonManager> SyphonManager::shared()
{
    // This is a function-local static, so it is built once under the language's thread-safe
    // initialisation. The raw pointer is published only after the constructor, including start(),
    // has finished.
    static const std::shared_ptr<SyphonManager> manager = [] {
        auto made = std::make_shared<SyphonManager>(Options{});
        sharedManager().store(made.get(), std::memory_order_release);
        return made;
    }();
    return manager;
}

std::shared_ptr<OutputSinkReceiver> SyphonManager::lazyReceiver()
{
    // One for the process: sinks hold their receiver weakly.
    static const std::shared_ptr<OutputSinkReceiver> receiver = std::make_shared<LazyReceiver>();
    return receiver;
}

// The initialisers read options_ after it has been moved in. This is correct only because options_
// is declared before defaults_, errorManager_ and uuid_.
SyphonManager::SyphonManager(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      defaults_(options_.defaults ? *options_.defaults : platform::UserDefaults::standard()),
      errorManager_(options_.errorManager ? *options_.errorManager : diagnostics::ErrorManager::shared()),
      uuid_(options_.uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : options_.uuid)
{
    if (!options_.connect)
        options_.connect = [] { return platform::PipeWireFrameShare::create(); };
    if (!options_.scheduler)
        options_.scheduler = &singleShot;
    const QString key = QString::fromLatin1(kSyphonOutputEnabledKey);
    // If the key was never stored, true is written so later launches find it. Either way, the
    // mirror and the frames' atomic get the value before the server starts.
    if (defaults_.contains(key))
        isEnabled_ = storedSyphonOutputEnabled(defaults_);
    else
        (void)defaults_.setBool(key, true);
    syphonOutputEnabledMirror().set(isEnabled_);
    enabledForFrames_.store(isEnabled_, std::memory_order_release);
    // connectService may leave backend_ null. In that case start() only marks the server
    // unavailable.
    connectService();
    start();
}

SyphonManager::~SyphonManager()
{
    // The pending delayed restart is cancelled first. The server is then dropped under
    // serverLock_, so a publish already in progress on the sink's thread finishes before the
    // server goes.
    reconnectTask_.reset();
    const std::lock_guard guard(serverLock_);
    server_.reset();
}

void SyphonManager::setEnabled(bool enabled)
{
    // All copies of the switch are updated: the field, the atomic the frames read, the stored
    // setting and the mirror the sink's gate reads. The signal is emitted even when the value does
    // not change.
    isEnabled_ = enabled;
    enabledForFrames_.store(enabled, std::memory_order_release);
    (void)defaults_.setBool(QString::fromLatin1(kSyphonOutputEnabledKey), enabled);
    syphonOutputEnabledMirror().set(enabled);
    Q_EMIT isEnabledChanged();
}

void SyphonManager::publishFrame(const std::shared_ptr<media::PixelBuffer>& frame)
{
    // Example: with no reader and no failure run, counted is false and the main thread gets
    // nothing. A publish that fails with status 5 queues recordTextureFailure(5). A success queues
    // a reset only while failing_ is set.
    const Published published = publishOnThisThread(frame);
    if (!published.counted)
        return;
    if (published.failed) {
        onMainThread([this, status = published.status] { recordTextureFailure(status); });
        return;
    }
    // A frame that went out ends a failure run; while none runs the main
    // thread hears nothing of it.
    if (failing_.load(std::memory_order_acquire))
        onMainThread([this] { resetTextureFailures(); });
}

SyphonManager::Published SyphonManager::publishOnThisThread(const std::shared_ptr<media::PixelBuffer>& frame)
{
    {
        const std::lock_guard guard(serverLock_);
        // The last frame is kept even when output is disabled or unread, because this assignment
        // comes before every early return.
        lastPushedPixelBuffer_ = frame;
        // Disabled output counts neither as a success nor as a failure, so it never starts or ends
        // a failover.
        if (!enabledForFrames_.load(std::memory_order_acquire))
            return {};
        // Having no server counts as a failure with no status. This covers a start() that failed
        // and a server that a restart has torn down, and it is what drives the failover in those
        // cases.
        if (!server_)
            return {true, true, std::nullopt};
        // Without readers a frame costs nothing while frames go out. Once
        // they fail, every frame is made, readers or not: a server lost with
        // the frame-sharing service (a daemon restart) never has readers,
        // yet its frames must fail to start the failover; and the server the
        // failover makes anew has none yet either, so only a frame made
        // there can end it.
        if (!server_->hasClients() && !server_->isLost() && !failing_.load(std::memory_order_acquire))
            return {};  // nothing converted, nothing counted
    }
    // Converted outside the server's lock: a restart never waits for it.
    std::shared_ptr<media::PixelBuffer> bgra = frame ? convertToBGRA(frame) : nullptr;
    // A null frame or a failed conversion also counts as a failure with no status.
    if (!bgra)
        return {true, true, std::nullopt};
    const std::lock_guard guard(serverLock_);
    // The lock was released during the conversion, so the main thread may have replaced or cleared
    // the server in the meantime. That is why the server is checked again here.
    if (!server_)
        return {true, true, std::nullopt};
    // Sent opaque and top-down: the server pads the fourth byte.
    if (!server_->publish(bgra->data(), bgra->width(), bgra->height(), bgra->bytesPerRow())) {
        // The status is the server's own last error code, shown in the drop warning as "(error
        // N)".
        const int status = server_->lastError().code;
        qCCritical(diagnostics::AppLogger::syphon(), "Frame-sharing server: Failed to publish a frame. Error: %d",
                   status);
        return {true, true, status};
    }
    return {true, false, std::nullopt};
}

void SyphonManager::onMainThread(std::function<void()> step)
{
    // When called on the manager's thread, the step runs synchronously, before publishFrame
    // returns.
    if (QThread::currentThread() == thread()) {
        step();
        return;
    }
    // Dropped with the manager when it goes first.
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

std::shared_ptr<media::PixelBuffer> SyphonManager::convertToBGRA(const std::shared_ptr<media::PixelBuffer>& frame)
{
    // BGRA frames go out as they are, with no copy. Any other format goes to the half-float RGBA
    // converter, and if that fails the frame counts as failed.
    if (frame->format() == media::PixelFormat::bgra8)
        return frame;
    auto pool = bufferPool(frame->width(), frame->height(), media::PixelFormat::bgra8);
    if (!pool)
        return nullptr;
    std::shared_ptr<media::PixelBuffer> converted = pool->acquire();
    // If no buffer can be had from the pool, that frame fails as well.
    if (!converted)
        return nullptr;
    if (!output::convertHalfFloatRGBAToBGRA8(*frame, *converted)) {
        qCCritical(diagnostics::AppLogger::syphon(), "Frame-sharing server: Converting a frame to BGRA failed");
        return nullptr;
    }
    return converted;
}

std::shared_ptr<media::PixelBufferPool> SyphonManager::bufferPool(int width, int height, media::PixelFormat format)
{
    // There is one pool per width, height and format. For example, a steady 1920x1080 feed reuses
    // one pool, and a size change adds a second. Pools stay in the map until restartServer clears
    // it.
    const PoolKey key{width, height, format};
    {
        std::lock_guard guard(poolLock_);
        if (auto found = bufferPools_.find(key); found != bufferPools_.end())
            return found->second;
    }
    // The pool is made outside poolLock_, so the lock is never held while buffers are allocated.
    auto pool = media::PixelBufferPool::create(width, height, format, kPoolMinimumBuffers);
    if (!pool)
        return nullptr;
    std::lock_guard guard(poolLock_);
    bufferPools_[key] = pool;
    return pool;
}

void SyphonManager::recordTextureFailure(std::optional<int> status)
{
    consecutiveTextureFailures_ += 1;
    failing_.store(true, std::memory_order_release);
    // Only the first failure of a run logs a warning. With a threshold of 10, the 1st failure
    // logs, the 10th begins the failover, and the 11th onward are only counted because the
    // failover is already active.
    if (consecutiveTextureFailures_ == 1) {
        const QString detail =
            status ? QStringLiteral("(error %1)").arg(*status) : QStringLiteral("(no active frame-sharing server)");
        errorManager_.log(ErrorSeverity::warning, KnownErrorCategory::syphonOutputError,
                          QStringLiteral("Frame Sharing Frame Drop"),
                          QStringLiteral("Failed to create a shared frame for frame-sharing output %1. Frames may be "
                                         "dropped until this recovers.")
                              .arg(detail));
    }
    if (consecutiveTextureFailures_ >= kFailoverThreshold && !syphonFailoverActive_)
        beginFailover();
}

void SyphonManager::resetTextureFailures()
{
    consecutiveTextureFailures_ = 0;
    failing_.store(false, std::memory_order_release);
    // The banner, back-off and pending restart are touched only if a failover was active. A run of
    // fewer than ten failures therefore ends silently.
    if (syphonFailoverActive_) {
        setFailoverActive(false);
        backOff_.reset();
        reconnectTask_.reset();
        errorManager_.dismissBanner(KnownErrorCategory::syphonOutputError);
    }
}

void SyphonManager::beginFailover()
{
    setFailoverActive(true);
    // QPointer guards the banner's action, which may be invoked after the manager is gone.
    QPointer<SyphonManager> weak(this);
    errorManager_.log(ErrorSeverity::warning, KnownErrorCategory::syphonOutputError,
                      QStringLiteral("Frame Sharing Output Failing"),
                      QStringLiteral("Frame-sharing delivery has failed repeatedly. Attempting to automatically "
                                     "restart the PipeWire frame-sharing server."),
                      QStringLiteral("Retry Now"), [weak] {
                          if (weak)
                              weak->retryNow();
                      });
    // The first restart happens at once; only the later ones wait.
    restartServer();
}

void SyphonManager::retryNow()
{
    // Resetting the back-off first makes the delay that restartServer schedules the first step
    // again. If no failover is active, the restart still happens but no delay is scheduled.
    backOff_.reset();
    restartServer();
}

void SyphonManager::restartServer()
{
    {
        // The server is dropped under serverLock_ before the backend is released. Frames that
        // arrive until start() stores a new server see none and count as failures.
        std::lock_guard guard(poolLock_);
        bufferPools_.clear();
    }
    {
        const std::lock_guard guard(serverLock_);
        server_.reset();
    }
    backend_.reset();
    connectService();
    start();
    // A restart that succeeds still arms the next one. It is cancelled only when a frame goes out
    // and resetTextureFailures releases the handle.
    scheduleReconnect();
}

void SyphonManager::scheduleReconnect()
{
    if (!syphonFailoverActive_)
        return;
    // Each call takes the next delay from the back-off, so successive restarts wait longer.
    const std::chrono::seconds delay = backOff_.next();
    QPointer<SyphonManager> weak(this);
    // Releasing the old handle cancels any restart still pending, so only one delayed restart is
    // armed at a time.
    reconnectTask_.reset();
    reconnectTask_ = options_.scheduler(delay, [weak] {
        if (weak)
            weak->reconnectAfterDelay();
    });
}

void SyphonManager::reconnectAfterDelay()
{
    // If the failover ended while the task was waiting, the late task does nothing.
    if (syphonFailoverActive_)
        restartServer();
}

void SyphonManager::connectService()
{
    backend_ = options_.connect();
    // A backend that reports the service unreachable is discarded, so start() sees either a
    // reachable backend or none. This runs at every restart, so each unreachable attempt logs
    // again.
    if (backend_ && backend_->isServiceReachable())
        return;
    backend_.reset();
    qCCritical(diagnostics::AppLogger::syphon(),
               "Frame-sharing server: The PipeWire frame-sharing service cannot be reached.");
    errorManager_.log(ErrorSeverity::error, KnownErrorCategory::syphonOutputError, kUnavailableTitle,
                      QStringLiteral("This system cannot reach the PipeWire frame-sharing service, so frame sharing "
                                     "is disabled for this session."));
}

void SyphonManager::start()
{
    // server_ is not touched here: at construction it is still empty, and on a restart
    // restartServer has already cleared it.
    if (!backend_) {
        setAvailable(false);
        return;
    }
    platform::FrameShareError error;
    std::unique_ptr<platform::FrameShare::Server> server =
        backend_->createServer(QString::fromLatin1(kServerName), QString::fromLatin1(kServerName), uuid_, &error);
    const bool started = server != nullptr;
    {
        const std::lock_guard guard(serverLock_);
        // The result is stored even when it is null, so after a failed start, frames find no
        // server and count as failures.
        server_ = std::move(server);
    }
    if (started) {
        qCInfo(diagnostics::AppLogger::syphon(), "Frame-sharing server: PipeWire server started successfully.");
        setAvailable(true);
        return;
    }
    qCCritical(diagnostics::AppLogger::syphon(),
               "Frame-sharing server: Failed to initialize the PipeWire server (error %d).", error.code);
    setAvailable(false);
    // An unreachable service gets the same banner text that connectService uses.
    if (error.serviceUnreachable) {
        errorManager_.log(ErrorSeverity::error, KnownErrorCategory::syphonOutputError, kUnavailableTitle,
                          QStringLiteral("This system cannot reach the PipeWire frame-sharing service, so frame "
                                         "sharing is disabled for this session."));
        return;
    }
    errorManager_.log(ErrorSeverity::error, KnownErrorCategory::syphonOutputError, kUnavailableTitle,
                      QStringLiteral("Failed to start the PipeWire frame-sharing server. Other apps won't be able to "
                                     "receive frames from Tessaro Vanta over PipeWire frame sharing this session."));
}

void SyphonManager::setAvailable(bool available)
{
    // The signal fires only on a real change, and the atomic is updated together with the field so
    // that isAvailable on other threads follows it.
    if (isSyphonAvailable_ == available)
        return;
    isSyphonAvailable_ = available;
    availableForFrames_.store(available, std::memory_order_release);
    Q_EMIT isSyphonAvailableChanged();
}

void SyphonManager::setFailoverActive(bool active)
{
    if (syphonFailoverActive_ == active)
        return;
    syphonFailoverActive_ = active;
    Q_EMIT syphonFailoverActiveChanged();
}

}  // namespace tv::devices
