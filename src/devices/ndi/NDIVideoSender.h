#pragma once
// NDIVideoSender: puts program frames on the NDI sender. Each frame is
// brought to the NDI size (letterboxed when its size or format differs),
// copied into one of two alternating CPU buffers the runtime reads from,
// and submitted with the runtime's asynchronous video send (the
// synchronous one when the runtime has none). With the asynchronous send
// the runtime may read a buffer until the next video call, so the buffer
// being filled is never the one being read; a replaced buffer stays
// allocated for kRetirementSeconds before it is freed.
//
// Prepare, copy and submit run one call at a time (sendLock_), and a call
// submits the buffer it filled: two threads can never hand the runtime a
// half-copied buffer.
//
// Threads: sendFrame on the render queue; shutdown on the main thread
// (waits for a send in progress); the accessors any thread.
// Lock order: sendLock_, then platform::ndiSenderLock(), then the
// NDISender's lock.

#include "devices/ndi/NDIRuntimeTypes.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

class NDISender;
class NDILetterboxScaler;

class NDIVideoSender {
public:
    // Frames a second the runtime is told (60000/1000), whatever the real rate.
    static constexpr std::int32_t kFrameRateNumerator = 60000;
    static constexpr std::int32_t kFrameRateDenominator = 1000;
    // Spare bytes after each CPU buffer.
    static constexpr std::size_t kSpareBytes = 4096;
    // A replaced CPU buffer may still be read by the runtime this long (seconds).
    static constexpr double kRetirementSeconds = 5.0;
    // The debug line is written for frames 1, 1 + this, 1 + 2 × this, ...
    static constexpr std::int64_t kLogInterval = 60;

    // Converts a frame to bgra8 of width × height; null when it cannot.
    using Converter =
        std::function<std::shared_ptr<media::PixelBuffer>(const media::PixelBuffer& source, int width, int height)>;

    struct Options {
        std::function<double()> mediaClock;  // seconds, monotonic; null: steady clock
        Converter converter;                 // null: an NDILetterboxScaler
    };

    enum class Outcome {
        sent,
        noSender,      // no sender, or it changed before the submit
        stopped,       // after shutdown, or the buffer slot was empty
        unconvertible, // a half-float frame that could not be converted
        tooLarge,      // the byte length does not fit the runtime's sizes
    };

    NDIVideoSender(const NDISender& sender, Options options);
    ~NDIVideoSender();
    NDIVideoSender(const NDIVideoSender&) = delete;
    NDIVideoSender& operator=(const NDIVideoSender&) = delete;

    // Sends `buffer` as a width × height frame on `sender` (the handle read
    // when the pass began). `isStandby`: the buffer is the renderer's
    // standby black (named so in the debug line).
    Outcome sendFrame(const std::shared_ptr<media::PixelBuffer>& buffer, NDISendInstance sender, int width,
                      int height, bool isStandby = false);

    // Waits for a send in progress, then frees both CPU buffers and every
    // retired one; later sends drop their frames.
    void shutdown();

    [[nodiscard]] std::size_t cpuBufferSize() const;
    [[nodiscard]] std::int64_t frameCount() const;
    [[nodiscard]] std::size_t retiredBufferCount() const;

private:
    struct RetiredBuffer {
        std::unique_ptr<std::uint8_t[]> pointer;
        double timestamp = 0.0;  // media seconds when it was replaced
    };

    void ensureCpuBuffers(std::size_t length, std::int32_t stride);
    void purgeRetired(double now);
    void logFrame(const std::shared_ptr<media::PixelBuffer>& buffer, bool isStandby, int width, int height,
                  std::int32_t stride) const;
    bool submit(int slot, NDISendInstance sender, int width, int height);

    const NDISender& sender_;
    const std::function<double()> mediaClock_;
    std::unique_ptr<NDILetterboxScaler> scaler_;
    const Converter converter_;

    mutable std::mutex sendLock_;
    // ---- guarded by sendLock_ ----
    std::unique_ptr<std::uint8_t[]> cpuFrameBuffers_[2];
    int currentCpuBufferIndex_ = 0;
    std::size_t cpuBufferSize_ = 0;
    std::uint32_t cachedFourCC_ = static_cast<std::uint32_t>(NDIFourCC::BGRA);
    std::int32_t cachedStride_ = 0;
    std::vector<RetiredBuffer> retiredBuffers_;
    std::int64_t frameCount_ = 0;
    bool isShutDown_ = false;
};

}  // namespace tv::devices
