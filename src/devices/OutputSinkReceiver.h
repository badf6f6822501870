#pragma once
// OutputSinkReceiver: where an output sink hands its finished slices: the
// frame-sharing server or the SDI output manager. The sink asks whether the
// receiver is available and, when it is, hands the frame on, both on the
// sink's own queue: the receiver converts and sends the frame there and
// posts to the main thread only what changes its health or state, so no
// frame's work reaches the main thread.
//
// Threads: isAvailable any thread, never blocking; takeFrame on the sink's
// queue (one sink per receiver, so one frame at a time).

#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

class OutputSinkReceiver {
public:
    virtual ~OutputSinkReceiver() = default;

    // Whether a frame handed on now would be sent (server running, card
    // initialised).
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // A slice of the sink's output (BGRA8 or RGBA16F; the receiver converts
    // what it cannot send as it is). Shared: never written.
    virtual void takeFrame(std::shared_ptr<media::PixelBuffer> frame) = 0;
};

}  // namespace tv::devices
