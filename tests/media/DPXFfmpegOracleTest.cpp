// Cross-checks the DPX unpackers against an independent reader: FFmpeg's dpx
// decoder reads the same generated files, and our 8-bit output must be its
// code values put through our ordered dither.

#include "DPXTestFile.h"
#include "media/DPXDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using tv::media::DPXDecoder;
using tv::test::DPXTestImage;
using tv::test::makeDPX;

namespace {

constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

FramePtr decodeWithFfmpeg(const QByteArray& file)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DPX);
    if (codec == nullptr)
        return nullptr;
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!context || !packet || !frame || avcodec_open2(context.get(), codec, nullptr) < 0
        || av_new_packet(packet.get(), int(file.size())) < 0)
        return nullptr;
    std::memcpy(packet->data, file.constData(), std::size_t(file.size()));
    if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0)
        return nullptr;
    return frame;
}

// Code value of component `c` (0 R, 1 G, 2 B, 3 A) of pixel (x, y) in
// FFmpeg's output, for the formats its dpx decoder produces.
int ffmpegSample(const AVFrame& frame, int x, int y, int c)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    const bool planar = desc->flags & AV_PIX_FMT_FLAG_PLANAR;
    const bool bigEndian = desc->flags & AV_PIX_FMT_FLAG_BE;
    const int depth = desc->comp[0].depth;
    const int bytes = depth > 8 ? 2 : 1;
    const AVComponentDescriptor& comp = desc->comp[c];
    const std::uint8_t* p = frame.data[comp.plane] + std::ptrdiff_t(y) * frame.linesize[comp.plane]
                            + std::ptrdiff_t(x) * (planar ? bytes : comp.step) + (planar ? 0 : comp.offset);
    if (bytes == 1)
        return p[0];
    return bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
}

int dithered(int value, int bits, int x, int y)
{
    const int b = kBayer[y & 7][x & 7];
    switch (bits) {
    case 10: return std::min((value + b / 16) / 4, 255);
    case 12: return std::min((value + b / 4) / 16, 255);
    case 16: return std::min((value + 4 * b) / 256, 255);
    default: return value;
    }
}

}  // namespace

TEST(DPXDecoderAgainstFfmpeg, EightBitOutputMatchesFfmpegCodeValues)
{
    struct Layout {
        int bits;
        int packing;
        int descriptor;
    };
    // The layouts where the two readers share one interpretation.
    const Layout layouts[] = {{8, 0, 50}, {8, 0, 51}, {10, 1, 50}, {12, 1, 50}, {16, 0, 50}, {16, 0, 51}};
    for (const Layout& l : layouts) {
        for (const bool little : {false, true}) {
            SCOPED_TRACE(testing::Message() << l.bits << "-bit packing " << l.packing << " descriptor "
                                            << l.descriptor << (little ? " LE" : " BE"));
            DPXTestImage image = DPXTestImage::ramp(16, 9, l.bits);
            image.bitsPerSample = l.bits;
            image.packing = l.packing;
            image.descriptor = l.descriptor;
            image.littleEndian = little;
            const QByteArray file = makeDPX(image);
            const FramePtr reference = decodeWithFfmpeg(file);
            ASSERT_TRUE(reference) << "FFmpeg could not decode the file";
            const auto ours = DPXDecoder::decode(QByteArrayView(file), DPXDecoder::TargetPixelFormat::bgra8);
            ASSERT_TRUE(ours.ok()) << ours.error().errorDescription().toStdString();
            const bool alpha = l.descriptor == 51;
            int mismatches = 0;
            for (int y = 0; y < 9; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const std::uint8_t* p = (*ours)->row(y) + 4 * x;
                    const int rgba[4] = {p[2], p[1], p[0], p[3]};
                    for (int c = 0; c < (alpha ? 4 : 3); ++c)
                        if (rgba[c] != dithered(ffmpegSample(*reference, x, y, c), l.bits, x, y))
                            ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
}
