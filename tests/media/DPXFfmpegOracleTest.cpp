// Cross-checks the DPX decoder against an independent reader: FFmpeg's dpx
// decoder reads the same files, generated ones and ones FFmpeg's own encoder
// writes, and our 8-bit output must be its code values put through our
// ordered dither, our half-float output those values scaled to 1.

#include "DPXTestFile.h"
#include "FFmpegDPXReference.h"
#include "PixelProbe.h"
#include "media/DPXDecoder.h"
#include "media/StillImageDecoder.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <QFile>
#include <QFloat16>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

using tv::media::DPXDecoder;
using tv::media::DPXError;
using tv::media::PixelBuffer;
using tv::media::StillImageDecoder;
using tv::test::ditheredTo8Bits;
using tv::test::halfAt;
using tv::test::DPXTestImage;
using tv::test::FFmpegPicture;
using tv::test::makeDPX;
using tv::test::readDPXWithFFmpeg;
using Target = DPXDecoder::TargetPixelFormat;

namespace {

// R, G, B, A of one pixel of a bgra8 buffer.
std::array<int, 4> rgbaAt(const PixelBuffer& buffer, int x, int y)
{
    const std::uint8_t* p = buffer.row(y) + 4 * x;
    return {p[2], p[1], p[0], p[3]};
}

// Samples of our 8-bit output that are not FFmpeg's code values through our
// dither; an absent alpha must be opaque.
int bgraMismatches(const PixelBuffer& ours, const FFmpegPicture& reference)
{
    int mismatches = 0;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const std::array<int, 4> shown = rgbaAt(ours, x, y);
            for (int c = 0; c < 4; ++c) {
                const int expected = c < reference.components
                                         ? ditheredTo8Bits(int(reference.at(c, x, y)), reference.depth[std::size_t(c)],
                                                           x, y)
                                         : 255;
                if (shown[std::size_t(c)] != expected)
                    ++mismatches;
            }
        }
    }
    return mismatches;
}

// Samples of our half-float output that are not FFmpeg's code value times
// the single-precision reciprocal of full scale, rounded once to half.
int halfMismatches(const PixelBuffer& ours, const FFmpegPicture& reference)
{
    int mismatches = 0;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const std::array<float, 4> shown = halfAt(ours, x, y);
            for (int c = 0; c < 4; ++c) {
                float expected = 1.0f;
                if (c < reference.components) {
                    const float scale = 1.0f / float((1u << reference.depth[std::size_t(c)]) - 1u);
                    expected = float(qfloat16(float(reference.at(c, x, y)) * scale));
                }
                if (shown[std::size_t(c)] != expected)
                    ++mismatches;
            }
        }
    }
    return mismatches;
}

// Largest distance, on the 0-255 scale, between what the still decoder shows
// and FFmpeg's code values scaled to 8 bits; a grey picture is shown as
// equal R, G and B, and an absent alpha as opaque.
double worstScaledDistance(const PixelBuffer& shown, const FFmpegPicture& reference)
{
    double worst = 0;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const std::array<int, 4> pixel = rgbaAt(shown, x, y);
            for (int c = 0; c < 4; ++c) {
                const int source = reference.components == 1 && c < 3 ? 0 : c;
                double expected = 255;
                if (source < reference.components) {
                    const double maximum = std::ldexp(1.0, reference.depth[std::size_t(source)]) - 1;
                    expected = reference.at(source, x, y) * 255.0 / maximum;
                }
                worst = std::max(worst, std::abs(pixel[std::size_t(c)] - expected));
            }
        }
    }
    return worst;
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
    const Layout layouts[] = {{8, 0, 50}, {8, 0, 51}, {8, 0, 52}, {10, 1, 50}, {12, 1, 50}, {16, 0, 50}, {16, 0, 51}};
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
            const auto reference = readDPXWithFFmpeg(file);
            ASSERT_TRUE(reference) << "FFmpeg could not decode the file";
            const auto ours = DPXDecoder::decode(QByteArrayView(file), Target::bgra8);
            ASSERT_TRUE(ours.ok()) << ours.error().errorDescription().toStdString();
            EXPECT_EQ(bgraMismatches(**ours, *reference), 0);
        }
    }
}

// Files of FFmpeg's own encoder, in every pixel format it offers and in
// widths whose lines take 0 to 3 bytes of padding, show as FFmpeg reads them.
// Our decoder takes every R, G, B (, A) file, exactly to both targets; the
// grey ones it leaves to FFmpeg through the still decoder. Odd widths used
// to be read from 2048 with unpadded lines, shifting every line a little
// further.
TEST(DPXDecoderAgainstFfmpeg, FfmpegWrittenFilesOfEveryFormatAndWidthShowAsFfmpegReadsThem)
{
    struct Variant {
        AVPixelFormat format;
        int bitsPerRawSample;
    };
    std::vector<Variant> variants;
    for (const AVPixelFormat format : tv::test::ffmpegDPXPixelFormats())
        variants.push_back({format, 0});
    ASSERT_GE(variants.size(), 14u) << "FFmpeg's DPX encoder offers fewer formats than expected";
    // 16-bit R, G, B from a 10-bit source are written as 10-bit words.
    variants.push_back({AV_PIX_FMT_RGB48LE, 10});
    variants.push_back({AV_PIX_FMT_RGB48BE, 10});

    const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1919, 1920, 1921, 1922, 1923};
    const tv::test::TempFolder folder;
    StillImageDecoder::Options stillOptions;
    stillOptions.pixelFormat = tv::model::SequencePixelFormat::bgra8;
    std::uint32_t seed = 1;
    for (const Variant& v : variants) {
        for (const int width : widths) {
            const int height = 3 + width % 7;
            SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(v.format) << " (" << v.bitsPerRawSample
                                            << " bits raw) " << width << " x " << height);
            const auto file = tv::test::writeDPXWithFFmpeg(v.format, width, height, v.bitsPerRawSample, ++seed);
            ASSERT_TRUE(file) << "FFmpeg's encoder refused";
            const auto reference = readDPXWithFFmpeg(*file);
            ASSERT_TRUE(reference) << "FFmpeg could not decode its own file";
            ASSERT_EQ(reference->width, width);
            ASSERT_EQ(reference->height, height);

            const auto ours = DPXDecoder::decode(QByteArrayView(*file), Target::bgra8);
            if (ours.ok()) {
                EXPECT_EQ(bgraMismatches(**ours, *reference), 0);
                const auto half = DPXDecoder::decode(QByteArrayView(*file), Target::rgba16Float);
                ASSERT_TRUE(half.ok()) << half.error().errorDescription().toStdString();
                EXPECT_EQ(halfMismatches(**half, *reference), 0);
            } else {
                EXPECT_EQ(ours.error().code, DPXError::Code::unsupportedDescriptor)
                    << ours.error().errorDescription().toStdString();
                EXPECT_EQ(reference->components, 1) << "only grey is left to FFmpeg";
            }

            // What a user sees: the still decoder, by whichever route.
            const QString path = folder.filePath(QStringLiteral("frame.dpx"));
            {
                QFile out(path);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(out.write(*file), file->size());
            }
            const auto shown = StillImageDecoder::decodeFile(path, stillOptions);
            ASSERT_TRUE(shown.ok()) << shown.error().toStdString();
            if (ours.ok()) {
                // Premultiplied, as every picture of the still decoder.
                const auto premultiplied =
                    DPXDecoder::decode(QByteArrayView(*file), Target::bgra8, DPXDecoder::Alpha::premultiplied);
                ASSERT_TRUE(premultiplied.ok());
                int differingLines = 0;
                for (int y = 0; y < height; ++y)
                    if (std::memcmp((*shown)->row(y), (*premultiplied)->row(y), std::size_t(width) * 4) != 0)
                        ++differingLines;
                EXPECT_EQ(differingLines, 0) << "the still decoder did not show our decoder's picture";
            } else {
                EXPECT_LT(worstScaledDistance(**shown, *reference), 1.0);
            }
        }
    }
}

// Every route out of the still decoder shows premultiplied alpha: a DPX file
// with alpha shows FFmpeg's code values multiplied by its alpha, whichever
// reader took it, in both output formats. The files our decoder read came
// out with their colour as stored, up to 211 levels too bright at low alpha.
TEST(DPXDecoderAgainstFfmpeg, StillDecoderPremultipliesFfmpegWrittenAlphaOnEveryRoute)
{
    struct Case {
        AVPixelFormat format;
        int width;
        int height;
    };
    const Case cases[] = {
        {AV_PIX_FMT_RGBA, 7, 5},         {AV_PIX_FMT_RGBA, 33, 17},        {AV_PIX_FMT_RGBA64BE, 7, 5},
        {AV_PIX_FMT_RGBA64BE, 33, 17},   {AV_PIX_FMT_RGBA64BE, 1921, 1081}, {AV_PIX_FMT_RGBA64LE, 33, 17},
        {AV_PIX_FMT_ABGR, 7, 5},
    };
    const tv::test::TempFolder folder;
    std::uint32_t seed = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(c.format) << " " << c.width << " x " << c.height);
        const auto written = tv::test::writeDPXWithFFmpeg(c.format, c.width, c.height, 0, ++seed);
        ASSERT_TRUE(written) << "FFmpeg's encoder refused";
        // As written, and with an industry header length that also points
        // at 2048, which leaves the offset to FFmpeg's reader.
        QByteArray ambiguous = *written;
        const bool bigEndian = ambiguous.startsWith("SDPX");
        const std::array<char, 4> industry384 = bigEndian ? std::array<char, 4>{0, 0, 1, char(0x80)}
                                                          : std::array<char, 4>{char(0x80), 1, 0, 0};
        std::memcpy(ambiguous.data() + 28, industry384.data(), industry384.size());
        for (const QByteArray* file : std::array<const QByteArray*, 2>{&*written, &ambiguous}) {
            const bool ours = DPXDecoder::decode(QByteArrayView(*file), DPXDecoder::TargetPixelFormat::autoFormat).ok();
            SCOPED_TRACE(ours ? "read by our decoder" : "read by FFmpeg");
            EXPECT_EQ(ours, file == &*written) << "the offset did not decide the reader";
            const auto reference = readDPXWithFFmpeg(*file);
            ASSERT_TRUE(reference);
            ASSERT_EQ(reference->components, 4);
            const QString path = folder.filePath(QStringLiteral("alpha.dpx"));
            {
                QFile out(path);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(out.write(*file), file->size());
            }
            for (const auto format :
                 {tv::model::SequencePixelFormat::bgra8, tv::model::SequencePixelFormat::rgba16Float}) {
                SCOPED_TRACE(tv::model::toString(format).toStdString());
                StillImageDecoder::Options options;
                options.pixelFormat = format;
                const auto shown = StillImageDecoder::decodeFile(path, options);
                ASSERT_TRUE(shown.ok()) << shown.error().toStdString();
                const bool eightBit = format == tv::model::SequencePixelFormat::bgra8;
                double worst = 0;
                for (int y = 0; y < c.height; ++y) {
                    for (int x = 0; x < c.width; ++x) {
                        const double alpha = reference->at(3, x, y) / (std::ldexp(1.0, reference->depth[3]) - 1);
                        std::array<double, 4> pixel{};
                        if (eightBit) {
                            const std::uint8_t* p = (*shown)->row(y) + 4 * x;
                            pixel = {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0};
                        } else {
                            const std::array<float, 4> half = halfAt(**shown, x, y);
                            pixel = {half[0], half[1], half[2], half[3]};
                        }
                        for (int ch = 0; ch < 4; ++ch) {
                            const double stored =
                                reference->at(ch, x, y) / (std::ldexp(1.0, reference->depth[std::size_t(ch)]) - 1);
                            const double expected = ch == 3 ? alpha : stored * alpha;
                            worst = std::max(worst, std::abs(pixel[std::size_t(ch)] - expected));
                        }
                    }
                }
                // 8 bits: our decoder's dither of 16-bit samples, (v + 4 B) div
                // 256, lies up to two steps from v x 255 / 65535; half floats:
                // their precision near 1.
                EXPECT_LT(worst * 255.0, eightBit ? 2.0 : 0.25) << "levels off on the 0-255 scale";
            }
        }
    }
}
