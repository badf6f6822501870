#pragma once
// Frame sharing over PipeWire: this program's output as a video source node.
// SyphonManager: this program's frame-sharing server ("Tessaro Vanta"), so
// that other programs on the machine can read the output bound to frame
// sharing. The frame-sharing sink hands it each finished slice on the sink's
// queue (as its OutputSinkReceiver), where it is converted and published;
// only failures and the end of a failure run go to the main thread. It
// converts slices that are not BGRA,
// counts failed frames and, from the 10th in a row, restarts the server at
// once and then after 2, 4, 8, 16, 16, ... seconds until a frame goes out
// again. Nothing is converted or counted while no client reads the server
// and frames go out; while they fail (a server lost with the frame-sharing
// service included), every frame is made, and the first made ends the
// failure run and the failover, readers or not.
//
// The switch "syphon_output_enabled" (true when never stored) is kept in
// the user defaults and copied into syphonOutputEnabledMirror on every
// assignment, the one at construction included.
//
// Threads: everything on the main thread, the delayed restarts and the
// "Retry Now" action included, except publishFrame/takeFrame (any one
// thread at a time: the sink's queue) and isAvailable (any thread).
// `poolLock_` guards the conversion pools, `serverLock_` the server the
// frames go to (the main thread replaces it; a frame is published under it).

#include "devices/OutputSinkReceiver.h"
#include "platform/FrameShare.h"
#include "platform/ReconnectBackOff.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::media {
class PixelBuffer;
class PixelBufferPool;
enum class PixelFormat;
}  // namespace tv::media

namespace tv::platform {
class UserDefaults;
}

namespace tv::devices {

class SyphonManager final : public QObject, public OutputSinkReceiver {
    Q_OBJECT

public:
    // Our server's name and program name in the frame-sharing directory.
    static constexpr char kServerName[] = "Tessaro Vanta";
    // Consecutive failed frames that start the failover.
    static constexpr std::int64_t kFailoverThreshold = 10;
    // Buffers kept per conversion pool.
    static constexpr int kPoolMinimumBuffers = 4;

    // Runs `task` once after `delay` on the main thread; releasing the
    // handle before then cancels it.
    using Scheduler = std::function<std::shared_ptr<void>(std::chrono::seconds delay, std::function<void()> task)>;

    struct Options {
        // Makes the backend at start and at every restart; a new PipeWire
        // connection by default.
        std::function<std::shared_ptr<platform::FrameShare>()> connect;
        platform::UserDefaults* defaults = nullptr;         // the standard store when null
        diagnostics::ErrorManager* errorManager = nullptr;  // the shared one when null
        Scheduler scheduler;                                // a single-shot QTimer when empty
        QString uuid;                                       // a new one when empty
    };

    // The process's manager, made on first use (main thread).
    [[nodiscard]] static std::shared_ptr<SyphonManager> shared();
    // A receiver for the frame-sharing sink that makes the shared manager
    // when the sink first asks for it. The same one every time, alive for
    // the process, so a sink may hold it weakly.
    [[nodiscard]] static std::shared_ptr<OutputSinkReceiver> lazyReceiver();

    // Reads the switch, connects and starts the server.
    explicit SyphonManager(Options options, QObject* parent = nullptr);
    ~SyphonManager() override;

    // ---- published state ----
    [[nodiscard]] bool isSyphonAvailable() const { return isSyphonAvailable_; }
    [[nodiscard]] bool syphonFailoverActive() const { return syphonFailoverActive_; }
    [[nodiscard]] bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);
    [[nodiscard]] std::int64_t consecutiveTextureFailures() const { return consecutiveTextureFailures_; }
    [[nodiscard]] std::int64_t reconnectAttempt() const { return backOff_.attempt(); }
    [[nodiscard]] const QString& uuid() const { return uuid_; }

    // Publishes one frame to the server's clients, on the calling thread;
    // what it changes of the failure count is applied on the main thread
    // (at once when called there).
    void publishFrame(const std::shared_ptr<media::PixelBuffer>& frame);
    // Restarts at once and begins the back-off again from 2 s.
    void retryNow();

    // ---- OutputSinkReceiver ----
    [[nodiscard]] bool isAvailable() const override { return availableForFrames_.load(std::memory_order_acquire); }
    void takeFrame(std::shared_ptr<media::PixelBuffer> frame) override { publishFrame(frame); }

Q_SIGNALS:
    void isSyphonAvailableChanged();
    void syphonFailoverActiveChanged();
    void isEnabledChanged();

private:
    using PoolKey = std::tuple<int, int, media::PixelFormat>;

    // What one publish came to, for the main thread's count.
    struct Published {
        bool counted = false;  // false: nothing was made (no reader)
        bool failed = false;
        std::optional<int> status;  // of a failed publish
    };
    [[nodiscard]] Published publishOnThisThread(const std::shared_ptr<media::PixelBuffer>& frame);
    // Runs `step` on the main thread: at once when already there.
    void onMainThread(std::function<void()> step);
    std::shared_ptr<media::PixelBuffer> convertToBGRA(const std::shared_ptr<media::PixelBuffer>& frame);
    std::shared_ptr<media::PixelBufferPool> bufferPool(int width, int height, media::PixelFormat format);
    void recordTextureFailure(std::optional<int> status);
    void resetTextureFailures();
    void beginFailover();
    void restartServer();
    void scheduleReconnect();
    void reconnectAfterDelay();
    void connectService();
    void start();
    void setAvailable(bool available);
    void setFailoverActive(bool active);

    Options options_;
    platform::UserDefaults& defaults_;
    diagnostics::ErrorManager& errorManager_;
    const QString uuid_;

    std::shared_ptr<platform::FrameShare> backend_;
    std::mutex serverLock_;
    // Written on the main thread under serverLock_; frames read it under it.
    std::unique_ptr<platform::FrameShare::Server> server_;
    std::shared_ptr<media::PixelBuffer> lastPushedPixelBuffer_;  // guarded by serverLock_
    std::mutex poolLock_;
    std::map<PoolKey, std::shared_ptr<media::PixelBufferPool>> bufferPools_;  // guarded by poolLock_
    bool isSyphonAvailable_ = false;
    // What the frames' thread reads of the main thread's state.
    std::atomic<bool> availableForFrames_{false};  // isSyphonAvailable_
    std::atomic<bool> enabledForFrames_{true};     // isEnabled_
    std::atomic<bool> failing_{false};             // consecutiveTextureFailures_ > 0
    std::int64_t consecutiveTextureFailures_ = 0;
    bool syphonFailoverActive_ = false;
    platform::ReconnectBackOff backOff_;
    std::shared_ptr<void> reconnectTask_;
    bool isEnabled_ = true;
};

}  // namespace tv::devices
