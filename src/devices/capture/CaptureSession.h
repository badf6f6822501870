#pragma once
// One configured capture of one device, made by a CaptureBackend. Start and
// stop block (the device is opened and closed there), so a capture input
// calls them on its session queue, never on the main thread; they may be
// called in any order and repeatedly. Frames and events arrive through the
// callbacks given when the session was opened.

namespace tv::devices {

class CaptureSession {
public:
    virtual ~CaptureSession() = default;

    // Session queue. Opens the device and starts delivering frames; a
    // device that cannot be opened is reported as a runtime error.
    virtual void startRunning() = 0;
    // Session queue. Stops delivery and waits until no frame callback runs.
    virtual void stopRunning() = 0;
    // Any thread.
    [[nodiscard]] virtual bool isRunning() const = 0;
};

}  // namespace tv::devices
