#include "DPXTestFile.h"
#include "FFmpegDPXReference.h"
#include "PixelProbe.h"
#include "media/DPXDecoder.h"
#include "media/OrderedDither.h"
#include "media/StillImageDecoder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

using tv::media::DPXDecoder;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::media::StillImageDecoder;
using tv::model::SequenceAlphaMode;
using tv::model::SequencePixelFormat;
using tv::test::fixturePath;
using tv::test::probePixel;
using tv::test::ProbedPixel;

namespace {

// The stripes fixtures: red, grey 0x80 and blue, probed at their centres.
constexpr int kStripesWidth = 64;
constexpr int kStripesHeight = 36;
constexpr int kRedX = 8;
constexpr int kGreyX = 32;
constexpr int kBlueX = 56;
constexpr int kProbeY = 18;

bool heifFixtureExists()
{
    return QFileInfo::exists(fixturePath(QStringLiteral("stills/stripes.heic")));
}

void expectPixel(const ProbedPixel& actual, const ProbedPixel& expected, double tolerance)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

std::shared_ptr<PixelBuffer> decodeStillImageOk(const QString& path, const StillImageDecoder::Options& options = {})
{
    auto decoded = StillImageDecoder::decodeFile(path, options);
    EXPECT_TRUE(decoded.ok()) << path.toStdString() << ": " << decoded.error().toStdString();
    return decoded.ok() ? *decoded : nullptr;
}

}  // namespace

TEST(StillImageDecoder, DecodesEveryFormatWithItsSizeAndColours)
{
    struct Case {
        const char* file;
        PixelFormat autoFormat;
        double grey;       // the 0x80 stripe as shown in sRGB
        double tolerance;  // lossy formats differ a little
    };
    // OpenEXR holds linear light: the stored 0.502 is shown as sRGB 188.
    const Case cases[] = {
        {"stripes.png", PixelFormat::bgra8, 128, 0},      {"stripes.jpg", PixelFormat::bgra8, 128, 6},
        {"stripes.tiff", PixelFormat::bgra8, 128, 0},     {"stripes16.tiff", PixelFormat::rgba16f, 127.5, 0.01},
        {"stripes.exr", PixelFormat::rgba16f, 188, 1.0},  {"stripes.webp", PixelFormat::bgra8, 128, 3},
        {"stripes.tga", PixelFormat::bgra8, 128, 0},      {"stripes.bmp", PixelFormat::bgra8, 128, 0},
        {"stripes.heic", PixelFormat::bgra8, 128, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fixturePath(QStringLiteral("stills/") + QString::fromUtf8(c.file));
        if (!QFileInfo::exists(path) && QString::fromUtf8(c.file).endsWith(QStringLiteral(".heic")))
            continue;  // covered (or skipped) by the HEIC test below
        const auto buffer = decodeStillImageOk(path);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->width(), kStripesWidth);
        EXPECT_EQ(buffer->height(), kStripesHeight);
        EXPECT_EQ(buffer->format(), c.autoFormat);
        const double edge = c.tolerance;
        expectPixel(probePixel(*buffer, kRedX, kProbeY), {255, 0, 0, 255}, std::max(edge, 0.01));
        expectPixel(probePixel(*buffer, kGreyX, kProbeY), {c.grey, c.grey, c.grey, 255}, std::max(edge, 0.6));
        expectPixel(probePixel(*buffer, kBlueX, kProbeY), {0, 0, 255, 255}, std::max(edge, 0.01));
    }
}

TEST(StillImageDecoder, DecodesHeicThroughLibheif)
{
    if (!heifFixtureExists())
        GTEST_SKIP() << "no HEIC fixture: heif-enc (package libheif-examples) is not installed";
    const auto buffer = decodeStillImageOk(fixturePath(QStringLiteral("stills/stripes.heic")));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), kStripesWidth);
    EXPECT_EQ(buffer->height(), kStripesHeight);
    expectPixel(probePixel(*buffer, kRedX, kProbeY), {255, 0, 0, 255}, 12);
    expectPixel(probePixel(*buffer, kGreyX, kProbeY), {128, 128, 128, 255}, 12);
    expectPixel(probePixel(*buffer, kBlueX, kProbeY), {0, 0, 255, 255}, 12);
}

TEST(StillImageDecoder, ConvertsIntoTheNamedColourSpace)
{
    struct Case {
        const char* file;
        const char* colorSpace;
        ProbedPixel grey;
        ProbedPixel red;
    };
    // sRGB 0x80 is 0.2158 in linear light and 0.452 in BT.709 coding; sRGB
    // red in ACEScg (AP1, linear) is about (0.613, 0.070, 0.020).
    const Case cases[] = {
        {"stripes.png", "sRGB", {128, 128, 128, 255}, {255, 0, 0, 255}},
        {"stripes.png", "LINEAR", {55, 55, 55, 255}, {255, 0, 0, 255}},
        {"stripes.png", "Rec709", {115, 115, 115, 255}, {255, 0, 0, 255}},
        {"stripes.png", "acescg", {55, 55, 55, 255}, {156, 18, 5, 255}},
        {"stripes.png", "something else", {128, 128, 128, 255}, {255, 0, 0, 255}},
        {"stripes.exr", "linear", {128, 128, 128, 255}, {255, 0, 0, 255}},
        {"stripes.exr", "sRGB", {188, 188, 188, 255}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in " + c.colorSpace);
        StillImageDecoder::Options options;
        options.pixelFormat = SequencePixelFormat::rgba16Float;
        options.colorSpace = QString::fromUtf8(c.colorSpace);
        const auto buffer = decodeStillImageOk(fixturePath(QStringLiteral("stills/") + QString::fromUtf8(c.file)), options);
        ASSERT_TRUE(buffer);
        expectPixel(probePixel(*buffer, kGreyX, kProbeY), c.grey, 3);
        expectPixel(probePixel(*buffer, kRedX, kProbeY), c.red, 3);
    }
}

TEST(StillImageDecoder, PremultipliesOrDropsAlpha)
{
    struct Case {
        SequenceAlphaMode mode;
        ProbedPixel expected;
    };
    // half_red.png is red at alpha 0x80.
    const Case cases[] = {
        {SequenceAlphaMode::premultiplied, {128, 0, 0, 128}},
        {SequenceAlphaMode::straight, {128, 0, 0, 128}},
        {SequenceAlphaMode::ignoreAlpha, {128, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        for (const SequencePixelFormat format : {SequencePixelFormat::bgra8, SequencePixelFormat::rgba16Float}) {
            SCOPED_TRACE(tv::model::toString(c.mode).toStdString() + " " + tv::model::toString(format).toStdString());
            StillImageDecoder::Options options;
            options.alphaMode = c.mode;
            options.pixelFormat = format;
            const auto buffer = decodeStillImageOk(fixturePath(QStringLiteral("stills/half_red.png")), options);
            ASSERT_TRUE(buffer);
            expectPixel(probePixel(*buffer, 10, 10), c.expected, 1.0);
        }
    }
}

TEST(StillImageDecoder, RequestedPixelFormatOverridesTheSourceDepth)
{
    struct Case {
        const char* file;
        SequencePixelFormat requested;
        PixelFormat expected;
    };
    const Case cases[] = {
        {"stripes.png", SequencePixelFormat::rgba16Float, PixelFormat::rgba16f},
        {"stripes.exr", SequencePixelFormat::bgra8, PixelFormat::bgra8},
        {"stripes16.tiff", SequencePixelFormat::bgra8, PixelFormat::bgra8},
        {"stripes16.tiff", SequencePixelFormat::autoFormat, PixelFormat::rgba16f},
        {"stripes.tiff", SequencePixelFormat::autoFormat, PixelFormat::bgra8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        StillImageDecoder::Options options;
        options.pixelFormat = c.requested;
        const auto buffer = decodeStillImageOk(fixturePath(QStringLiteral("stills/") + QString::fromUtf8(c.file)), options);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->format(), c.expected);
        expectPixel(probePixel(*buffer, kBlueX, kProbeY), {0, 0, 255, 255}, 0.01);
    }
}

// 16-bit grey 0x8000 lies half way between 8-bit 127 and 128: the ordered
// dither shows 128 where the matrix entry is 32 or more, 127 elsewhere.
TEST(StillImageDecoder, ReducesDeepSamplesWithTheOrderedDither)
{
    StillImageDecoder::Options options;
    options.pixelFormat = SequencePixelFormat::bgra8;
    const auto buffer = decodeStillImageOk(fixturePath(QStringLiteral("stills/stripes16.tiff")), options);
    ASSERT_TRUE(buffer);
    int raised = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 24; x < 40; ++x) {
            const int b = tv::media::kOrderedDither8x8[std::size_t(y & 7)][std::size_t(x & 7)];
            const ProbedPixel p = probePixel(*buffer, x, y);
            ASSERT_EQ(p.g, b >= 32 ? 128 : 127) << "at " << x << "," << y;
            raised += p.g == 128 ? 1 : 0;
        }
    }
    EXPECT_EQ(raised, 128);
}

// 8-bit sources widened to 16 bits for conversion came back one code too
// bright in half the pixels when the dither was added to exact codes.
TEST(StillImageDecoder, EightBitSourcesKeepTheirCodesExactly)
{
    StillImageDecoder::Options options;
    options.pixelFormat = SequencePixelFormat::bgra8;
    const auto buffer = decodeStillImageOk(fixturePath(QStringLiteral("stills/stripes.png")), options);
    ASSERT_TRUE(buffer);
    for (int y = 0; y < buffer->height(); ++y) {
        for (int x = 24; x < 40; ++x)
            ASSERT_EQ(probePixel(*buffer, x, y).g, 128) << "at " << x << "," << y;
    }
}

// Every DPX file FFmpeg's encoder writes shows as FFmpeg reads it: the
// R, G, B (, A) ones through our DPX decoder, FFmpeg's code values through
// our dither exactly, the grey ones, which our decoder refuses, through
// FFmpeg's reader within a code of the scaled values. The 1921-pixel
// mandelbrot's padded lines were read from 2048 unpadded (PSNR 12 dB).
TEST(StillImageDecoder, ShowsEveryFfmpegWrittenDpxAsFfmpegReadsIt)
{
    const QDir fixtures(tv::test::fixtureFolder());
    const QStringList names = fixtures.entryList({QStringLiteral("ffmpeg_*.dpx")}, QDir::Files, QDir::Name);
    ASSERT_TRUE(names.contains(QStringLiteral("ffmpeg_mandelbrot1921_rgb8.dpx")));
    StillImageDecoder::Options options;
    options.pixelFormat = SequencePixelFormat::bgra8;
    int throughFFmpeg = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = fixtures.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto oracle = tv::test::readDPXWithFFmpeg(file.readAll());
        ASSERT_TRUE(oracle);
        const auto buffer = decodeStillImageOk(path, options);
        ASSERT_TRUE(buffer);
        ASSERT_EQ(buffer->width(), oracle->width);
        ASSERT_EQ(buffer->height(), oracle->height);
        const bool ours = DPXDecoder::decode(path, DPXDecoder::TargetPixelFormat::bgra8).ok();
        throughFFmpeg += ours ? 0 : 1;
        std::int64_t mismatches = 0;
        double worst = 0;
        for (int y = 0; y < buffer->height(); ++y) {
            for (int x = 0; x < buffer->width(); ++x) {
                const ProbedPixel p = probePixel(*buffer, x, y);
                const double shown[4] = {p.r, p.g, p.b, p.a};
                for (int c = 0; c < 4; ++c) {
                    // Grey is shown as equal R, G and B; absent alpha as opaque.
                    const int source = oracle->components == 1 && c < 3 ? 0 : c;
                    if (source >= oracle->components) {
                        mismatches += shown[c] == 255 ? 0 : 1;
                        continue;
                    }
                    const int depth = oracle->depth[std::size_t(source)];
                    const std::uint32_t code = oracle->at(source, x, y);
                    if (ours) {
                        mismatches += shown[c] == tv::test::ditheredTo8Bits(int(code), depth, x, y) ? 0 : 1;
                    } else {
                        worst = std::max(worst, std::abs(shown[c] - code * 255.0 / (std::ldexp(1.0, depth) - 1)));
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_LT(worst, 1.0);
    }
    EXPECT_GE(throughFFmpeg, 1) << "no fixture exercises the fallback to FFmpeg's reader";
}

TEST(StillImageDecoder, DecodesBytesByExtension)
{
    QFile file(fixturePath(QStringLiteral("stills/stripes.webp")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto decoded = StillImageDecoder::decodeBytes(bytes, u"WEBP", {});
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    // ffmpeg's WebP writer goes through YUV, even for lossless files.
    expectPixel(probePixel(**decoded, kRedX, kProbeY), {255, 0, 0, 255}, 3);
    EXPECT_FALSE(StillImageDecoder::decodeBytes(bytes, u"heic", {}).ok());
    EXPECT_FALSE(StillImageDecoder::decodeBytes(QByteArrayView(), u"png", {}).ok());
}

TEST(StillImageDecoder, CorruptAndTruncatedFilesFailCleanly)
{
    const tv::test::TempFolder folder;
    struct Case {
        const char* name;
        const char* source;  // fixture to cut, or nullptr for `bytes`
        double keep;         // fraction of the source kept
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty.png", nullptr, 0, QByteArray()},
        {"garbage.png", nullptr, 0, QByteArray(4096, '\x5a')},
        {"garbage.exr", nullptr, 0, QByteArray(4096, '\x5a')},
        {"garbage.tiff", nullptr, 0, QByteArray("II*\0\x08\0\0\0\xff\xff", 10)},
        {"garbage.dpx", nullptr, 0, QByteArray("SDPX", 4) + QByteArray(3000, '\0')},
        {"short.png", "stills/stripes.png", 0.5, {}},
        {"short.exr", "stills/stripes.exr", 0.005, {}},
        {"short.webp", "stills/stripes.webp", 0.5, {}},
        {"short.heic", "stills/stripes.heic", 0.3, {}},
        {"unknown.xyz", "stills/stripes.png", 1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content = c.bytes;
        if (c.source != nullptr) {
            QFile source(fixturePath(QString::fromUtf8(c.source)));
            if (!source.open(QIODevice::ReadOnly))
                continue;  // the HEIC fixture is optional
            content = source.readAll();
            content.truncate(qsizetype(double(content.size()) * c.keep));
        }
        const QString path = folder.filePath(QString::fromUtf8(c.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        const auto decoded = StillImageDecoder::decodeFile(path, {});
        EXPECT_FALSE(decoded.ok());
        EXPECT_FALSE(decoded.error().isEmpty());
    }
    const auto missing = StillImageDecoder::decodeFile(folder.filePath(QStringLiteral("absent.png")), {});
    EXPECT_FALSE(missing.ok());
}

TEST(StillImageDecoder, DamagedPartsOfAPictureShowNoEarlierPicture)
{
    // Regression: picture memory is reused per thread, and the parts of a
    // damaged JPEG that do not decode showed the previous file's picture
    // (found decoding the same bytes twice and getting different pixels).
    QFile source(fixturePath(QStringLiteral("stills/stripes.jpg")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    // Cut halfway through the scan: the top decodes, the bottom does not.
    const qsizetype scan = whole.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    const QByteArray damaged = whole.left(scan + (whole.size() - scan) / 2);

    // On this thread right after the whole picture, and on a new thread
    // whose picture memory nothing has used.
    ASSERT_TRUE(StillImageDecoder::decodeBytes(whole, u"jpg", {}).ok());
    const auto afterWhole = StillImageDecoder::decodeBytes(damaged, u"jpg", {});
    ASSERT_TRUE(afterWhole.ok()) << afterWhole.error().toStdString();
    tv::model::Result<std::shared_ptr<PixelBuffer>> fresh = tv::model::fail(QString());
    std::thread([&] { fresh = StillImageDecoder::decodeBytes(damaged, u"jpg", {}); }).join();
    ASSERT_TRUE(fresh.ok()) << fresh.error().toStdString();

    const PixelBuffer& a = **afterWhole;
    const PixelBuffer& b = **fresh;
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        ASSERT_EQ(std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * 4), 0) << "row " << y;
    // The rows the damaged file lacks hold zero samples (no red), not the
    // stripes.
    EXPECT_EQ(probePixel(a, kRedX, a.height() - 1).r, 0.0);
}

// A picture wider than the cap is refused before anything is allocated for
// it, although FFmpeg itself would decode a 40000 x 1 PNG happily.
TEST(StillImageDecoder, RefusesSidesAboveTheCap)
{
    const tv::test::TempFolder folder;
    struct Case {
        int width;
        int height;
        bool accepted;
    };
    const Case cases[] = {{40000, 1, false}, {1, 32769, false}, {32768, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QString path = folder.filePath(QStringLiteral("wide.png"));
        ASSERT_TRUE(image.save(path, "PNG"));
        const auto decoded = StillImageDecoder::decodeFile(path, {});
        EXPECT_EQ(decoded.ok(), c.accepted) << (decoded.ok() ? "" : decoded.error().toStdString());
    }
    EXPECT_TRUE(StillImageDecoder::sizeIsAcceptable(16384, 16384));
    EXPECT_TRUE(StillImageDecoder::sizeIsAcceptable(32768, 8192));
    EXPECT_FALSE(StillImageDecoder::sizeIsAcceptable(16385, 16384));
    EXPECT_FALSE(StillImageDecoder::sizeIsAcceptable(32768, 32768));
    EXPECT_FALSE(StillImageDecoder::sizeIsAcceptable(0, 10));
    EXPECT_FALSE(StillImageDecoder::sizeIsAcceptable(10, -1));
    EXPECT_FALSE(StillImageDecoder::sizeIsAcceptable(std::int64_t{1} << 40, 1));
}

namespace {

void appendLittleEndian(QByteArray& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A lossy WebP key frame that states `width` x `height` and whose first
// partition holds `firstPartition` bytes, followed by `payload` bytes of
// filler in all.
QByteArray lossyWebp(int width, int height, std::uint32_t firstPartition, int payload)
{
    QByteArray frame;
    appendLittleEndian(frame, (1u << 4) | (firstPartition << 5), 3);  // key frame, shown
    frame.append("\x9d\x01\x2a", 3);
    appendLittleEndian(frame, static_cast<std::uint32_t>(width), 2);
    appendLittleEndian(frame, static_cast<std::uint32_t>(height), 2);
    for (int i = 0; i < payload; ++i)
        frame.append(static_cast<char>((i * 37 + 11) & 0xFF));
    if (frame.size() % 2 != 0)
        frame.append('\0');
    QByteArray chunk("VP8 ");
    appendLittleEndian(chunk, static_cast<std::uint32_t>(frame.size()), 4);
    chunk += frame;
    QByteArray file("RIFF");
    appendLittleEndian(file, static_cast<std::uint32_t>(4 + chunk.size()), 4);
    return file + "WEBP" + chunk;
}

QString writeFile(const tv::test::TempFolder& folder, const char* name, const QByteArray& bytes)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}

}  // namespace

// Regression: 94 bytes stating a 16376 x 9979 lossy WebP decoded without an
// error (FFmpeg conceals the missing data) into 160 megapixels of made-up
// picture, seconds of work and 2 GB of memory for nothing.
TEST(StillImageDecoder, RefusesALossyWebpTooShortForItsSize)
{
    const tv::test::TempFolder folder;
    const QByteArray cut = lossyWebp(16376, 9979, 20, 64);
    ASSERT_LT(cut.size(), 100);
    const QString path = writeFile(folder, "cut.webp", cut);
    const auto decoded = StillImageDecoder::decodeFile(path, {});
    ASSERT_FALSE(decoded.ok());
    EXPECT_TRUE(decoded.error().contains(QStringLiteral("cut short"))) << decoded.error().toStdString();
    const auto fromMemory = StillImageDecoder::decodeBytes(cut, u"webp", {});
    ASSERT_FALSE(fromMemory.ok());
    EXPECT_EQ(fromMemory.error(), decoded.error());

    // The flattest picture the encoder makes (a few bits per block) passes.
    const auto flat = decodeStillImageOk(fixturePath(QStringLiteral("stills/flat_lossy.webp")));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->width(), 2048);
    EXPECT_EQ(flat->height(), 1152);
}

// A picture within the side cap but larger in all than the largest canvas
// is refused before its picture memory is taken, saying why: a PNG header
// stating 20000 x 20000 with one byte of image data (FFmpeg's own limit
// refuses it as "invalid data"), and a DPX header with none.
TEST(StillImageDecoder, RefusesMorePixelsThanTheLargestCanvasSaysWhy)
{
    const tv::test::TempFolder folder;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const QByteArray& data) {
        QByteArray length;
        for (int i = 3; i >= 0; --i)
            length.append(static_cast<char>((data.size() >> (8 * i)) & 0xFF));
        const QByteArray body = type + data;
        std::uint32_t crc = 0xFFFFFFFFu;  // PNG's CRC-32 over type and data
        for (const char byte : body) {
            crc ^= static_cast<std::uint8_t>(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        QByteArray check;
        for (int i = 3; i >= 0; --i)
            check.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
        png += length + body + check;
    };
    QByteArray header;
    for (const std::uint32_t side : {20000u, 20000u}) {
        for (int i = 3; i >= 0; --i)
            header.append(static_cast<char>((side >> (8 * i)) & 0xFF));
    }
    header.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk("IHDR", header);
    chunk("IDAT", QByteArray("\x78", 1));
    chunk("IEND", {});
    tv::test::DPXTestImage dpx;
    dpx.width = 20000;
    dpx.height = 20000;

    const QString refusal = StillImageDecoder::sizeRefusal(20000, 20000);
    EXPECT_TRUE(refusal.contains(QStringLiteral("20000 x 20000"))) << refusal.toStdString();
    for (const QString& path : {writeFile(folder, "huge.png", png), writeFile(folder, "huge.dpx", tv::test::makeDPX(dpx))}) {
        SCOPED_TRACE(path.toStdString());
        const auto decoded = StillImageDecoder::decodeFile(path, {});
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error(), refusal);
    }
    const auto fromMemory = StillImageDecoder::decodeBytes(png, u"png", {});
    ASSERT_FALSE(fromMemory.ok());
    EXPECT_EQ(fromMemory.error(), refusal);
}
