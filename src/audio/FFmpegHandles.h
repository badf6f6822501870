#pragma once
// Sole owners of the FFmpeg objects the audio and media code open: one
// move-only handle per kind, each freed with its own FFmpeg function, plus
// the text of an FFmpeg error code. The one home of these handles: media and
// the layers above include this header. Any thread (a handle belongs to one
// thread at a time).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <array>
#include <memory>

namespace tv::audio {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const noexcept { swr_free(&context); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const noexcept { sws_freeContext(context); }
};
struct DictionaryFreer {
    void operator()(AVDictionary* dictionary) const noexcept { av_dict_free(&dictionary); }
};

using FormatContextHandle = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFreer>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFreer>;
using ResamplerHandle = std::unique_ptr<SwrContext, ResamplerFreer>;
using ScalerHandle = std::unique_ptr<SwsContext, ScalerFreer>;
using DictionaryHandle = std::unique_ptr<AVDictionary, DictionaryFreer>;

// av_strerror's text for `code` ("Invalid data found when processing input"
// for AVERROR_INVALIDDATA).
[[nodiscard]] inline QString ffmpegErrorText(int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return QString::fromUtf8(text.data());
}

}  // namespace tv::audio
