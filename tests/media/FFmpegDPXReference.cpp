/*
 * Wraps FFmpeg's DPX decoder and encoder as test references. Reading sends a whole file as one
 * packet, then copies each component of the decoded frame into its own width × height plane of
 * uint32 code values. Listing returns the encoder's pixel format table. Writing opens the encoder
 * at a given size and format, fills every component with xorshift32 values cut to that component's
 * depth, and encodes one frame into bytes. Each step checks its FFmpeg result, and the function
 * gives nothing on the first failure.
 */
#include "FFmpegDPXReference.h"

#include "audio/FFmpegHandles.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace tv::test {

std::optional<FFmpegPicture> readDPXWithFFmpeg(QByteArrayView file)
{
    // This sets FFmpeg's process-wide log level, so a refused file or format prints only errors.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DPX);
    audio::CodecContextHandle context(avcodec_alloc_context3(codec));
    audio::PacketHandle packet(av_packet_alloc());
    audio::FrameHandle frame(av_frame_alloc());
    // av_new_packet allocates the payload plus zeroed padding, which the decoder may read past the
    // last file byte.
    if (!context || !packet || !frame || avcodec_open2(context.get(), codec, nullptr) < 0
        || av_new_packet(packet.get(), static_cast<int>(file.size())) < 0)
        return std::nullopt;
    std::memcpy(packet->data, file.data(), static_cast<std::size_t>(file.size()));
    // One send and one receive are enough because a DPX file decodes to a single picture; no flush
    // packet is sent.
    if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0)
        return std::nullopt;
    // The descriptor of the decoded format supplies both the component count and each component's
    // bit depth.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    FFmpegPicture picture;
    picture.width = frame->width;
    picture.height = frame->height;
    picture.components = desc->nb_components;
    for (int c = 0; c < desc->nb_components; ++c) {
        picture.depth.push_back(desc->comp[c].depth);
        std::vector<std::uint32_t> plane(static_cast<std::size_t>(frame->width)
                                         * static_cast<std::size_t>(frame->height));
        // With read_pm_color 0 and a 4-byte element size, each call unpacks one row of component c
        // into plain uint32 values. With width 4, row y = 1 fills plane entries 4 to 7.
        for (int y = 0; y < frame->height; ++y)
            av_read_image_line2(plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame->width),
                                const_cast<const std::uint8_t**>(frame->data), frame->linesize, desc, 0, y, c,
                                frame->width, 0, sizeof(std::uint32_t));
        picture.values.push_back(std::move(plane));
    }
    return picture;
}

std::vector<AVPixelFormat> ffmpegDPXPixelFormats()
{
    std::vector<AVPixelFormat> formats;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DPX);
    // The encoder's pix_fmts array ends at AV_PIX_FMT_NONE; a missing encoder or array gives an
    // empty list.
    for (const AVPixelFormat* f = codec != nullptr ? codec->pix_fmts : nullptr; f != nullptr && *f != AV_PIX_FMT_NONE;
         ++f)
        formats.push_back(*f);
    return formats;
}

std::optional<QByteArray> writeDPXWithFFmpeg(AVPixelFormat format, int width, int height, int bitsPerRawSample,
                                             std::uint32_t seed)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DPX);
    audio::CodecContextHandle context(avcodec_alloc_context3(codec));
    audio::FrameHandle frame(av_frame_alloc());
    audio::PacketHandle packet(av_packet_alloc());
    if (!context || !frame || !packet)
        return std::nullopt;
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    // A video encoder needs a time base before it opens; only one frame is encoded here.
    context->time_base = AVRational{1, 25};
    context->bits_per_raw_sample = bitsPerRawSample;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return std::nullopt;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets FFmpeg choose the line alignment, so rows are addressed only through
    // linesize.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return std::nullopt;

    // Every sample its own value (xorshift32), within the format's depth.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Xorshift32 never leaves state 0, so the low bit is forced on. For example, seed 0 starts
    // from state 1.
    std::uint32_t state = seed | 1u;
    std::vector<std::uint32_t> line(static_cast<std::size_t>(width));
    for (int c = 0; c < desc->nb_components; ++c) {
        // A depth of 10 gives mask 1023, and a depth of 16 gives 65535.
        const std::uint32_t mask = (1u << desc->comp[c].depth) - 1u;
        for (int y = 0; y < height; ++y) {
            // The state carries across rows and components, so the same seed always reproduces the
            // same picture.
            for (std::uint32_t& value : line) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                value = state & mask;
            }
            av_write_image_line2(line.data(), frame->data, frame->linesize, desc, 0, y, c, width,
                                 sizeof(std::uint32_t));
        }
    }
    if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_receive_packet(context.get(), packet.get()) < 0)
        return std::nullopt;
    // The bytes are copied out before the packet handle goes out of scope.
    return QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
}

}  // namespace tv::test
