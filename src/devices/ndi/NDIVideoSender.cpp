/*
 * Turns each program frame into a BGRA image of the NDI size and hands it to the runtime through
 * the NDISender: sendFrame converts when size or format differ, copies into the next of two
 * alternating CPU buffers, then submit sends it only if the sender handle is still the one given.
 * ensureCpuBuffers grows or reshapes both buffers together and keeps the old ones as retired with
 * a media-clock time, and purgeRetired frees those older than kRetirementSeconds. All this state
 * is touched under sendLock_, which shutdown also takes before freeing the buffers.
 */
#include "devices/ndi/NDIVideoSender.h"

#include "devices/ndi/NDILetterboxScaler.h"
#include "devices/ndi/NDILibrary.h"
#include "devices/ndi/NDISender.h"
#include "diagnostics/AppLogger.h"
#include "media/PixelBuffer.h"
#include "platform/SteadySeconds.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace tv::devices {

namespace {

constexpr std::size_t kNDIVideoSenderBytesPerPixel = 4;
constexpr std::uint8_t kFillByte = 0;

// Reads four bytes lowest first, so a BGRA pixel stored as 10 20 30 FF logs as ff302010.
std::uint32_t littleEndian32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Copies `source` into `destination` (width × height, `stride` bytes a row):
// one block copy when the layouts agree, else centred where the frame is
// larger, cropped where it is smaller.
void copyFrame(const media::PixelBuffer& source, std::uint8_t* destination, int width, int height,
               std::size_t stride)
{
    const std::size_t length = stride * static_cast<std::size_t>(height);
    if (source.width() == width && source.height() == height && source.bytesPerRow() == stride) {
        std::memcpy(destination, source.data(), length);
        return;
    }
    // Example: a 1440×1080 source in a 1920×1080 frame gets xOffset 240, so each 5760-byte row
    // lands 960 bytes in; a wider source gets offset 0 and only its left part is copied.
    const int xOffset = width > source.width() ? (width - source.width()) / 2 : 0;
    const int yOffset = height > source.height() ? (height - source.height()) / 2 : 0;
    if (xOffset > 0 || height - source.height() > 1)
        std::memset(destination, kFillByte, length);
    const int rows = std::min(height, source.height());
    const std::size_t rowBytes = static_cast<std::size_t>(std::min(width, source.width())) * kNDIVideoSenderBytesPerPixel;
    for (int i = 0; i < rows; ++i)
        std::memcpy(destination + static_cast<std::size_t>(yOffset + i) * stride +
                        static_cast<std::size_t>(xOffset) * kNDIVideoSenderBytesPerPixel,
                    source.row(i), rowBytes);
}

}  // namespace

// scaler_ is declared before converter_, so the default lambda captures a scaler already built and
// owned by this object; it stays null when a converter is passed in.
NDIVideoSender::NDIVideoSender(const NDISender& sender, Options options)
    : sender_(sender),
      mediaClock_(options.mediaClock ? std::move(options.mediaClock) : std::function<double()>(&platform::steadySeconds)),
      scaler_(options.converter ? nullptr : std::make_unique<NDILetterboxScaler>()),
      converter_(options.converter ? std::move(options.converter)
                                   : Converter([scaler = scaler_.get()](const media::PixelBuffer& source, int width,
                                                                        int height) {
                                         return scaler->convert(source, width, height);
                                     }))
{
}

NDIVideoSender::~NDIVideoSender() = default;

NDIVideoSender::Outcome NDIVideoSender::sendFrame(const std::shared_ptr<media::PixelBuffer>& buffer,
                                                  NDISendInstance sender, int width, int height, bool isStandby)
{
    // Bad input is rejected before taking the lock and reported as stopped, a missing handle as
    // noSender.
    if (!buffer || width < 1 || height < 1)
        return Outcome::stopped;
    if (!sender)
        return Outcome::noSender;
    const std::lock_guard guard(sendLock_);
    if (isShutDown_)
        return Outcome::stopped;

    std::shared_ptr<media::PixelBuffer> chosen = buffer;
    // A bgra8 frame the converter rejects is still sent, letterboxed or cropped by copyFrame; any
    // other format cannot be copied at 4 bytes a pixel.
    if (buffer->width() != width || buffer->height() != height || buffer->format() != media::PixelFormat::bgra8) {
        if (std::shared_ptr<media::PixelBuffer> converted = converter_(*buffer, width, height))
            chosen = std::move(converted);
        else if (buffer->format() != media::PixelFormat::bgra8)
            return Outcome::unconvertible;  // half floats are not 4 bytes a pixel
    }

    const std::size_t stride = static_cast<std::size_t>(width) * kNDIVideoSenderBytesPerPixel;
    const std::size_t length = stride * static_cast<std::size_t>(height);
    // The stride must fit the runtime's 32-bit line stride and the length plus kSpareBytes must
    // not wrap; 1920×1080 gives stride 7680 and length 8,294,400.
    if (stride > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
        length > std::numeric_limits<std::size_t>::max() - kSpareBytes)
        return Outcome::tooLarge;

    // Runs before cachedStride_ is updated below, so it compares the new stride with that of the
    // previous frame.
    ensureCpuBuffers(length, static_cast<std::int32_t>(stride));
    // Alternates 1, 0, 1, ..., so the buffer filled is never the one an asynchronous send of the
    // previous frame may still read.
    const int slot = (currentCpuBufferIndex_ + 1) % 2;
    currentCpuBufferIndex_ = slot;
    cachedFourCC_ = static_cast<std::uint32_t>(NDIFourCC::BGRA);
    cachedStride_ = static_cast<std::int32_t>(stride);
    std::uint8_t* const destination = cpuFrameBuffers_[slot].get();
    if (!destination)
        return Outcome::stopped;
    copyFrame(*chosen, destination, width, height, stride);

    ++frameCount_;
    if (frameCount_ % kLogInterval == 0 && !retiredBuffers_.empty())
        purgeRetired(mediaClock_());
    if (frameCount_ % kLogInterval == 1 && diagnostics::AppLogger::ndi().isDebugEnabled())
        logFrame(chosen, isStandby, width, height, cachedStride_);
    return submit(slot, sender, width, height) ? Outcome::sent : Outcome::noSender;
}

void NDIVideoSender::ensureCpuBuffers(std::size_t length, std::int32_t stride)
{
    // A smaller frame with the same stride keeps the larger buffers: 1920×1080 then 1920×720
    // reuses them, while 1280×720 reallocates.
    if (cpuBufferSize_ >= length + kSpareBytes && cachedStride_ == stride)
        return;
    const double now = mediaClock_();
    for (std::unique_ptr<std::uint8_t[]>& slot : cpuFrameBuffers_) {
        // Both slots are replaced together and the old ones kept with the current time, as the
        // runtime may still be reading one.
        if (slot)
            retiredBuffers_.push_back(RetiredBuffer{std::move(slot), now});
        slot = std::make_unique<std::uint8_t[]>(length + kSpareBytes);  // zero-filled
    }
    cpuBufferSize_ = length + kSpareBytes;
    purgeRetired(now);
}

void NDIVideoSender::purgeRetired(double now)
{
    std::erase_if(retiredBuffers_, [now](const RetiredBuffer& retired) {
        // Strictly older: a buffer retired at 10.0 s is freed at the first purge after 15.0 s.
        return now - retired.timestamp > kRetirementSeconds;
    });
}

bool NDIVideoSender::submit(int slot, NDISendInstance sender, int width, int height)
{
    NDIVideoFrameV2 frame;
    frame.xres = width;
    frame.yres = height;
    frame.fourCC = cachedFourCC_;
    frame.frameRateN = kFrameRateNumerator;
    frame.frameRateD = kFrameRateDenominator;
    frame.pictureAspectRatio = static_cast<float>(width) / static_cast<float>(height);
    frame.frameFormat = kNDIFrameFormatProgressive;
    frame.timecode = kNDITimecodeSynthesize;
    frame.data = cpuFrameBuffers_[slot].get();
    frame.lineStrideInBytes = cachedStride_;
    frame.metadata = nullptr;
    frame.timestamp = 0;
    const NDILibrary& library = sender_.library();
    // The asynchronous send is preferred; with neither, nothing is sent.
    const NDISendVideoFn send = library.send_video_async_v2 ? library.send_video_async_v2 : library.send_video_v2;
    if (!send)
        return false;
    // The send runs under ndiSenderLock() only while the sender is still the handle read when the
    // pass began.
    return sender_.withSender(sender, [&frame, send](NDISendInstance instance) { send(instance, &frame); });
}

void NDIVideoSender::logFrame(const std::shared_ptr<media::PixelBuffer>& buffer, bool isStandby, int width,
                              int height, std::int32_t stride) const
{
    const std::uint8_t* const data = cpuFrameBuffers_[currentCpuBufferIndex_].get();
    // Offset of the middle pixel: for 1920×1080 at stride 7680, 7680×540 + 960×4 = 4,151,040.
    const std::size_t center = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height / 2) +
                               static_cast<std::size_t>(width / 2) * kNDIVideoSenderBytesPerPixel;
    const QString label = isStandby ? QStringLiteral("Standby Black")
                                    : QStringLiteral("Active Video (%1x%2)").arg(buffer->width()).arg(buffer->height());
    qCDebug(diagnostics::AppLogger::ndi(), "[NDI Sender] Frame %lld (%s): %dx%d [FourCC: 0x%s] | FirstPixel: 0x%s | "
                                           "CenterPixel: 0x%s",
            static_cast<long long>(frameCount_), qUtf8Printable(label), width, height,
            qUtf8Printable(QString::number(cachedFourCC_, 16)), qUtf8Printable(QString::number(littleEndian32(data), 16)),
            qUtf8Printable(QString::number(littleEndian32(data + center), 16)));
}

void NDIVideoSender::shutdown()
{
    // Taking sendLock_ waits for a sendFrame in progress; afterwards sendFrame returns stopped
    // before touching any buffer.
    const std::lock_guard guard(sendLock_);
    isShutDown_ = true;
    for (std::unique_ptr<std::uint8_t[]>& slot : cpuFrameBuffers_)
        slot.reset();
    retiredBuffers_.clear();
    cpuBufferSize_ = 0;
    cachedStride_ = 0;
}

std::size_t NDIVideoSender::cpuBufferSize() const
{
    const std::lock_guard guard(sendLock_);
    return cpuBufferSize_;
}

std::int64_t NDIVideoSender::frameCount() const
{
    const std::lock_guard guard(sendLock_);
    return frameCount_;
}

std::size_t NDIVideoSender::retiredBufferCount() const
{
    const std::lock_guard guard(sendLock_);
    return retiredBuffers_.size();
}

}  // namespace tv::devices
