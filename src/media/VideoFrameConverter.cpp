#include "media/VideoFrameConverter.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <thread>

namespace tv::media {

namespace {

constexpr int kMaximumThreads = 8;
constexpr int kHDMinimumHeight = 720;
// Frames of at most this many pixels are converted on the calling thread.
// Scaler threads are made with the scaler, which waits for each to start,
// and every frame waits for the last of them to finish its slice: on a busy
// machine those waits cost a cue's first 1080p picture far more than the
// few milliseconds one thread takes to convert it.
constexpr std::int64_t kSingleThreadConvertMaximumPixels = std::int64_t(1920) * 1088;
constexpr int kUnitySaturation = 1 << 16;  // swscale's fixed-point 1.0

// The YUV matrix of a frame; untagged frames follow the usual convention of
// BT.709 for HD sizes and BT.601 below.
int matrixOf(int colorspace, int height)
{
    switch (colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return height >= kHDMinimumHeight ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isFullRangeFormat(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
    }
}

// The pixels belong to the PixelBuffer; FFmpeg only borrows them.
void keepPixels(void* /*opaque*/, std::uint8_t* /*data*/) {}

}  // namespace

VideoFrameConverter::VideoFrameConverter(int threads, int fitWidth, int fitHeight)
    : threads_(threads > 0 ? threads
                           : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaximumThreads)),
      fitWidth_(fitWidth),
      fitHeight_(fitHeight),
      target_(av_frame_alloc())
{
}

QSize VideoFrameConverter::outputSize(int width, int height) const
{
    const QSize size(width, height);
    if (fitWidth_ <= 0 || fitHeight_ <= 0 || (width <= fitWidth_ && height <= fitHeight_))
        return size;
    return size.scaled(fitWidth_, fitHeight_, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

model::Result<void> VideoFrameConverter::configure(const Setup& setup)
{
    scaler_.reset();
    pool_.reset();
    setup_ = {};
    const auto format = static_cast<AVPixelFormat>(setup.format);
    if (sws_isSupportedInput(format) == 0) {
        const char* name = av_get_pix_fmt_name(format);
        return model::fail(QStringLiteral("Unsupported pixel format %1").arg(QLatin1StringView(name ? name : "none")));
    }
    audio::ScalerHandle scaler(sws_alloc_context());
    if (!scaler)
        return model::fail(audio::ffmpegErrorText(AVERROR(ENOMEM)));
    const int threads = std::int64_t(setup.width) * setup.height > kSingleThreadConvertMaximumPixels ? threads_ : 1;
    const QSize output = outputSize(setup.width, setup.height);
    // Area averaging keeps a large reduction from aliasing.
    const bool reduces = output.width() < setup.width || output.height() < setup.height;
    av_opt_set_int(scaler.get(), "srcw", setup.width, 0);
    av_opt_set_int(scaler.get(), "srch", setup.height, 0);
    av_opt_set_int(scaler.get(), "src_format", setup.format, 0);
    av_opt_set_int(scaler.get(), "dstw", output.width(), 0);
    av_opt_set_int(scaler.get(), "dsth", output.height(), 0);
    av_opt_set_int(scaler.get(), "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(scaler.get(), "sws_flags", reduces ? SWS_AREA : SWS_BILINEAR, 0);
    av_opt_set_int(scaler.get(), "threads", threads, 0);
    if (const int rc = sws_init_context(scaler.get(), nullptr, nullptr); rc < 0)
        return model::fail(audio::ffmpegErrorText(rc));
    const bool fullRange = setup.range == AVCOL_RANGE_JPEG || isFullRangeFormat(setup.format);
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(matrixOf(setup.colorspace, setup.height)),
                             fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, kUnitySaturation,
                             kUnitySaturation);
    auto pool = PixelBufferPool::shared(output.width(), output.height(), PixelFormat::bgra8);
    if (!pool)
        return model::fail(QStringLiteral("Unsupported frame size %1x%2").arg(output.width()).arg(output.height()));
    scaler_ = std::move(scaler);
    pool_ = std::move(pool);
    setup_ = setup;
    return {};
}

model::Result<std::shared_ptr<PixelBuffer>> VideoFrameConverter::convert(const AVFrame& frame)
{
    if (!target_)
        return model::fail(audio::ffmpegErrorText(AVERROR(ENOMEM)));
    const Setup wanted{frame.width, frame.height, frame.format, frame.colorspace, frame.color_range};
    if (!scaler_ || !(wanted == setup_)) {
        if (auto configured = configure(wanted); !configured)
            return configured.failure();
    }
    std::shared_ptr<PixelBuffer> buffer = pool_->acquire();
    if (!buffer)
        return std::shared_ptr<PixelBuffer>();
    AVFrame* target = target_.get();
    target->format = AV_PIX_FMT_BGRA;
    target->width = pool_->width();
    target->height = pool_->height();
    target->data[0] = buffer->data();
    target->linesize[0] = static_cast<int>(buffer->bytesPerRow());
    // With a buffer reference in place swscale writes into our memory
    // instead of allocating its own.
    target->buf[0] = av_buffer_create(buffer->data(), buffer->sizeInBytes(), keepPixels, nullptr, 0);
    if (target->buf[0] == nullptr)
        return std::shared_ptr<PixelBuffer>();
    const int rc = sws_scale_frame(scaler_.get(), target, &frame);
    av_frame_unref(target);
    if (rc < 0)
        return model::fail(audio::ffmpegErrorText(rc));
    buffer->markModified();
    return buffer;
}

}  // namespace tv::media
