/*
 * Consumes a PipeWire video stream from one target node and keeps its newest frame as an opaque
 * BGRA image. connect() creates the stream, offers the accepted formats and registers the static
 * event table with this object as user data. onParamChanged records the negotiated format and
 * answers with buffer requirements. onProcess takes the newest dequeued buffer, and keep() copies
 * it row by row into a reusable image from spareImage before the handler is called. Readers share
 * newest_ and spares_ under frameLock_, and valid_ together with connection_ ties the client to
 * the connection it was made on.
 */
#include "platform/PipeWireClient.h"

#include "platform/PipeWireFrameShareCore.h"
#include "platform/PipeWireStreamParams.h"

#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <bit>
#include <cstring>

// PipeWire's API is C: its pod builders and method calls are macros that
// expand to GNU statement expressions and C99 compound literals here, where
// clang's -Wpedantic reports them in spite of their coming from a system
// header. Silenced for this file only (popped at its end, so the files after
// it in a unity batch keep the warnings); no code of ours uses either.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#pragma clang diagnostic ignored "-Wc99-extensions"
#endif

namespace tv::platform {

namespace {

// Received frames kept for reuse per client.
constexpr std::size_t kClientSpareImages = 3;

// What a client reads: any 4-byte RGB layout, any size and rate.
const spa_pod* clientFormat(spa_pod_builder* builder)
{
    // Sizes from 1×1 up to the maximum side; rates from 0 to 1000 frames a second, defaulting to
    // 60.
    spa_rectangle sizeDefault{pipewire::kInitialWidth, pipewire::kInitialHeight};
    spa_rectangle sizeMin{1, 1};
    spa_rectangle sizeMax{pipewire::kMaximumSide, pipewire::kMaximumSide};
    spa_fraction rateDefault{60, 1};
    spa_fraction rateMin{0, 1};
    spa_fraction rateMax{1000, 1};
    // In an enum choice the first value is the default, so BGRx is preferred, followed by the four
    // accepted layouts.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax)));
}

static_assert(std::endian::native == std::endian::little, "pixel words are read little-endian");

// One row of 4-byte pixels into BGRA with alpha 255 (a word at a time, so
// the compiler vectorises it); RGB layouts have red and blue swapped.
void copyRowOpaque(const std::uint8_t* source, std::uint8_t* target, int width, bool swapRedBlue)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;  // little-endian: B | G << 8 | R << 16 | A << 24 in BGRA order
        std::memcpy(&pixel, source + std::size_t(x) * pipewire::kBytesPerPixel, sizeof pixel);
        if (swapRedBlue)
            pixel = (pixel & 0x0000FF00u) | ((pixel & 0x000000FFu) << 16) | ((pixel >> 16) & 0x000000FFu);
        // Alpha is forced opaque even when the source is BGRA.
        pixel |= 0xFF000000u;
        std::memcpy(target + std::size_t(x) * pipewire::kBytesPerPixel, &pixel, sizeof pixel);
    }
}

}  // namespace

PipeWireClient::PipeWireClient(std::shared_ptr<PipeWireFrameShare::Core> core, FrameShare::NewFrameHandler handler)
    : core_(std::move(core)), handler_(std::move(handler))
{
}

PipeWireClient::~PipeWireClient()
{
    stop();
}

void PipeWireClient::connect(const QString& target)
{
    // Without a core no stream is made and valid_ stays false.
    if (!core_->core)
        return;
    // Recorded so that isValid can tell whether the core has since moved to a new connection.
    connection_ = core_->connection;
    // With dont-reconnect set, a stream whose target goes away is not relinked to another node, so
    // it drops to unconnected.
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_TARGET_OBJECT,
                          target.toUtf8().constData(), PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    stream_ = pw_stream_new(core_->core, "Tessaro Vanta input", props);
    if (!stream_)
        return;
    pw_stream_add_listener(stream_, &listener_, &events(), this);
    std::uint8_t buffer[pipewire::kParamBytes];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[] = {clientFormat(&builder)};
    const int res = pw_stream_connect(
        stream_, PW_DIRECTION_INPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    // Valid only when the connect call was accepted; onStateChanged and stop() can clear it later.
    valid_ = res >= 0;
}

bool PipeWireClient::isValid() const
{
    // Also false once the core is no longer on the connection recorded in connect().
    return valid_.load(std::memory_order_acquire) && core_->isCurrent(connection_);
}

std::shared_ptr<const FrameShareImage> PipeWireClient::newestFrame() const
{
    std::lock_guard guard(frameLock_);
    return newest_;
}

void PipeWireClient::stop()
{
    // Cleared before taking the loop lock so readers see the client as invalid at once; removing
    // the hook and destroying under the lock keeps any event from running during teardown, and the
    // null check makes repeated stops harmless.
    valid_ = false;
    PipeWireLoopLock guard(core_->loop);
    if (stream_) {
        spa_hook_remove(&listener_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
}

const pw_stream_events& PipeWireClient::events()
{
    // Built once, on first use, as a function-local static.
    static const pw_stream_events table = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &PipeWireClient::onStateChanged;
        e.param_changed = &PipeWireClient::onParamChanged;
        e.process = &PipeWireClient::onProcess;
        return e;
    }();
    return table;
}

void PipeWireClient::onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* /*error*/)
{
    auto* self = static_cast<PipeWireClient*>(data);
    // An error, or the link dropped once made (the server went).
    if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED))
        self->valid_ = false;
}

void PipeWireClient::onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* self = static_cast<PipeWireClient*>(data);
    // Only format changes matter, and a null param, which clears the format, is ignored.
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    // keep() reads this size and layout for every frame that follows.
    self->format_ = info;
    std::uint8_t buffer[pipewire::kParamBytes];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // Asks for buffers with a tightly packed stride of width × 4 bytes and the frame's height, in
    // the server's buffer count, as memfd or plain memory.
    const spa_pod* params[] = {pipewire::buffersParam(&builder, int(info.size.width) * pipewire::kBytesPerPixel,
                                                      int(info.size.height), pipewire::kServerBuffers,
                                                      (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))};
    pw_stream_update_params(self->stream_, params, 1);
}

void PipeWireClient::onProcess(void* data)
{
    auto* self = static_cast<PipeWireClient*>(data);
    // Only the newest buffer counts; older ones go straight back.
    pw_buffer* newest = nullptr;
    // Drains the queue, returning each buffer as soon as a newer one follows it.
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_)) {
        if (newest)
            pw_stream_queue_buffer(self->stream_, newest);
        newest = buffer;
    }
    if (!newest)
        return;
    // Only the first data plane is read; the buffer goes back right after the copy, whether or not
    // it was kept, and the handler runs only for a kept frame.
    const bool kept = self->keep(newest->buffer->datas[0]);
    pw_stream_queue_buffer(self->stream_, newest);
    if (kept && self->handler_)
        self->handler_();
}

bool PipeWireClient::keep(const spa_data& plane)
{
    const int width = int(format_.size.width);
    const int height = int(format_.size.height);
    if (!plane.data || !plane.chunk || width <= 0 || height <= 0)
        return false;
    const std::size_t rowBytes = std::size_t(width) * pipewire::kBytesPerPixel;
    // A zero stride is taken to mean rows packed with no padding.
    const std::size_t stride = plane.chunk->stride > 0 ? std::size_t(plane.chunk->stride) : rowBytes;
    // Wrapped into the buffer's size; the max with 1 avoids dividing by zero when maxsize is 0.
    const std::size_t offset = plane.chunk->offset % std::max<std::uint32_t>(plane.maxsize, 1);
    // The last row needs only its own bytes; e.g. width 100 and height 2 with a 512-byte stride
    // needs 512 + 400 = 912 bytes.
    const std::size_t needed = stride * std::size_t(height - 1) + rowBytes;
    if (stride < rowBytes || plane.chunk->size < needed || offset + needed > plane.maxsize)
        return false;
    const bool swapRedBlue = format_.format == SPA_VIDEO_FORMAT_RGBx || format_.format == SPA_VIDEO_FORMAT_RGBA;
    std::shared_ptr<FrameShareImage> image = spareImage(width, height);
    // The copy runs outside the lock; only publishing the image takes it.
    const auto* source = static_cast<const std::uint8_t*>(plane.data) + offset;
    for (int y = 0; y < height; ++y)
        copyRowOpaque(source + stride * std::size_t(y), image->pixels.data() + rowBytes * std::size_t(y), width,
                      swapRedBlue);
    std::lock_guard guard(frameLock_);
    newest_ = std::move(image);
    return true;
}

std::shared_ptr<FrameShareImage> PipeWireClient::spareImage(int width, int height)
{
    std::shared_ptr<FrameShareImage> image;
    {
        std::lock_guard guard(frameLock_);
        for (auto& spare : spares_)
            if (spare && spare.use_count() == 1 && spare != newest_) {
                image = spare;
                break;
            }
        // When every spare is held, a fresh image is made, and it is kept as a spare only while
        // fewer than kClientSpareImages exist.
        if (!image) {
            image = std::make_shared<FrameShareImage>();
            if (spares_.size() < kClientSpareImages)
                spares_.push_back(image);
        }
    }
    // Set outside the lock because no other holder refers to this image; resize keeps the vector's
    // capacity, so a reused image of the same size does not reallocate.
    image->width = width;
    image->height = height;
    image->bytesPerRow = std::size_t(width) * pipewire::kBytesPerPixel;
    image->pixels.resize(image->bytesPerRow * std::size_t(height));
    return image;
}

}  // namespace tv::platform

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
