#pragma once
// Move-only owners of the FFmpeg objects that the media decoders use, each
// freed by its own library call, plus the error text of an FFmpeg return
// code. Any thread; one owner per object.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <array>
#include <memory>

namespace tv::media {

struct AVCodecContextDeleter {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
struct AVFrameDeleter {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
struct AVPacketDeleter {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const noexcept { sws_freeContext(context); }
};
struct AVFormatContextDeleter {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
struct SwrContextDeleter {
    void operator()(SwrContext* context) const noexcept { swr_free(&context); }
};

using CodecContextHandle = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using FrameHandle = std::unique_ptr<AVFrame, AVFrameDeleter>;
using PacketHandle = std::unique_ptr<AVPacket, AVPacketDeleter>;
using ScalerHandle = std::unique_ptr<SwsContext, SwsContextDeleter>;
using FormatContextHandle = std::unique_ptr<AVFormatContext, AVFormatContextDeleter>;
using ResamplerHandle = std::unique_ptr<SwrContext, SwrContextDeleter>;

// "Invalid data found when processing input" for AVERROR_INVALIDDATA.
[[nodiscard]] inline QString ffmpegErrorText(int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return QString::fromUtf8(text.data());
}

}  // namespace tv::media
