#pragma once
// A capture session on a libavdevice source: startRunning opens the source
// (on the caller's session queue) and runs the read loop on the video data
// queue until stopRunning; a read that fails ends the session with a
// disconnection (ENODEV, the node gone) or a runtime error carrying
// av_strerror's text. Used by the V4L2 backend, and on "lavfi" sources by
// tests and benchmarks.
//
// Threads: startRunning and stopRunning on one queue (the session queue);
// isRunning from any thread; frames on the video data queue.

#include "devices/capture/CaptureBackend.h"
#include "devices/capture/CaptureSession.h"
#include "devices/capture/LibavCaptureReader.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tv::devices {

class LibavCaptureSession final : public CaptureSession {
public:
    // `nodePath` is the device node whose disappearance means the device is
    // gone; empty for sources without one. `videoDataQueue` must outlive the
    // session.
    LibavCaptureSession(LibavCaptureReader::Source source, QString nodePath, platform::SerialQueue& videoDataQueue,
                        CaptureSessionEvents events);
    // Stops the read loop and waits for it.
    ~LibavCaptureSession() override;

    LibavCaptureSession(const LibavCaptureSession&) = delete;
    LibavCaptureSession& operator=(const LibavCaptureSession&) = delete;

    void startRunning() override;
    void stopRunning() override;
    [[nodiscard]] bool isRunning() const override;

private:
    void readLoop(const std::shared_ptr<LibavCaptureReader>& reader);
    void reportEnd(const LibavCaptureReader::End& end);

    const LibavCaptureReader::Source source_;
    const QString nodePath_;
    platform::SerialQueue& videoDataQueue_;
    const CaptureSessionEvents events_;

    mutable std::mutex lock_;
    std::condition_variable loopEnded_;
    std::shared_ptr<LibavCaptureReader> reader_;  // lock_; the running loop's reader
    bool loopActive_ = false;                     // lock_; a read loop is queued or running
};

}  // namespace tv::devices
