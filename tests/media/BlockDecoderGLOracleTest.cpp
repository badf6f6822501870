// Cross-checks the block-texture decoders against an independent decoder:
// Mesa's. Fixed-seed random blocks are uploaded as compressed GL textures,
// read back as RGBA bytes with glGetTexImage, and compared texel by texel
// with what HAPBlockDecoder writes for the same bytes.
//
// Formats:
//   - DXT1 goes up as GL_COMPRESSED_RGB_S3TC_DXT1_EXT: our decoder writes
//     every DXT1 texel opaque, the fourth entry of a three-colour block
//     included (opaque black). The RGB variant decodes that entry to opaque
//     black as well; the RGBA variant would make it transparent.
//   - DXT5 as GL_COMPRESSED_RGBA_S3TC_DXT5_EXT.
//   - BC4 as GL_COMPRESSED_RED_RGTC1, which reads back as (v, 0, 0, 255);
//     our decoder writes v to all four bytes, so v is compared.
//   - BC7 as GL_COMPRESSED_RGBA_BPTC_UNORM (linear, not sRGB), every mode.
//
// Allowed differences, per palette entry (see allowedDifference): stored
// alpha / BC4 values, the three-colour black and DXT1's opaque alpha must
// match exactly; the 5:6:5 colour endpoints within one level (widening
// rounds here, repeats bits in Mesa); interpolated entries within two. The
// interpolated entries are not pinned to the level: our decoder rounds them
// to nearest from the 8-bit endpoints, Mesa's llvmpipe returns values up to
// 1.7 levels away from that (seen: DXT1 endpoints green 45 and 101, entry 2
// exactly 63.67, ours 64, Mesa 62, also when read back as float; BC4
// endpoints 30 and 227 in 6-value mode, entry 5 exactly 187.6, ours 188,
// Mesa 186). A wrong index, endpoint or mode is off by far more.
// BC7's interpolation is defined exactly, so BC7 must match exactly.
//
// Needs a display with desktop OpenGL (scripts/test-env.sh: Xvfb and
// llvmpipe); skipped otherwise.

#include "media/HAPBlockDecoder.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QString>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TV_GL_ORACLE_UNDER_ASAN 1
#else
#define TV_GL_ORACLE_UNDER_ASAN 0
#endif

namespace tv::media {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Format = HAPBlockDecoder::Format;

// The GL side: an offscreen surface and a current desktop context.
class GLOracle {
public:
    GLOracle()
    {
#if TV_GL_ORACLE_UNDER_ASAN
        // The GL driver keeps a few allocations for the life of the process;
        // they are Mesa's, not ours, and its frames cannot be symbolized.
        __lsan_disable();
        leakCheckPaused_ = true;
#endif
        if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
            skipReason_ = "the Qt platform is 'offscreen' (no display); run under scripts/test-env.sh";
            return;
        }
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(QSurfaceFormat::defaultFormat());
        surface_->create();
        if (!surface_->isValid()) {
            skipReason_ = "no offscreen OpenGL surface could be created";
            return;
        }
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(QSurfaceFormat::defaultFormat());
        if (!context_->create()) {
            skipReason_ = "no OpenGL context could be created";
            return;
        }
        if (context_->isOpenGLES()) {
            skipReason_ = "the OpenGL context is OpenGL ES; glGetTexImage needs desktop OpenGL";
            return;
        }
        if (!context_->makeCurrent(surface_.get())) {
            skipReason_ = "the OpenGL context could not be made current";
            return;
        }
        current_ = true;
        functions_ = context_->functions();
        getTexImage_ = reinterpret_cast<GetTexImage>(context_->getProcAddress("glGetTexImage"));
        if (getTexImage_ == nullptr) {
            skipReason_ = "glGetTexImage could not be resolved";
            return;
        }
        const QSurfaceFormat format = context_->format();
        std::ostringstream description;
        description << "OpenGL " << format.majorVersion() << '.' << format.minorVersion()
                    << (format.profile() == QSurfaceFormat::CoreProfile ? " core" : " compatibility") << ", "
                    << reinterpret_cast<const char*>(functions_->glGetString(GL_RENDERER));
        description_ = description.str();
    }

    ~GLOracle()
    {
#if TV_GL_ORACLE_UNDER_ASAN
        if (leakCheckPaused_)
            __lsan_enable();
#endif
        if (current_)
            context_->doneCurrent();
    }

    GLOracle(const GLOracle&) = delete;
    GLOracle& operator=(const GLOracle&) = delete;

    // Empty when usable.
    [[nodiscard]] const std::string& skipReason() const { return skipReason_; }
    [[nodiscard]] const std::string& description() const { return description_; }

    [[nodiscard]] bool hasExtension(const char* name) const { return context_->hasExtension(QByteArray(name)); }

    // Mesa's RGBA bytes for `blocks` as a width x height texture of
    // `internalFormat`; empty with `error` set when GL reports an error.
    Bytes decode(GLenum internalFormat, int width, int height, const Bytes& blocks, std::string& error)
    {
        QOpenGLFunctions& gl = *functions_;
        while (gl.glGetError() != GL_NO_ERROR) {
        }
        GLuint texture = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0,
                                  static_cast<GLsizei>(blocks.size()), blocks.data());
        Bytes rgba;
        if (const GLenum e = gl.glGetError(); e != GL_NO_ERROR) {
            error = "glCompressedTexImage2D failed with GL error 0x" + hex(e);
        } else {
            // Guard bytes after the image show an overlong write.
            rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 + 64, 0xA5);
            gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            getTexImage_(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            if (const GLenum e2 = gl.glGetError(); e2 != GL_NO_ERROR) {
                error = "glGetTexImage failed with GL error 0x" + hex(e2);
                rgba.clear();
            } else if (std::any_of(rgba.end() - 64, rgba.end(), [](std::uint8_t b) { return b != 0xA5; })) {
                error = "glGetTexImage wrote past the image";
                rgba.clear();
            } else {
                rgba.resize(rgba.size() - 64);
            }
        }
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glDeleteTextures(1, &texture);
        return rgba;
    }

private:
#if TV_GL_ORACLE_UNDER_ASAN
    bool leakCheckPaused_ = false;
#endif
    using GetTexImage = void(QOPENGLF_APIENTRYP)(GLenum, GLint, GLenum, GLenum, void*);

    static std::string hex(unsigned value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%04X", value);
        return text;
    }

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    QOpenGLFunctions* functions_ = nullptr;
    GetTexImage getTexImage_ = nullptr;
    bool current_ = false;
    std::string skipReason_;
    std::string description_;
};

// Skips the calling test unless the oracle is usable and has `extension`.
#define TV_REQUIRE_GL(oracle, extension)                                                                         \
    do {                                                                                                        \
        if (!(oracle).skipReason().empty())                                                                     \
            GTEST_SKIP() << "OpenGL oracle unavailable: " << (oracle).skipReason();                             \
        if (!(oracle).hasExtension(extension))                                                                  \
            GTEST_SKIP() << "OpenGL oracle unavailable: " << (oracle).description() << " lacks " << (extension); \
    } while (false)

struct FormatCase {
    const char* name;
    Format format;
    GLenum glFormat;
    const char* extension;
    int tolerance;
};

const FormatCase kDXT1{"DXT1", Format::dxt1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, "GL_EXT_texture_compression_s3tc", 2};
const FormatCase kDXT5{"DXT5", Format::dxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, "GL_EXT_texture_compression_s3tc", 2};
const FormatCase kBC4{"BC4", Format::bc4, GL_COMPRESSED_RED_RGTC1, "GL_ARB_texture_compression_rgtc", 2};
const FormatCase kBC7{"BC7", Format::bc7, GL_COMPRESSED_RGBA_BPTC_UNORM, "GL_ARB_texture_compression_bptc", 0};

// Random bytes from a fixed seed; the raw engine output is portable.
class ByteSource {
public:
    explicit ByteSource(std::uint32_t seed) : engine_(seed) {}
    std::uint8_t next() { return static_cast<std::uint8_t>(engine_() >> 24); }
    void fill(std::uint8_t* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = next();
    }

private:
    std::mt19937 engine_;
};

// `count` random blocks of `format`, shaped so that every decoding branch
// occurs: both endpoint orders and equal endpoints for the DXT colour and
// the 8-value palettes, every BC7 mode in turn.
Bytes randomBlocks(Format format, std::size_t count, std::uint32_t seed)
{
    const std::size_t size = HAPBlockDecoder::bytesPerBlock(format);
    Bytes blocks(count * size);
    ByteSource random(seed);
    random.fill(blocks.data(), blocks.size());
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t* block = blocks.data() + k * size;
        switch (format) {
        case Format::dxt1:
            if (k % 6 == 5) {  // c0 == c1
                block[2] = block[0];
                block[3] = block[1];
            }
            break;
        case Format::dxt5:
            if (k % 6 == 5)  // a0 == a1
                block[1] = block[0];
            if (k % 7 == 6) {  // c0 == c1
                block[10] = block[8];
                block[11] = block[9];
            }
            break;
        case Format::bc4:
            if (k % 6 == 5)
                block[1] = block[0];
            break;
        case Format::bc7: {
            const unsigned mode = static_cast<unsigned>(k % 8);
            block[0] = static_cast<std::uint8_t>(((static_cast<unsigned>(block[0]) << (mode + 1)) | (1u << mode)) & 0xFF);
            break;
        }
        case Format::scaledYCoCg:
            break;
        }
    }
    return blocks;
}

// Our decoder's RGBA bytes for `blocks` (BGRA turned around); for BC4 the
// grey value in all four.
Bytes ourDecode(Format format, int width, int height, const Bytes& blocks)
{
    std::vector<std::uint32_t> bgra(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x5A5A5A5Au);
    const HAPBlockDecoder::Destination destination{reinterpret_cast<std::uint8_t*>(bgra.data()), width, height,
                                                   static_cast<std::size_t>(width) * 4};
    HAPBlockDecoder::decodeBlockRows(format, blocks.data(), blocks.size(), nullptr, destination, 0,
                                     HAPBlockDecoder::blocksDown(height));
    Bytes rgba(bgra.size() * 4);
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        const std::uint32_t w = bgra[i];
        rgba[4 * i + 0] = static_cast<std::uint8_t>(w >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(w >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(w);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(w >> 24);
    }
    return rgba;
}

std::string blockBytes(const Bytes& blocks, std::size_t index, std::size_t size)
{
    std::string text;
    char byte[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02X", blocks[index * size + i]);
        text += byte;
        if (i + 1 < size)
            text += ' ';
    }
    return text;
}

std::string rgbaText(const std::uint8_t* p, int channels)
{
    std::ostringstream text;
    text << '(';
    for (int c = 0; c < channels; ++c)
        text << (c ? ", " : "") << static_cast<int>(p[c]);
    text << ')';
    return text.str();
}

// Whether 8-value palette entry `index` (alpha of DXT5, BC4) is one of the
// stored endpoints or constants rather than an interpolated value.
bool storedAlphaEntry(const std::uint8_t* block, unsigned index)
{
    return index <= 1 || (block[0] <= block[1] && index >= 6);
}

// The difference allowed per RGBA channel at texel n of `block`: the
// format's tolerance for interpolated palette entries, kEndpointTolerance
// for the stored colour endpoints, none for stored alpha values, the
// three-colour black and DXT1's opaque alpha. Endpoints: our decoder widens
// 5 and 6 bits to 8 by rounding v * 255 / 31 (or 63) to nearest, Mesa by
// repeating the top bits, one level apart at times (red 3: 24.68 exactly,
// ours 25, Mesa 24).
constexpr int kEndpointTolerance = 1;

std::array<int, 4> allowedDifference(const FormatCase& c, const std::uint8_t* block, int n)
{
    const auto colourTolerance = [&](const std::uint8_t* colour, bool fourColourAlways) {
        const unsigned c0 = static_cast<unsigned>(colour[0] | (colour[1] << 8));
        const unsigned c1 = static_cast<unsigned>(colour[2] | (colour[3] << 8));
        const unsigned index = (colour[4 + n / 4] >> (2 * (n % 4))) & 3u;
        if (index <= 1)
            return kEndpointTolerance;
        if (!fourColourAlways && c0 <= c1 && index == 3)
            return 0;
        return c.tolerance;
    };
    const auto alphaIndex = [&](const std::uint8_t* alpha) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= static_cast<std::uint64_t>(alpha[2 + i]) << (8 * i);
        return static_cast<unsigned>((bits >> (3 * n)) & 7u);
    };
    switch (c.format) {
    case Format::dxt1: {
        const int t = colourTolerance(block, false);
        return {t, t, t, 0};
    }
    case Format::dxt5: {
        const int t = colourTolerance(block + 8, true);
        return {t, t, t, storedAlphaEntry(block, alphaIndex(block)) ? 0 : c.tolerance};
    }
    case Format::bc4: {
        const int t = storedAlphaEntry(block, alphaIndex(block)) ? 0 : c.tolerance;
        return {t, t, t, t};
    }
    case Format::bc7:
    case Format::scaledYCoCg:
        break;
    }
    return {c.tolerance, c.tolerance, c.tolerance, c.tolerance};
}

struct Comparison {
    int maxDifference = 0;
    std::size_t texelsOver = 0;
    std::vector<std::string> reports;  // the first few texels over tolerance
};

// Compares the two decodings texel by texel. BC4: our four equal bytes
// against Mesa's red; Mesa's green, blue and alpha are GL's fill values.
Comparison compare(const FormatCase& c, int width, int height, const Bytes& blocks, const Bytes& ours,
                   const Bytes& mesa)
{
    Comparison result;
    const std::size_t size = HAPBlockDecoder::bytesPerBlock(c.format);
    const int across = HAPBlockDecoder::blocksAcross(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
            const std::uint8_t* o = ours.data() + at;
            const std::uint8_t* m = mesa.data() + at;
            const std::size_t block = static_cast<std::size_t>(y / 4) * static_cast<std::size_t>(across) + x / 4;
            const std::array<int, 4> allowed = allowedDifference(c, blocks.data() + block * size, (y % 4) * 4 + x % 4);
            int difference = 0;
            bool wrong = false;
            if (c.format == Format::bc4) {
                wrong = o[1] != o[0] || o[2] != o[0] || o[3] != o[0];  // our grey-with-equal-alpha mapping
                difference = std::abs(o[0] - m[0]);
                wrong = wrong || difference > allowed[0];
            } else {
                for (int ch = 0; ch < 4; ++ch) {
                    difference = std::max(difference, std::abs(o[ch] - m[ch]));
                    wrong = wrong || std::abs(o[ch] - m[ch]) > allowed[ch];
                }
            }
            result.maxDifference = std::max(result.maxDifference, difference);
            if (wrong) {
                ++result.texelsOver;
                if (result.reports.size() < 8) {
                    std::ostringstream report;
                    report << c.name << " " << width << "x" << height << " block " << block << " ["
                           << blockBytes(blocks, block, size) << "] texel (" << x % 4 << ", " << y % 4
                           << ") of the block, image (" << x << ", " << y << "): ours RGBA " << rgbaText(o, 4)
                           << ", Mesa RGBA " << rgbaText(m, 4) << ", allowed RGBA "
                           << "(" << allowed[0] << ", " << allowed[1] << ", " << allowed[2] << ", " << allowed[3]
                           << ")";
                    result.reports.push_back(report.str());
                }
            }
        }
    }
    return result;
}

void runOracle(const FormatCase& c, std::uint32_t seed)
{
    GLOracle oracle;
    TV_REQUIRE_GL(oracle, c.extension);

    // A whole-block image with many blocks, and one cut inside its last
    // block column and row.
    const std::array<std::array<int, 2>, 2> sizes{{{128, 128}, {13, 7}}};
    int maxDifference = 0;
    std::size_t blockCount = 0;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int width = sizes[s][0];
        const int height = sizes[s][1];
        const std::size_t count = static_cast<std::size_t>(HAPBlockDecoder::blocksAcross(width))
                                  * static_cast<std::size_t>(HAPBlockDecoder::blocksDown(height));
        const Bytes blocks = randomBlocks(c.format, count, seed + static_cast<std::uint32_t>(s));
        std::string error;
        const Bytes mesa = oracle.decode(c.glFormat, width, height, blocks, error);
        ASSERT_TRUE(error.empty()) << c.name << " " << width << "x" << height << ": " << error;
        ASSERT_EQ(mesa.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        const Bytes ours = ourDecode(c.format, width, height, blocks);
        const Comparison comparison = compare(c, width, height, blocks, ours, mesa);
        maxDifference = std::max(maxDifference, comparison.maxDifference);
        blockCount += count;
        std::string reports;
        for (const std::string& report : comparison.reports)
            reports += "\n  " + report;
        EXPECT_EQ(comparison.texelsOver, 0u)
            << comparison.texelsOver << " texels differ from Mesa by more than allowed"
            << " (maximum difference " << comparison.maxDifference << "); the first:" << reports;
    }
    ::testing::Test::RecordProperty(std::string("maxDifference") + c.name, maxDifference);
    std::printf("[  ORACLE  ] %s: %zu blocks against %s, maximum difference %d (allowed %d)\n", c.name, blockCount,
                oracle.description().c_str(), maxDifference, c.tolerance);
    std::fflush(stdout);
}

TEST(BlockDecoderGLOracle, DXT1MatchesMesa)
{
    runOracle(kDXT1, 0x0D7C1u);
}

TEST(BlockDecoderGLOracle, DXT5MatchesMesa)
{
    runOracle(kDXT5, 0x0D7C5u);
}

TEST(BlockDecoderGLOracle, BC4MatchesMesa)
{
    runOracle(kBC4, 0x0BC4u);
}

TEST(BlockDecoderGLOracle, BC7MatchesMesaInEveryMode)
{
    // Each mode on its own, so that a disagreement names its mode.
    GLOracle oracle;
    TV_REQUIRE_GL(oracle, kBC7.extension);
    constexpr int kSide = 64;
    constexpr std::size_t kCount = (kSide / 4) * (kSide / 4);
    int overall = 0;
    for (unsigned mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE("BC7 mode " + std::to_string(mode));
        // randomBlocks cycles the modes; keep only this one's blocks.
        const Bytes mixed = randomBlocks(Format::bc7, kCount * 8, 0x0BC7u + mode);
        Bytes blocks;
        for (std::size_t k = mode; k < kCount * 8; k += 8)
            blocks.insert(blocks.end(), mixed.begin() + static_cast<std::ptrdiff_t>(k * 16),
                          mixed.begin() + static_cast<std::ptrdiff_t>(k * 16 + 16));
        ASSERT_EQ(blocks.size(), kCount * 16);
        for (std::size_t k = 0; k < kCount; ++k)
            ASSERT_EQ(__builtin_ctz(blocks[k * 16]), static_cast<int>(mode));
        std::string error;
        const Bytes mesa = oracle.decode(kBC7.glFormat, kSide, kSide, blocks, error);
        ASSERT_TRUE(error.empty()) << error;
        const Bytes ours = ourDecode(Format::bc7, kSide, kSide, blocks);
        const Comparison comparison = compare(kBC7, kSide, kSide, blocks, ours, mesa);
        overall = std::max(overall, comparison.maxDifference);
        std::string reports;
        for (const std::string& report : comparison.reports)
            reports += "\n  " + report;
        EXPECT_EQ(comparison.texelsOver, 0u)
            << comparison.texelsOver << " texels differ from Mesa; the first:" << reports;
        RecordProperty("maxDifferenceBC7Mode" + std::to_string(mode), comparison.maxDifference);
    }
    std::printf("[  ORACLE  ] BC7 modes 0-7, %zu blocks each: maximum difference %d (allowed %d)\n", kCount, overall,
                kBC7.tolerance);
    std::fflush(stdout);
}

TEST(BlockDecoderGLOracle, BC7MixedModesMatchMesa)
{
    runOracle(kBC7, 0x0BC70u);
}

TEST(BlockDecoderGLOracle, BC7ReservedModeByte)
{
    // A first byte of 0 selects no mode. Our decoder writes transparent
    // black (all four channels 0) for such a block, whatever follows;
    // Mesa must agree exactly.
    GLOracle oracle;
    TV_REQUIRE_GL(oracle, kBC7.extension);
    constexpr int kSide = 16;
    Bytes blocks = randomBlocks(Format::bc7, 16, 0x0BC78u);
    for (std::size_t k = 0; k < 16; ++k)
        blocks[k * 16] = 0;
    std::fill(blocks.begin(), blocks.begin() + 16, std::uint8_t{0});  // and one block all zero
    std::string error;
    const Bytes mesa = oracle.decode(kBC7.glFormat, kSide, kSide, blocks, error);
    ASSERT_TRUE(error.empty()) << error;
    const Bytes ours = ourDecode(Format::bc7, kSide, kSide, blocks);
    EXPECT_TRUE(std::all_of(ours.begin(), ours.end(), [](std::uint8_t v) { return v == 0; }));
    const Comparison comparison = compare(kBC7, kSide, kSide, blocks, ours, mesa);
    std::string reports;
    for (const std::string& report : comparison.reports)
        reports += "\n  " + report;
    EXPECT_EQ(comparison.texelsOver, 0u) << comparison.texelsOver << " texels differ from Mesa; the first:" << reports;
    RecordProperty("maxDifferenceBC7Reserved", comparison.maxDifference);
    std::printf("[  ORACLE  ] BC7 reserved mode byte: maximum difference %d (allowed %d)\n", comparison.maxDifference,
                kBC7.tolerance);
    std::fflush(stdout);
}

}  // namespace
}  // namespace tv::media
