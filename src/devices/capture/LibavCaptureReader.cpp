/*
 * Opens a libavdevice input, picks its best video stream and a decoder for it, then runs a read
 * loop that turns packets into BGRA pixel buffers handed to a callback. open() builds the State
 * (format context, decoder, one reusable packet and frame) and points the context's interrupt
 * callback at this reader, so a blocking libav call gives up once requestStop() has been called.
 * run() reads packets, sorts failed reads into retry, disconnection or runtime error, feeds video
 * packets to the decoder and drains each decoded frame through convertAndDeliver().
 * convertAndDeliver() keeps a buffer pool and a scaler that match the current frame. requestStop()
 * sets the stop flag under waitLock_ and wakes a retry wait that is in progress.
 */
#include "devices/capture/LibavCaptureReader.h"

#include "audio/FFmpegHandles.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/dict.h>
}

#include <cerrno>
#include <mutex>

namespace tv::devices {

namespace {

// Pooled frames: the newest one is held by the capture input, one may be
// read by the renderer, one is being filled.
constexpr int kPoolBuffers = 4;
// Matches the conversion of the ffmpeg command line's scale filter.
constexpr int kScalerFlags = SWS_BICUBIC;

// std::call_once runs the registration once per process; callers that arrive while it runs wait
// until it has finished.
void registerDevicesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

}  // namespace

// EAGAIN is checked first, so it is a retry even when nodeExists is false. Any other code is a
// disconnection when the node is gone: EIO with nodeExists false gives disconnected, and EIO with
// nodeExists true gives runtimeError.
CaptureReadErrorKind classifyCaptureReadError(int code, bool nodeExists)
{
    if (code == AVERROR(EAGAIN))
        return CaptureReadErrorKind::retry;
    if (code == AVERROR(ENODEV) || !nodeExists)
        return CaptureReadErrorKind::disconnected;
    return CaptureReadErrorKind::runtimeError;
}

QString captureErrorText(int code)
{
    return audio::ffmpegErrorText(code);
}

struct LibavCaptureReader::State {
    audio::FormatContextHandle format;
    audio::CodecContextHandle decoder;
    audio::PacketHandle packet{av_packet_alloc()};
    audio::FrameHandle frame{av_frame_alloc()};
    audio::ScalerHandle scaler;
    std::shared_ptr<media::PixelBufferPool> pool;
    int streamIndex = -1;
};

LibavCaptureReader::LibavCaptureReader() : state_(std::make_unique<State>()) {}

LibavCaptureReader::~LibavCaptureReader() = default;

// Installed as the format context's interrupt callback with the reader as its opaque pointer; a
// nonzero return makes libav abort the blocking operation in progress.
int LibavCaptureReader::interrupt(void* reader)
{
    return static_cast<const LibavCaptureReader*>(reader)->stopRequested() ? 1 : 0;
}

model::Result<std::unique_ptr<LibavCaptureReader>> LibavCaptureReader::open(const Source& source)
{
    registerDevicesOnce();
    const AVInputFormat* inputFormat = av_find_input_format(source.formatName.constData());
    if (!inputFormat)
        return model::fail(QStringLiteral("no input format \"%1\"").arg(QString::fromLatin1(source.formatName)));

    // The reader is made before the context because the interrupt callback needs its address; on
    // any later failure the unique_ptr and the State handles free what has been made so far.
    std::unique_ptr<LibavCaptureReader> reader(new LibavCaptureReader());
    State& state = *reader->state_;
    if (!state.packet || !state.frame)
        return model::fail(captureErrorText(AVERROR(ENOMEM)));

    // The options are wrapped in a handle at once, so the dictionary is freed on every early
    // return.
    AVDictionary* rawOptions = nullptr;
    for (const auto& [key, value] : source.options)
        av_dict_set(&rawOptions, key.constData(), value.constData(), 0);
    audio::DictionaryHandle options(rawOptions);

    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return model::fail(captureErrorText(AVERROR(ENOMEM)));
    context->interrupt_callback.callback = &LibavCaptureReader::interrupt;
    context->interrupt_callback.opaque = reader.get();
    if (source.nonBlocking)
        context->flags |= AVFMT_FLAG_NONBLOCK;
    // avformat_open_input replaces the dictionary with the entries it did not use, so ownership is
    // released for the call and taken back right after it.
    rawOptions = options.release();
    // On failure avformat_open_input frees the context.
    const int opened = avformat_open_input(&context, source.url.constData(), inputFormat, &rawOptions);
    options.reset(rawOptions);
    if (opened < 0)
        return model::fail(captureErrorText(opened));
    // The context passes to State only after a successful open, because a failed open has already
    // freed it.
    state.format.reset(context);

    // Stream info may read a few packets to fill in codec parameters such as the frame size.
    if (const int found = avformat_find_stream_info(context, nullptr); found < 0)
        return model::fail(captureErrorText(found));
    // With no video stream this is a negative AVERROR code, which becomes the failure's text.
    state.streamIndex = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (state.streamIndex < 0)
        return model::fail(captureErrorText(state.streamIndex));

    const AVCodecParameters* parameters = context->streams[state.streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return model::fail(captureErrorText(AVERROR_DECODER_NOT_FOUND));
    // The decoder is set up from the stream's codec parameters and then opened; each failure
    // returns with the libav code's text.
    state.decoder.reset(avcodec_alloc_context3(codec));
    if (!state.decoder)
        return model::fail(captureErrorText(AVERROR(ENOMEM)));
    if (const int copied = avcodec_parameters_to_context(state.decoder.get(), parameters); copied < 0)
        return model::fail(captureErrorText(copied));
    if (const int decoderOpened = avcodec_open2(state.decoder.get(), codec, nullptr); decoderOpened < 0)
        return model::fail(captureErrorText(decoderOpened));
    return reader;
}

// Reports the decoder's size and 0 when no decoder is set.
int LibavCaptureReader::width() const
{
    return state_->decoder ? state_->decoder->width : 0;
}

int LibavCaptureReader::height() const
{
    return state_->decoder ? state_->decoder->height : 0;
}

// The flag is stored under waitLock_, so a run() that has just tested the wait predicate cannot
// miss the notify that follows.
void LibavCaptureReader::requestStop()
{
    {
        const std::lock_guard hold(waitLock_);
        stopRequested_.store(true, std::memory_order_release);
    }
    waitSignal_.notify_all();
}

LibavCaptureReader::End LibavCaptureReader::run(const FrameHandler& handler, const NodeCheck& nodeExists)
{
    State& state = *state_;
    // The stop flag is tested again after a failed read, because a read cut short by the interrupt
    // callback must end as stopped, not as an error.
    while (!stopRequested()) {
        const int read = av_read_frame(state.format.get(), state.packet.get());
        if (read < 0) {
            if (stopRequested())
                break;
            // An empty NodeCheck counts as a node that still exists.
            switch (classifyCaptureReadError(read, !nodeExists || nodeExists())) {
            case CaptureReadErrorKind::retry: {
                std::unique_lock hold(waitLock_);
                // The predicate ends the wait early on a stop; otherwise the loop reads again
                // after kRetryWait.
                waitSignal_.wait_for(hold, kRetryWait, [this] { return stopRequested(); });
                continue;
            }
            case CaptureReadErrorKind::disconnected:
                return End{EndReason::disconnected, captureErrorText(read)};
            case CaptureReadErrorKind::runtimeError:
                return End{EndReason::runtimeError, captureErrorText(read)};
            }
        }
        // Packets of other streams are not decoded; sent stays 0 for them, and they are only
        // unreferenced.
        const bool isVideo = state.packet->stream_index == state.streamIndex;
        const int sent = isVideo ? avcodec_send_packet(state.decoder.get(), state.packet.get()) : 0;
        // The packet is unreferenced on both paths, so the single AVPacket is empty for the next
        // read.
        av_packet_unref(state.packet.get());
        // A damaged packet (a torn MJPEG frame) is skipped, not fatal.
        if (!isVideo || sent < 0)
            continue;
        // One packet can give zero or more frames; receive_frame is called until it returns
        // anything other than 0.
        while (avcodec_receive_frame(state.decoder.get(), state.frame.get()) == 0) {
            const bool delivered = convertAndDeliver(handler);
            // The frame is unreferenced after each conversion so the one AVFrame can be reused.
            av_frame_unref(state.frame.get());
            // convertAndDeliver returns false only when the pool, the scaler or a buffer cannot be
            // had, and this is reported as out of memory.
            if (!delivered)
                return End{EndReason::runtimeError, captureErrorText(AVERROR(ENOMEM))};
        }
    }
    // A default End means stopped, with empty text.
    return End{};
}

bool LibavCaptureReader::convertAndDeliver(const FrameHandler& handler)
{
    State& state = *state_;
    const AVFrame& frame = *state.frame;
    // Frames without a size are dropped but count as delivered, so the run goes on.
    if (frame.width <= 0 || frame.height <= 0)
        return true;
    // The pool is replaced when the frame size changes, for example from 1280x720 to 1920x1080.
    if (!state.pool || state.pool->width() != frame.width || state.pool->height() != frame.height) {
        state.pool = media::PixelBufferPool::create(frame.width, frame.height, media::PixelFormat::bgra8, kPoolBuffers);
        if (!state.pool)
            return false;
    }
    // Rebuilt only when the source's size or layout changes.
    state.scaler.reset(sws_getCachedContext(state.scaler.release(), frame.width, frame.height,
                                            static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                                            AV_PIX_FMT_BGRA, kScalerFlags, nullptr, nullptr, nullptr));
    // The scaler converts at the same size and changes only the pixel layout, to BGRA.
    if (!state.scaler)
        return false;
    // A null buffer makes run() end the capture with an out-of-memory error.
    auto buffer = state.pool->acquire();
    if (!buffer)
        return false;
    // BGRA is one packed plane, so only the first plane pointer and stride are set; the stride
    // comes from the buffer's bytesPerRow.
    std::uint8_t* destination[4] = {buffer->data(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {static_cast<int>(buffer->bytesPerRow()), 0, 0, 0};
    // Converts the whole frame, rows 0 to height.
    sws_scale(state.scaler.get(), frame.data, frame.linesize, 0, frame.height, destination, destinationStride);
    buffer->markModified();
    // With no handler the converted buffer is dropped.
    if (handler)
        handler(std::move(buffer));
    return true;
}

}  // namespace tv::devices
