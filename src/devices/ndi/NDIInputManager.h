#pragma once
// NDIInputManager: one NDI source on the network as a live video source.
// connect finds the source by its exact name, creates a receiver and
// starts a capture thread ("NDIInputManager.capture." + the name) that
// copies each video frame into a BGRA buffer of its own pool and keeps only
// the newest. More than kDropSeconds without video drops the frame held and
// reports the loss once; the next frame clears it.
//
// Only 4-byte layouts (BGRA, BGRX, RGBA, RGBX) are copied (RGB orders are
// swapped into BGRA); any other frame is handed back unread.
//
// Every live input is registered with NDIInputRegistry, so the NDI runtime
// is ended only after it is disconnected and its thread joined.
//
// Threads: connect and availableSources block (up to 1.5 s and the given
// timeout) and run off the main thread; disconnect from any thread but the
// capture thread (disconnects run one at a time) and never waits for a
// search in progress: each connect and disconnect raises a generation, and
// a connect that a later one overtook installs nothing. latestFrame any
// thread. Reports go to the error manager on the main thread.
// When the NDI runtime ends (NDIInputRegistry), the input is closed: it
// waits for its searches to finish, and later connects find nothing.

#include "compositor/NDIInput.h"
#include "devices/ndi/NDIInputRegistry.h"
#include "devices/ndi/NDIRuntimeTypes.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::media {
class PixelBuffer;
class PixelBufferPool;
}  // namespace tv::media

namespace tv::devices {

class NDIReceiveLibrary;

class NDIInputManager final : public compositor::NDIInput {
public:
    using LibraryProvider = std::function<const NDIReceiveLibrary&()>;

    struct Options {
        LibraryProvider library;                      // null: NDIReceiveLibrary::shared
        diagnostics::ErrorManager* errors = nullptr;  // non-owning; null: ErrorManager::shared()
        std::function<double()> clock;                // media seconds, monotonic; null: steady clock
    };

    static constexpr std::uint32_t kConnectWaitMs = 1500;
    static constexpr std::uint32_t kCaptureTimeoutMs = 100;
    // Longer than this without video is a drop (seconds; exactly this is not).
    static constexpr double kDropSeconds = 1.5;
    static constexpr char kReceiverName[] = "Tessaro Vanta";
    static constexpr char kThreadPrefix[] = "NDIInputManager.capture.";

    [[nodiscard]] static std::shared_ptr<NDIInputManager> create(Options options);
    // With every option at its default.
    [[nodiscard]] static std::shared_ptr<NDIInputManager> create();
    ~NDIInputManager() override;
    NDIInputManager(const NDIInputManager&) = delete;
    NDIInputManager& operator=(const NDIInputManager&) = delete;

    // Disconnects first. True when a receiver was made and the capture
    // thread started; false also when a disconnect or another connect came
    // while it searched.
    [[nodiscard]] bool connect(const QString& sourceName, const QString& receiverName) override;
    void disconnect(bool keepDesiredSource) override;
    // The names of the sources seen, in the order the runtime lists them.
    [[nodiscard]] QStringList availableSources(std::uint32_t timeoutMs) const;

    [[nodiscard]] std::shared_ptr<media::PixelBuffer> latestFrame() const override;
    [[nodiscard]] std::optional<QString> connectedSourceName() const;
    [[nodiscard]] std::optional<QString> desiredSourceName() const;
    [[nodiscard]] bool isSignalDropped() const;

private:
    struct Private {};

public:
    NDIInputManager(Private, Options options);

private:
    // Searches the network for `sourceName` and makes a receiver for it;
    // null when not found. Holds no lock.
    [[nodiscard]] NDIRecvInstance findAndReceive(const QString& sourceName, const QString& receiverName);
    // The runtime is ending: disconnects, refuses later connects and waits
    // for the searches in progress.
    void close();
    void captureLoop();
    void handleFrame(NDIRecvInstance receiver, const NDIVideoFrameV2& frame);
    void copyFrame(const NDIVideoFrameV2& frame);
    [[nodiscard]] QString reportName() const;  // under lock_
    void disconnectLocked(bool keepDesiredSource);

    const NDIReceiveLibrary& lib_;
    diagnostics::ErrorManager* const errors_;
    const std::function<double()> clock_;
    NDIInputRegistry::Token registryToken_ = 0;

    std::mutex disconnectLock_;  // one connect or disconnect at a time
    mutable std::mutex lock_;
    // ---- guarded by lock_ ----
    NDIRecvInstance recvInstance_ = nullptr;
    std::shared_ptr<media::PixelBuffer> latestFrame_;
    std::thread captureThread_;
    bool shouldStop_ = false;
    std::optional<QString> connectedSourceName_;
    std::optional<QString> desiredSourceName_;
    bool isSignalDropped_ = false;
    std::uint64_t generation_ = 0;  // raised by every connect and disconnect
    int searches_ = 0;              // connects between their first and last runtime call
    bool isClosed_ = false;
    std::condition_variable searchEnded_;  // with lock_
    // ---- capture thread only ----
    std::shared_ptr<media::PixelBufferPool> pixelBufferPool_;
    int poolWidth_ = 0;
    int poolHeight_ = 0;
};

}  // namespace tv::devices
