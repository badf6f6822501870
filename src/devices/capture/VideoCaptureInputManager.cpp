/*
 * Runs one capture session at a time on the main thread and hands its newest frame to any thread.
 * startCapture stops any old session, picks the device and format, and opens a session whose
 * callbacks reach only a shared SessionLink; the link keeps the frame and posts events back to the
 * main thread through context_. Every stopCapture bumps sessionGeneration_, and frames and events
 * carry the generation they were made for, so anything from an older session is dropped. Starting
 * and stopping the backend session run on the session queue; frames arrive on the video data
 * queue.
 */
#include "devices/capture/VideoCaptureInputManager.h"

#include "devices/capture/CaptureBackend.h"
#include "devices/capture/CaptureSession.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/PixelBuffer.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QMetaObject>

#include <utility>

namespace tv::devices {

using diagnostics::AppLogger::playback;

// What the session's callbacks reach, possibly after the input is gone:
// the newest frame under its lock, and the main-thread object through which
// events hop back (null once the input is being destroyed).
struct VideoCaptureInputManager::SessionLink {
    mutable std::mutex frameLock;
    std::shared_ptr<media::PixelBuffer> latestFrame;  // frameLock
    // The session generation whose frames are kept (frameLock). A session
    // stops asynchronously; its frames delivered after stopCapture are
    // dropped here instead of showing a stopped capture's picture again.
    std::uint64_t acceptedGeneration = 0;

    std::mutex contextLock;
    QObject* context = nullptr;  // contextLock; not owned

    // Replaced frames are released after the lock: the last reference may
    // return a buffer to its pool.
    void storeFrame(std::shared_ptr<media::PixelBuffer> frame, std::uint64_t generation)
    {
        {
            const std::lock_guard hold(frameLock);
            // Example: after stopCapture raised the generation from 2 to 3, a late frame tagged 2
            // returns here and the old picture is not shown.
            if (generation != acceptedGeneration)
                return;
            latestFrame.swap(frame);
        }
    }

    void clearFrame()
    {
        // Declared before the guard so the old frame is released after the lock is let go.
        std::shared_ptr<media::PixelBuffer> previous;
        const std::lock_guard hold(frameLock);
        previous.swap(latestFrame);
    }

    // Clears the frame and keeps only the frames of `generation` from now on.
    void acceptOnly(std::uint64_t generation)
    {
        std::shared_ptr<media::PixelBuffer> previous;
        const std::lock_guard hold(frameLock);
        previous.swap(latestFrame);
        acceptedGeneration = generation;
    }

    void post(std::function<void()> handler)
    {
        const std::lock_guard hold(contextLock);
        // A null context means the input is being destroyed, and the event is dropped. Because the
        // handler is queued on context, Qt discards it if context is deleted before it runs.
        if (context)
            QMetaObject::invokeMethod(context, std::move(handler), Qt::QueuedConnection);
    }
};

VideoCaptureInputManager::VideoCaptureInputManager(Options options)
    : options_(options),
      link_(std::make_shared<SessionLink>()),
      context_(std::make_unique<QObject>()),
      videoDataQueue_(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kVideoDataQueueLabel),
                                                              platform::SerialQueue::Priority::high)),
      sessionQueue_(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kSessionQueueLabel)))
{
    // Session events posted through the link land on this object's thread, the main thread.
    link_->context = context_.get();
    if (options_.backend) {
        // context_ is the receiver, so the connection ends when context_ is destroyed and the
        // handler runs on the main thread.
        QObject::connect(options_.backend, &CaptureBackend::deviceConnected, context_.get(),
                         [this](const VideoCaptureDeviceInfo& device) { handleDeviceConnected(device); });
    }
}

VideoCaptureInputManager::~VideoCaptureInputManager()
{
    // Queues the stop of any session on the session queue and clears the desired device.
    stopCapture(false);
    {
        const std::lock_guard hold(link_->contextLock);
        // From here on, post() queues nothing more for this input.
        link_->context = nullptr;
    }
    // The session queue ends first, running the stop queued above.
    sessionQueue_.reset();
    videoDataQueue_.reset();
}

std::shared_ptr<media::PixelBuffer> VideoCaptureInputManager::latestFrame() const
{
    const std::lock_guard hold(link_->frameLock);
    // Returns a shared reference, so the frame stays valid after the lock is released even if a
    // newer one replaces it.
    return link_->latestFrame;
}

void VideoCaptureInputManager::waitForSessionQueue()
{
    // An empty task on a serial queue returns only after every task queued before it has run.
    sessionQueue_->sync([] {});
}

bool VideoCaptureInputManager::startCapture(const std::optional<QString>& deviceID)
{
    platform::requireMainThread("VideoCaptureInputManager.startCapture");
    // Keeps the desired device while tearing down, then overwrites it; this also bumps the
    // generation the new session will carry.
    stopCapture(true);
    // Set before any check can fail, so a device that is missing now is still started by
    // handleDeviceConnected when it arrives.
    desiredDeviceID_ = deviceID;
    if (!options_.backend)
        return false;

    std::optional<CaptureDevice> device;
    // Both nullopt and an empty id take the default device; a known id falls back to the default
    // when it is not found.
    if (deviceID && !deviceID->isEmpty()) {
        for (auto& candidate : options_.backend->devices()) {
            if (candidate.info.id == *deviceID) {
                device = std::move(candidate);
                break;
            }
        }
        if (!device) {
            qCInfo(playback(), "[VideoCaptureInputManager] Device '%s' not found -- using the default video device",
                   qUtf8Printable(*deviceID));
        }
    }
    if (!device)
        device = options_.backend->defaultDevice();
    if (!device)
        return false;
    currentDeviceID_ = device->info.id;
    currentDeviceName_ = device->info.name;

    CaptureSessionSettings settings;
    // With no preferred format the settings stay default and the backend chooses.
    if (const auto index = preferredFormatIndex(device->formats)) {
        settings.format = device->formats[*index];
        settings.frameRate = preferredFrameRateRange(*settings.format);
    }

    // Equals the generation acceptOnly just set in stopCapture, so this session's frames are
    // accepted.
    const std::uint64_t generation = sessionGeneration_;
    const std::weak_ptr<SessionLink> weakLink = link_;
    CaptureSessionEvents events;
    // The frame callback holds only a weak link: once the input and its link are gone, frames are
    // dropped.
    events.frame = [weakLink, generation](std::shared_ptr<media::PixelBuffer> frame) {
        if (!frame)
            return;
        if (const auto link = weakLink.lock())
            link->storeFrame(std::move(frame), generation);
    };
    // Each handler hops to the main thread, where the generation tells
    // whether its session is still the current one.
    const auto relay = [this, weakLink, generation](void (VideoCaptureInputManager::*handler)(std::uint64_t)) {
        // this is only dereferenced inside the posted handler, on the main thread.
        return [this, weakLink, generation, handler] {
            if (const auto link = weakLink.lock())
                link->post([this, generation, handler] { (this->*handler)(generation); });
        };
    };
    events.disconnected = relay(&VideoCaptureInputManager::handleDeviceDisconnected);
    events.interrupted = relay(&VideoCaptureInputManager::handleSessionInterrupted);
    events.interruptionEnded = relay(&VideoCaptureInputManager::handleInterruptionEnded);
    // Built by hand because it carries an error text, which the relay's generation-only handlers
    // cannot pass.
    events.runtimeError = [this, weakLink, generation](std::optional<QString> error) {
        if (const auto link = weakLink.lock())
            link->post([this, generation, error = std::move(error)] { handleRuntimeError(generation, error); });
    };

    auto session = options_.backend->openSession(device->info.id, settings, *videoDataQueue_, std::move(events));
    // On failure the function returns false with desiredDeviceID_ kept.
    if (!session) {
        qCInfo(playback(), "[VideoCaptureInputManager] Capture of '%s' could not be set up: %s",
               qUtf8Printable(currentDeviceName_), qUtf8Printable(session.error()));
        return false;
    }
    session_ = std::move(*session);

    // Unplugging this device while it captures.
    const QString activeID = device->info.id;
    // This watch and the session's own disconnected event may both report one unplug; the first
    // stops capture, and the second finds no session and returns.
    const auto onUnplug = [this, activeID, generation](const VideoCaptureDeviceInfo& gone) {
        if (gone.id == activeID)
            handleDeviceDisconnected(generation);
    };
    unplugWatch_ = QObject::connect(options_.backend, &CaptureBackend::deviceDisconnected, context_.get(), onUnplug);

    // A session dropped before its start runs is never started.
    sessionQueue_->async([weakSession = std::weak_ptr<CaptureSession>(session_)] {
        if (const auto session = weakSession.lock())
            session->startRunning();
    });
    // Set once the start is queued, before the session actually runs.
    isRunning_ = true;
    return true;
}

void VideoCaptureInputManager::stopCapture(bool keepDesiredDevice)
{
    platform::requireMainThread("VideoCaptureInputManager.stopCapture");
    // The device and session observers of the old session end here.
    ++sessionGeneration_;
    QObject::disconnect(unplugWatch_);
    // Clears the frame at once, so latestFrame() returns null until the next session delivers.
    link_->acceptOnly(sessionGeneration_);
    if (!keepDesiredDevice)
        desiredDeviceID_.reset();
    // With no session, the generation, the frame and the watch are still reset above.
    if (!session_)
        return;
    auto session = std::exchange(session_, nullptr);
    currentDeviceID_.reset();
    currentDeviceName_.clear();
    isRunning_ = false;
    // Held strongly: a session is stopped even after the input has let go.
    sessionQueue_->async([session = std::move(session)] {
        // A session whose start never ran is not stopped.
        if (session->isRunning())
            session->stopRunning();
    });
}

void VideoCaptureInputManager::handleDeviceConnected(const VideoCaptureDeviceInfo& device)
{
    // Restarts only when idle and a device was asked for; nullopt means never restart.
    if (isRunning_ || !desiredDeviceID_)
        return;
    // An empty desired id restarts on any device connecting; otherwise only the matching id does,
    // so a desired cam-A ignores cam-B.
    if (!desiredDeviceID_->isEmpty() && device.id != *desiredDeviceID_)
        return;
    qCInfo(playback(), "[VideoCaptureInputManager] Target device '%s' reconnected -- auto-restarting capture session",
           qUtf8Printable(device.name));
    (void)startCapture(desiredDeviceID_);
}

void VideoCaptureInputManager::handleDeviceDisconnected(std::uint64_t generation)
{
    if (generation != sessionGeneration_ || !session_)
        return;
    // Copied because stopCapture clears currentDeviceName_.
    const QString name = currentDeviceName_;
    qCCritical(playback(), "[VideoCaptureInputManager] Active camera disconnected: %s", qUtf8Printable(name));
    report(QStringLiteral("Capture device '%1' was disconnected.").arg(name), false);
    // The desired device is kept so its reconnection restarts capture.
    stopCapture(true);
}

void VideoCaptureInputManager::handleSessionInterrupted(std::uint64_t generation)
{
    if (generation != sessionGeneration_ || !session_)
        return;
    qCCritical(playback(), "[VideoCaptureInputManager] Capture session interrupted.");
    report(QStringLiteral("Capture device session was interrupted."), false);
    // The session is kept and only the frame cleared, so latestFrame() returns null until frames
    // resume.
    link_->clearFrame();
}

void VideoCaptureInputManager::handleInterruptionEnded(std::uint64_t generation)
{
    if (generation != sessionGeneration_ || !session_)
        return;
    qCInfo(playback(), "[VideoCaptureInputManager] Capture session interruption ended -- resuming session");
    // Restarts the same session only if it is still current and stopped when the task runs.
    sessionQueue_->async([weakSession = std::weak_ptr<CaptureSession>(session_)] {
        if (const auto session = weakSession.lock(); session && !session->isRunning())
            session->startRunning();
    });
}

void VideoCaptureInputManager::handleRuntimeError(std::uint64_t generation, const std::optional<QString>& error)
{
    if (generation != sessionGeneration_ || !session_)
        return;
    const QString text = error.value_or(QString::fromLatin1(kUnknownRuntimeError));
    qCCritical(playback(), "[VideoCaptureInputManager] Capture session runtime error: %s", qUtf8Printable(text));
    // Reported as an error, unlike disconnects and interruptions, which are warnings.
    report(QStringLiteral("Capture device runtime error: %1").arg(text), true);
    stopCapture(true);
}

void VideoCaptureInputManager::report(const QString& message, bool isError)
{
    auto& errors = options_.errorManager ? *options_.errorManager : diagnostics::ErrorManager::shared();
    errors.report(message, isError ? diagnostics::ErrorSeverity::error : diagnostics::ErrorSeverity::warning,
                  diagnostics::KnownErrorCategory::captureDeviceError);
}

}  // namespace tv::devices
