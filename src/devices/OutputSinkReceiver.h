#pragma once
// OutputSinkReceiver: where an output sink hands its finished slices: the
// frame-sharing server or the SDI output manager. The sink asks whether the
// receiver is available and, when it is, hands the frame on; both calls are
// made on the receiver's thread (the main thread), one after the other.
//
// Threads: the main thread only.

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
