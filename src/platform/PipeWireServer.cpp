#include "platform/PipeWireServer.h"

#include "platform/PipeWireFrameShareCore.h"
#include "platform/PipeWireStreamParams.h"

#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <QByteArray>

#include <cerrno>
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

// A server's node format: BGRx of one size, frames whenever they come.
const spa_pod* serverFormat(spa_pod_builder* builder, int width, int height)
{
    spa_rectangle size{std::uint32_t(width), std::uint32_t(height)};
    spa_fraction variable{0, 1};
    spa_fraction maxDefault{60, 1};
    spa_fraction maxLow{1, 1};
    spa_fraction maxHigh{1000, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&maxDefault, &maxLow, &maxHigh)));
}


}  // namespace

PipeWireServer::PipeWireServer(std::shared_ptr<PipeWireFrameShare::Core> core)
    : core_(std::move(core))
{
}

PipeWireServer::~PipeWireServer()
{
    if (stream_) {
        PipeWireLoopLock guard(core_->loop);
        spa_hook_remove(&listener_);
        pw_stream_destroy(stream_);
    }
}

int PipeWireServer::connect(const QString& name, const QString& appName, const QString& uuid)
{
    if (!core_->core)
        return core_->failure ? core_->failure.load() : -EPIPE;
    connection_ = core_->connection;
    const QByteArray nodeName = name.toUtf8();
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_CLASS, pipewire::kVideoSourceClass, PW_KEY_MEDIA_TYPE, "Video", PW_KEY_NODE_NAME,
        nodeName.constData(), PW_KEY_NODE_DESCRIPTION, nodeName.constData(), PW_KEY_APP_NAME,
        appName.toUtf8().constData(), PipeWireFrameShare::kUuidProperty, uuid.toUtf8().constData(), nullptr);
    stream_ = pw_stream_new(core_->core, nodeName.constData(), props);
    if (!stream_)
        return errno ? -errno : -ENOMEM;
    pw_stream_add_listener(stream_, &listener_, &events(), this);
    std::uint8_t buffer[pipewire::kParamBytes];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[] = {serverFormat(&builder, pipewire::kInitialWidth, pipewire::kInitialHeight)};
    offeredWidth_ = pipewire::kInitialWidth;
    offeredHeight_ = pipewire::kInitialHeight;
    const int res = pw_stream_connect(
        stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    return res < 0 ? res : 0;
}

bool PipeWireServer::hasClients() const
{
    return streaming_.load(std::memory_order_acquire) && core_->isCurrent(connection_);
}

bool PipeWireServer::isLost() const
{
    return !core_->isCurrent(connection_);
}

model::Result<void> PipeWireServer::publish(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow)
{
    if (!pixels || width <= 0 || height <= 0 || width > pipewire::kMaximumSide || height > pipewire::kMaximumSide
        || bytesPerRow < std::size_t(width) * pipewire::kBytesPerPixel)
        return failed(-EINVAL, QStringLiteral("invalid frame"));
    if (const int error = streamError_.load(); error != 0)
        return failed(error, QStringLiteral("stream failed"));
    // The daemon went away since this server was made: its node went
    // with it, even once the backend has connected again.
    if (!core_->isCurrent(connection_))
        return failed(core_->failure ? core_->failure.load() : -EPIPE, QStringLiteral("frame-sharing service lost"));
    const std::size_t stride = std::size_t(width) * pipewire::kBytesPerPixel;
    PipeWireLoopLock guard(core_->loop);
    lastError_ = {};
    if (width != offeredWidth_ || height != offeredHeight_) {
        // A new size: offer it; readers renegotiate, and frames go out
        // again once they have.
        std::uint8_t buffer[pipewire::kParamBytes];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {serverFormat(&builder, width, height)};
        pw_stream_update_params(stream_, params, 1);
        offeredWidth_ = width;
        offeredHeight_ = height;
    }
    if (!streaming_.load(std::memory_order_acquire) || formatWidth_ != width || formatHeight_ != height)
        return {};  // no reader, or one still agreeing on the size
    // The frame goes straight into a shared buffer. None free: every
    // buffer is still with a slow reader, and this frame is dropped.
    pw_buffer* shared = pw_stream_dequeue_buffer(stream_);
    if (!shared)
        return {};
    spa_data& plane = shared->buffer->datas[0];
    const std::size_t size = stride * std::size_t(height);
    std::uint32_t written = 0;
    if (plane.data && plane.maxsize >= size) {
        auto* target = static_cast<std::uint8_t*>(plane.data);
        if (bytesPerRow == stride) {
            std::memcpy(target, pixels, size);
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(target + stride * std::size_t(y), pixels + bytesPerRow * std::size_t(y), stride);
        }
        written = std::uint32_t(size);
    }
    plane.chunk->offset = 0;
    plane.chunk->stride = std::int32_t(stride);
    plane.chunk->size = written;
    pw_stream_queue_buffer(stream_, shared);
    pw_stream_trigger_process(stream_);
    return {};
}

FrameShareError PipeWireServer::lastError() const
{
    return lastError_;
}

model::Result<void> PipeWireServer::failed(int code, QString message)
{
    lastError_ = {code, message, false};
    return model::fail(std::move(message));
}

const pw_stream_events& PipeWireServer::events()
{
    static const pw_stream_events table = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &PipeWireServer::onStateChanged;
        e.param_changed = &PipeWireServer::onParamChanged;
        return e;
    }();
    return table;
}

void PipeWireServer::onStateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* /*error*/)
{
    auto* self = static_cast<PipeWireServer*>(data);
    self->streaming_.store(state == PW_STREAM_STATE_STREAMING, std::memory_order_release);
    if (state == PW_STREAM_STATE_ERROR)
        self->streamError_ = -EIO;
}

void PipeWireServer::onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* self = static_cast<PipeWireServer*>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    self->formatWidth_ = int(info.size.width);
    self->formatHeight_ = int(info.size.height);
    std::uint8_t buffer[pipewire::kParamBytes];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[] = {pipewire::buffersParam(&builder, self->formatWidth_ * pipewire::kBytesPerPixel,
                                                      self->formatHeight_, pipewire::kServerBuffers,
                                                      1 << SPA_DATA_MemFd)};
    pw_stream_update_params(self->stream_, params, 1);
}

}  // namespace tv::platform

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
