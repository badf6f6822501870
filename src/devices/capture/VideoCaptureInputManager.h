#pragma once
// VideoCaptureInputManager turns one camera or capture card into a live
// source for composition layers: it opens a session on the chosen device at
// the preferred format, keeps only the newest BGRA frame, reports unplugs,
// interruptions and runtime errors, and restarts by itself when the device
// it was asked for comes back while nothing runs.
//
// Threads: creation, startCapture, stopCapture, the sound setters, the
// state readers and destruction on the main thread; every device and
// session event is handled there too. latestFrame from any thread (frameLock
// held for the pointer swap only). Session start and stop run on
// "com.tessaro.capture.sessionQueue", frames arrive on
// "com.tessaro.capture.videoDataQueue"; both queues belong to this input.

#include "compositor/CaptureInput.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class SerialQueue;
}

namespace tv::devices {

class CaptureBackend;
class CaptureSession;
struct VideoCaptureDeviceInfo;

class VideoCaptureInputManager final : public compositor::CaptureInput {
public:
    static constexpr char kSessionQueueLabel[] = "com.tessaro.capture.sessionQueue";
    static constexpr char kVideoDataQueueLabel[] = "com.tessaro.capture.videoDataQueue";
    // Reported when a runtime error carries no error of its own.
    static constexpr char kUnknownRuntimeError[] = "unknown runtime error";

    struct Options {
        // Not owned; must outlive the input.
        CaptureBackend* backend = nullptr;
        // Where reports go; the shared manager when null. Not owned.
        diagnostics::ErrorManager* errorManager = nullptr;
    };

    explicit VideoCaptureInputManager(Options options);
    // Stops the capture (forgetting the device) and waits for the session
    // queue to finish stopping it.
    ~VideoCaptureInputManager() override;

    VideoCaptureInputManager(const VideoCaptureInputManager&) = delete;
    VideoCaptureInputManager& operator=(const VideoCaptureInputManager&) = delete;

    // ---- owner (main thread) ----
    bool startCapture(const std::optional<QString>& deviceID) override;
    void stopCapture(bool keepDesiredDevice) override;
    [[nodiscard]] float volume() const override { return volume_; }
    void setVolume(float volume) override { volume_ = volume; }
    [[nodiscard]] bool isMuted() const override { return isMuted_; }
    void setMuted(bool muted) override { isMuted_ = muted; }

    [[nodiscard]] bool isRunning() const { return isRunning_; }
    [[nodiscard]] const std::optional<QString>& desiredDeviceID() const { return desiredDeviceID_; }
    [[nodiscard]] const std::optional<QString>& currentDeviceID() const { return currentDeviceID_; }
    // Whether a session exists (running, interrupted or being started).
    [[nodiscard]] bool hasSession() const { return session_ != nullptr; }

    // ---- any thread ----
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> latestFrame() const override;

    // Blocks until every start and stop queued so far has run (tests, and
    // callers that must know the device is closed). Main thread.
    void waitForSessionQueue();

private:
    struct SessionLink;

    void handleDeviceConnected(const VideoCaptureDeviceInfo& device);
    void handleDeviceDisconnected(std::uint64_t generation);
    void handleSessionInterrupted(std::uint64_t generation);
    void handleInterruptionEnded(std::uint64_t generation);
    void handleRuntimeError(std::uint64_t generation, const std::optional<QString>& error);
    void report(const QString& message, bool isError);

    Options options_;
    // Shared with the session callbacks, which may outlive this input.
    std::shared_ptr<SessionLink> link_;
    std::shared_ptr<CaptureSession> session_;
    QString currentDeviceName_;
    std::optional<QString> desiredDeviceID_;
    std::optional<QString> currentDeviceID_;
    bool isRunning_ = false;
    float volume_ = 1.0F;
    bool isMuted_ = false;
    // Bumped by every stopCapture: events of an older session change nothing.
    std::uint64_t sessionGeneration_ = 0;
    // The current session's watch for its device's unplugging.
    QMetaObject::Connection unplugWatch_;
    // Lives on the main thread; queued handlers and signal connections die
    // with it.
    std::unique_ptr<QObject> context_;
    // The video data queue must outlive the session queue, whose last tasks
    // stop sessions that deliver on it.
    std::unique_ptr<platform::SerialQueue> videoDataQueue_;
    std::unique_ptr<platform::SerialQueue> sessionQueue_;
};

}  // namespace tv::devices
