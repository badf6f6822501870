#pragma once
// LibavCaptureReader reads a live video source through libavdevice (a V4L2
// node with "video4linux2", a generated picture with "lavfi"), decodes it and
// converts every frame with swscale into a pooled BGRA pixel buffer. The
// pixel layouts of capture devices (YUYV, MJPEG, NV12) cannot be handed on
// as they are, so each frame costs one conversion.
//
// Threads: open() and run() on the thread that reads (a capture input's
// video data queue); requestStop() from any thread. One run at a time.

#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

// What a failed read means for the capture.
enum class CaptureReadErrorKind {
    retry,         // no frame ready yet (EAGAIN on a non-blocking node)
    disconnected,  // the device is gone (ENODEV, or its node vanished)
    runtimeError,  // anything else: the capture stops with the error's text
};

// `code` is an FFmpeg return code; `nodeExists` whether the source's device
// node is still there (true for sources without a node).
[[nodiscard]] CaptureReadErrorKind classifyCaptureReadError(int code, bool nodeExists);

// "No such device" for AVERROR(ENODEV): av_strerror's text.
[[nodiscard]] QString captureErrorText(int code);

class LibavCaptureReader {
public:
    struct Source {
        QByteArray formatName;  // "video4linux2", "lavfi"
        QByteArray url;         // "/dev/video0", "testsrc2=size=1920x1080:rate=60"
        std::vector<std::pair<QByteArray, QByteArray>> options;  // video_size, framerate, input_format
        // Open the device without blocking reads, so that a stop request is
        // seen while no frame comes.
        bool nonBlocking = false;
    };

    enum class EndReason { stopped, disconnected, runtimeError };
    struct End {
        EndReason reason = EndReason::stopped;
        QString errorText;  // av_strerror's text for the errors
    };

    using FrameHandler = std::function<void(std::shared_ptr<media::PixelBuffer>)>;
    // Whether the source's device node still exists; always true when empty.
    using NodeCheck = std::function<bool()>;

    // How long a read that found no frame waits before it tries again.
    static constexpr std::chrono::milliseconds kRetryWait{2};

    // Opens the source and its decoder; fails with av_strerror's text.
    [[nodiscard]] static model::Result<std::unique_ptr<LibavCaptureReader>> open(const Source& source);
    ~LibavCaptureReader();

    LibavCaptureReader(const LibavCaptureReader&) = delete;
    LibavCaptureReader& operator=(const LibavCaptureReader&) = delete;

    // Reads, converts and hands over frames until requestStop() or an
    // error. The handler runs on the calling thread.
    [[nodiscard]] End run(const FrameHandler& handler, const NodeCheck& nodeExists = {});
    // Ends run() at its next frame or wait. Any thread.
    void requestStop();
    [[nodiscard]] bool stopRequested() const { return stopRequested_.load(std::memory_order_acquire); }

    [[nodiscard]] int width() const;   // pixels, of the source's video stream
    [[nodiscard]] int height() const;  // pixels

private:
    struct State;
    LibavCaptureReader();
    [[nodiscard]] static int interrupt(void* reader);
    [[nodiscard]] bool convertAndDeliver(const FrameHandler& handler);

    std::unique_ptr<State> state_;
    std::atomic<bool> stopRequested_{false};
    std::mutex waitLock_;
    std::condition_variable waitSignal_;
};

}  // namespace tv::devices
