#include "media/DPXDecoder.h"

#include "media/OrderedDither.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include <fcntl.h>

namespace tv::media {

namespace {

// Header field offsets (SMPTE 268M), in bytes from the start of the file.
constexpr qsizetype kMagicOffset = 0;
constexpr qsizetype kDataOffsetOffset = 4;
constexpr qsizetype kFileSizeOffset = 16;
constexpr qsizetype kGenericHeaderSizeOffset = 24;
constexpr qsizetype kIndustryHeaderSizeOffset = 28;
constexpr qsizetype kWidthOffset = 772;
constexpr qsizetype kHeightOffset = 776;
constexpr qsizetype kDescriptorOffset = 800;
constexpr qsizetype kBitSizeOffset = 803;
constexpr qsizetype kPackingOffset = 804;
constexpr qsizetype kEncodingOffset = 806;
constexpr qsizetype kElementDataOffsetOffset = 808;

// SMPTE 268M marks an unset 32-bit field with all bits set.
constexpr std::uint32_t kUndefined32 = 0xFFFFFFFFu;
// Lines end on a whole 32-bit word.
constexpr std::uint64_t kLineAlignment = 4;

constexpr std::uint32_t kMagicBigEndian = 0x53445058;     // "SDPX" read big-endian
constexpr std::uint32_t kMagicLittleEndian = 0x58504453;  // "XPDS" read big-endian

constexpr std::int64_t kPackingFilledA = 1;
constexpr std::int64_t kPackingFilledB = 2;

constexpr std::uint16_t kDPXDecoderHalfOne = 0x3C00;
constexpr std::uint8_t kOpaque8 = 255;

std::uint32_t readBigEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

std::uint32_t read32(const char* p, bool littleEndian)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (littleEndian)
        return (std::uint32_t{u[3]} << 24) | (std::uint32_t{u[2]} << 16) | (std::uint32_t{u[1]} << 8) | u[0];
    return readBigEndian32(p);
}

std::uint16_t read16(const char* p, bool littleEndian)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return littleEndian ? static_cast<std::uint16_t>((u[1] << 8) | u[0])
                        : static_cast<std::uint16_t>((u[0] << 8) | u[1]);
}

// Single precision to half precision, rounding to nearest even (after
// F. Giesen's float_to_half_fast3_rtne). Inputs here are finite and >= 0, the
// subnormal branch matters for 16-bit sources (1/65535 is below 2^-14).
std::uint16_t floatToHalf(float value)
{
    constexpr std::uint32_t kFloatInfinity = 255u << 23;
    constexpr std::uint32_t kHalfOverflow = (127u + 16u) << 23;
    constexpr std::uint32_t kSubnormalMagic = ((127u - 15u) + (23u - 10u) + 1u) << 23;
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = bits & 0x80000000u;
    bits ^= sign;
    std::uint32_t half = 0;
    if (bits >= kHalfOverflow) {
        half = bits > kFloatInfinity ? 0x7E00u : 0x7C00u;
    } else if (bits < (113u << 23)) {
        const float shifted = std::bit_cast<float>(bits) + std::bit_cast<float>(kSubnormalMagic);
        half = std::bit_cast<std::uint32_t>(shifted) - kSubnormalMagic;
    } else {
        const std::uint32_t mantissaOdd = (bits >> 13) & 1u;
        bits += ((15u - 127u) << 23) + 0xFFFu;
        bits += mantissaOdd;
        half = bits >> 13;
    }
    return static_cast<std::uint16_t>(half | (sign >> 16));
}

// Code value -> half float for one bit depth: value x (single-precision
// reciprocal of full scale), rounded once to half. Built on first use; the
// 16-bit table is 128 KiB.
template <int kBits>
const std::array<std::uint16_t, (1u << kBits)>& halfTable()
{
    static const auto table = [] {
        std::array<std::uint16_t, (1u << kBits)> t{};
        constexpr float kScale = 1.0f / static_cast<float>((1u << kBits) - 1u);
        for (std::size_t v = 0; v < t.size(); ++v)
            t[v] = floatToHalf(static_cast<float>(v) * kScale);
        return t;
    }();
    return table;
}

// One row of dither offsets for a depth: B(x, y) scaled to the bits dropped.
std::array<std::uint32_t, 8> ditherRow(int y, int divisorShift, int multiplierShift)
{
    std::array<std::uint32_t, 8> row{};
    for (std::size_t x = 0; x < 8; ++x)
        row[x] = (std::uint32_t{kOrderedDither8x8[static_cast<std::size_t>(y & 7)][x]} >> divisorShift) << multiplierShift;
    return row;
}

inline void storeBgra(std::uint8_t* out, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    out[0] = static_cast<std::uint8_t>(b);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(r);
    out[3] = static_cast<std::uint8_t>(a);
}

inline void storeHalf(std::uint8_t* out, std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a)
{
    const std::array<std::uint16_t, 4> pixel{r, g, b, a};
    std::memcpy(out, pixel.data(), sizeof pixel);
}

template <bool kSwap>
inline std::uint32_t load32DPXDecoder(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (kSwap)
        v = __builtin_bswap32(v);
    return v;
}

template <bool kSwap>
inline std::uint32_t load16DPXDecoder(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (kSwap)
        v = __builtin_bswap16(v);
    return v;
}

struct Plane {
    const std::uint8_t* source;  // first byte of pixel data
    std::size_t sourceBytesPerRow;
    std::uint8_t* destination;
    std::size_t bytesPerRow;
    std::int64_t width;
    std::int64_t height;
};

// Where R, G, B and A sit among the components of a pixel: in that order,
// or A, B, G, R for descriptor 52.
template <bool kAbgr>
struct ComponentOrder {
    static constexpr int r = kAbgr ? 3 : 0;
    static constexpr int g = kAbgr ? 2 : 1;
    static constexpr int b = kAbgr ? 1 : 2;
    static constexpr int a = kAbgr ? 0 : 3;
};

// --- 8-bit: R, G, B (, A) bytes -----------------------------------------

// A colour sample of `bits` bits times an alpha sample of the same depth,
// rounded to the nearest code (the unpackers' premultiplied output).
template <int kBits>
inline std::uint32_t premultiplied(std::uint32_t value, std::uint32_t alpha)
{
    constexpr std::uint32_t kMaximum = (1u << kBits) - 1u;
    return static_cast<std::uint32_t>((std::uint64_t{value} * alpha + kMaximum / 2) / kMaximum);
}

template <int kComponents, bool kAbgr, bool kPremultiply>
void unpack8ToBgra(const Plane& p)
{
    using O = ComponentOrder<kAbgr>;
    for (std::int64_t y = 0; y < p.height; ++y) {
        const std::uint8_t* in = p.source + p.sourceBytesPerRow * static_cast<std::size_t>(y);
        std::uint8_t* out = p.destination + p.bytesPerRow * static_cast<std::size_t>(y);
        for (std::int64_t x = 0; x < p.width; ++x, in += kComponents, out += 4) {
            if constexpr (kPremultiply && kComponents == 4) {
                const std::uint32_t a = in[O::a];
                storeBgra(out, premultiplied<8>(in[O::r], a), premultiplied<8>(in[O::g], a),
                          premultiplied<8>(in[O::b], a), a);
            } else {
                storeBgra(out, in[O::r], in[O::g], in[O::b], kComponents == 4 ? in[O::a] : kOpaque8);
            }
        }
    }
}

template <int kComponents, bool kAbgr, bool kPremultiply>
void unpack8ToHalf(const Plane& p)
{
    using O = ComponentOrder<kAbgr>;
    const auto& table = halfTable<8>();
    const auto& wide = halfTable<16>();
    for (std::int64_t y = 0; y < p.height; ++y) {
        const std::uint8_t* in = p.source + p.sourceBytesPerRow * static_cast<std::size_t>(y);
        std::uint8_t* out = p.destination + p.bytesPerRow * static_cast<std::size_t>(y);
        for (std::int64_t x = 0; x < p.width; ++x, in += kComponents, out += 8) {
            if constexpr (kPremultiply && kComponents == 4) {
                // The product of two 8-bit codes is exact in 16 bits.
                const std::uint32_t a = in[O::a];
                storeHalf(out, wide[premultiplied<8>(in[O::r] * 257u, a)], wide[premultiplied<8>(in[O::g] * 257u, a)],
                          wide[premultiplied<8>(in[O::b] * 257u, a)], table[a]);
            } else {
                storeHalf(out, table[in[O::r]], table[in[O::g]], table[in[O::b]],
                          kComponents == 4 ? table[in[O::a]] : kDPXDecoderHalfOne);
            }
        }
    }
}

// --- 10-bit: one 32-bit word per pixel ----------------------------------

// Method B (packing 2) keeps the samples in bits 29-0; everything else is
// read as method A, samples in bits 31-2.
template <bool kSwap, bool kMethodB>
inline void split10(const std::uint8_t* in, std::uint32_t& r, std::uint32_t& g, std::uint32_t& b)
{
    const std::uint32_t word = load32DPXDecoder<kSwap>(in);
    constexpr int kShift = kMethodB ? 0 : 2;
    r = (word >> (20 + kShift)) & 0x3FFu;
    g = (word >> (10 + kShift)) & 0x3FFu;
    b = (word >> kShift) & 0x3FFu;
}

template <bool kSwap, bool kMethodB>
void unpack10ToBgra(const Plane& p)
{
    for (std::int64_t y = 0; y < p.height; ++y) {
        // (v + B div 16) div 4
        const auto dither = ditherRow(static_cast<int>(y), 4, 0);
        const std::uint8_t* in = p.source + p.sourceBytesPerRow * static_cast<std::size_t>(y);
        std::uint8_t* out = p.destination + p.bytesPerRow * static_cast<std::size_t>(y);
        for (std::int64_t x = 0; x < p.width; ++x, in += 4, out += 4) {
            std::uint32_t r, g, b;
            split10<kSwap, kMethodB>(in, r, g, b);
            const std::uint32_t d = dither[static_cast<std::size_t>(x & 7)];
            storeBgra(out, std::min((r + d) >> 2, 255u), std::min((g + d) >> 2, 255u),
                      std::min((b + d) >> 2, 255u), kOpaque8);
        }
    }
}

template <bool kSwap, bool kMethodB>
void unpack10ToHalf(const Plane& p)
{
    const auto& table = halfTable<10>();
    for (std::int64_t y = 0; y < p.height; ++y) {
        const std::uint8_t* in = p.source + p.sourceBytesPerRow * static_cast<std::size_t>(y);
        std::uint8_t* out = p.destination + p.bytesPerRow * static_cast<std::size_t>(y);
        for (std::int64_t x = 0; x < p.width; ++x, in += 4, out += 8) {
            std::uint32_t r, g, b;
            split10<kSwap, kMethodB>(in, r, g, b);
            storeHalf(out, table[r], table[g], table[b], kDPXDecoderHalfOne);
        }
    }
}

// --- 12-bit: three 16-bit words per pixel -------------------------------

// Method A (packing 1) keeps the sample in bits 15-4 of its word; everything
// else, packing 0 included, is read as method B, bits 11-0.
template <bool kSwap, bool kMethodA>
inline std::uint32_t sample12(const std::uint8_t* in)
{
    const std::uint32_t word = load16DPXDecoder<kSwap>(in);
    return kMethodA ? word >> 4 : word & 0xFFFu;
}

template <bool kSwap, bool kMethodA>
void unpack12ToBgra(const Plane& p)
{
    for (std::int64_t y = 0; y < p.height; ++y) {
        // (v + B div 4) div 16
        const auto dither = ditherRow(static_cast<int>(y), 2, 0);
        const std::uint8_t* in = p.source + p.sourceBytesPerRow * static_cast<std::size_t>(y);
        std::uint8_t* out = p.destination + p.bytesPerRow * static_cast<std::size_t>(y);
        for (std::int64_t x = 0; x < p.width; ++x, in += 6, out += 4) {
            const std::uint32_t d = dither[static_cast<std::size_t>(x & 7)];
            storeBgra(out, std::min((sample12<kSwap, kMethodA>(in) + d) >> 4, 255u),
                      std::min((sample12<kSwap, kMethodA>(in + 2) + d) >> 4, 255u),
                      std::min((sample12<kSwap, kMethodA>(in + 4) + d) >> 4, 255u), kOpaque8);
        }
    }
}

template <bool kSwap, bool kMethodA>
void unpack12ToHalf(const Plane& p)
{
    const auto& table = halfTable<12>();
    for (std::int64_t y = 0; y < p.height; ++y) {
        const std::uint8_t* in = p.source + p.sourceBytesPerRow * static_cast<std::size_t>(y);
        std::uint8_t* out = p.destination + p.bytesPerRow * static_cast<std::size_t>(y);
        for (std::int64_t x = 0; x < p.width; ++x, in += 6, out += 8)
            storeHalf(out, table[sample12<kSwap, kMethodA>(in)], table[sample12<kSwap, kMethodA>(in + 2)],
                      table[sample12<kSwap, kMethodA>(in + 4)], kDPXDecoderHalfOne);
    }
}

// --- 16-bit: C 16-bit words per pixel -----------------------------------

template <bool kSwap, int kComponents, bool kAbgr, bool kPremultiply>
void unpack16ToBgra(const Plane& p)
{
    using O = ComponentOrder<kAbgr>;
    for (std::int64_t y = 0; y < p.height; ++y) {
        // (v + 4 B) div 256
        const auto dither = ditherRow(static_cast<int>(y), 0, 2);
        const std::uint8_t* in = p.source + p.sourceBytesPerRow * static_cast<std::size_t>(y);
        std::uint8_t* out = p.destination + p.bytesPerRow * static_cast<std::size_t>(y);
        for (std::int64_t x = 0; x < p.width; ++x, in += kComponents * 2, out += 4) {
            const std::uint32_t d = dither[static_cast<std::size_t>(x & 7)];
            const std::uint32_t a = kComponents == 4 ? load16DPXDecoder<kSwap>(in + 2 * O::a) : 0xFFFFu;
            // Premultiplied before the reduction, at the file's precision.
            const auto colour = [&](int offset) {
                const std::uint32_t v = load16DPXDecoder<kSwap>(in + 2 * offset);
                return kPremultiply ? premultiplied<16>(v, a) : v;
            };
            storeBgra(out, std::min((colour(O::r) + d) >> 8, 255u), std::min((colour(O::g) + d) >> 8, 255u),
                      std::min((colour(O::b) + d) >> 8, 255u), std::min((a + d) >> 8, 255u));
        }
    }
}

template <bool kSwap, int kComponents, bool kAbgr, bool kPremultiply>
void unpack16ToHalf(const Plane& p)
{
    using O = ComponentOrder<kAbgr>;
    const auto& table = halfTable<16>();
    for (std::int64_t y = 0; y < p.height; ++y) {
        const std::uint8_t* in = p.source + p.sourceBytesPerRow * static_cast<std::size_t>(y);
        std::uint8_t* out = p.destination + p.bytesPerRow * static_cast<std::size_t>(y);
        for (std::int64_t x = 0; x < p.width; ++x, in += kComponents * 2, out += 8) {
            const std::uint32_t a = kComponents == 4 ? load16DPXDecoder<kSwap>(in + 2 * O::a) : 0xFFFFu;
            const auto colour = [&](int offset) {
                const std::uint32_t v = load16DPXDecoder<kSwap>(in + 2 * offset);
                return table[kPremultiply ? premultiplied<16>(v, a) : v];
            };
            storeHalf(out, colour(O::r), colour(O::g), colour(O::b), table[a]);
        }
    }
}

using UnpackFunction = void (*)(const Plane&);

template <bool kSwap>
UnpackFunction chooseUnpacker(const DPXHeaderInfo& header, bool toHalf, bool premultiply)
{
    const bool alpha = header.hasAlpha();
    switch (header.bitsPerSample) {
    case 8:
        if (header.isAbgr())
            return toHalf ? (premultiply ? &unpack8ToHalf<4, true, true> : &unpack8ToHalf<4, true, false>)
                          : (premultiply ? &unpack8ToBgra<4, true, true> : &unpack8ToBgra<4, true, false>);
        if (alpha)
            return toHalf ? (premultiply ? &unpack8ToHalf<4, false, true> : &unpack8ToHalf<4, false, false>)
                          : (premultiply ? &unpack8ToBgra<4, false, true> : &unpack8ToBgra<4, false, false>);
        return toHalf ? &unpack8ToHalf<3, false, false> : &unpack8ToBgra<3, false, false>;
    case 10:
        if (header.packing == kPackingFilledB)
            return toHalf ? &unpack10ToHalf<kSwap, true> : &unpack10ToBgra<kSwap, true>;
        return toHalf ? &unpack10ToHalf<kSwap, false> : &unpack10ToBgra<kSwap, false>;
    case 12:
        if (header.packing == kPackingFilledA)
            return toHalf ? &unpack12ToHalf<kSwap, true> : &unpack12ToBgra<kSwap, true>;
        return toHalf ? &unpack12ToHalf<kSwap, false> : &unpack12ToBgra<kSwap, false>;
    case 16:
        if (header.isAbgr())
            return toHalf ? (premultiply ? &unpack16ToHalf<kSwap, 4, true, true> : &unpack16ToHalf<kSwap, 4, true, false>)
                          : (premultiply ? &unpack16ToBgra<kSwap, 4, true, true>
                                         : &unpack16ToBgra<kSwap, 4, true, false>);
        if (alpha)
            return toHalf ? (premultiply ? &unpack16ToHalf<kSwap, 4, false, true>
                                         : &unpack16ToHalf<kSwap, 4, false, false>)
                          : (premultiply ? &unpack16ToBgra<kSwap, 4, false, true>
                                         : &unpack16ToBgra<kSwap, 4, false, false>);
        return toHalf ? &unpack16ToHalf<kSwap, 3, false, false> : &unpack16ToBgra<kSwap, 3, false, false>;
    default:
        return nullptr;
    }
}

// Bytes of pixel data one pixel takes in the file, or 0 for an unsupported depth.
std::uint64_t sourceBytesPerPixel(const DPXHeaderInfo& header)
{
    const std::uint64_t components = header.hasAlpha() ? 4 : 3;
    switch (header.bitsPerSample) {
    case 8:
        return components;
    case 10:
        return 4;  // alpha or not, one word holds R, G and B
    case 12:
        return 6;  // R, G, B; alpha is never read
    case 16:
        return components * 2;
    default:
        return 0;
    }
}

// Descriptors the standard defines with components other than R, G, B (, A):
// single components (1-4 R, G, B, A; 6 luminance; 7 chrominance; 8 depth),
// composite video (9), the colour-difference layouts (100-103) and the
// user-defined layouts of 2 to 8 components (150-156). Reading them as
// R, G, B would show garbage; another reader may know them. Every other
// value (0 user-defined, the reserved ones) is read as R, G, B.
bool describesOtherComponents(std::int64_t descriptor)
{
    return (descriptor >= 1 && descriptor <= 4) || (descriptor >= 6 && descriptor <= 9)
           || (descriptor >= 100 && descriptor <= 103) || (descriptor >= 150 && descriptor <= 156);
}

std::int64_t definedOrZero(std::uint32_t value)
{
    return value == kUndefined32 ? 0 : static_cast<std::int64_t>(value);
}

// The two line lengths a writer may have used, in bytes: padded to a whole
// 32-bit word as SMPTE 268M asks, and the bare pixels. Equal where the
// pixels fill whole words (every 10-bit line).
struct LineLengths {
    std::uint64_t padded = 0;
    std::uint64_t unpadded = 0;
};

// What the data of a file can tell about its layout.
struct FileExtent {
    std::uint64_t size = 0;        // bytes in the file
    std::uint64_t statedSize = 0;  // the header's file size, 0 when unset
    std::uint64_t height = 0;      // lines in the picture
};

// Byte after the last line when the picture starts at `offset`, or nothing
// when that does not fit in 64 bits.
std::optional<std::uint64_t> pictureEnd(std::uint64_t offset, std::uint64_t bytesPerLine, const FileExtent& file)
{
    std::uint64_t bytes = 0;
    std::uint64_t end = 0;
    if (__builtin_mul_overflow(bytesPerLine, file.height, &bytes) || __builtin_add_overflow(offset, bytes, &end))
        return std::nullopt;
    return end;
}

bool fits(std::uint64_t offset, std::uint64_t bytesPerLine, const FileExtent& file)
{
    const auto end = pictureEnd(offset, bytesPerLine, file);
    return end && *end <= file.size;
}

// Whether the picture ends exactly where the file, or the file size the
// header states, ends: a writer's picture is the last thing in its file.
bool endsWithFile(std::uint64_t offset, std::uint64_t bytesPerLine, const FileExtent& file)
{
    const auto end = pictureEnd(offset, bytesPerLine, file);
    return end && *end <= file.size && (*end == file.size || *end == file.statedSize);
}

bool anyEndsWithFile(std::uint64_t offset, const LineLengths& lines, const FileExtent& file)
{
    return endsWithFile(offset, lines.padded, file) || endsWithFile(offset, lines.unpadded, file);
}

// The line length to read from `offset`: one with which the picture ends
// with the file (padded first); else padded lines when they fit, as the
// standard lays them out; else nothing. Unpadded lines are read only on
// that evidence, so a padded file cut short is refused rather than read
// askew.
std::optional<std::uint64_t> lineLengthAt(std::uint64_t offset, const LineLengths& lines, const FileExtent& file)
{
    for (const std::uint64_t length : {lines.padded, lines.unpadded})
        if (endsWithFile(offset, length, file))
            return length;
    if (fits(offset, lines.padded, file))
        return lines.padded;
    return std::nullopt;
}

DPXResult<DPXImageLayout> layoutAt(std::int64_t offset, const LineLengths& lines, const FileExtent& file)
{
    const auto length = lineLengthAt(static_cast<std::uint64_t>(offset), lines, file);
    if (!length)
        return DPXError::make(DPXError::Code::invalidFileSize);
    return DPXImageLayout{offset, static_cast<std::int64_t>(*length)};
}

// Whether the header points at `offset` by itself: the image element's own
// data offset names it, or the generic and industry-specific header lengths
// add up to it (the pixels follow the headers).
bool headerPointsAt(const DPXHeaderInfo& header, std::int64_t offset)
{
    return header.elementDataOffset == offset
           || (header.genericHeaderSize > 0 && header.genericHeaderSize + header.industryHeaderSize == offset);
}

}  // namespace

DPXResult<DPXHeaderInfo> DPXDecoder::parseHeader(QByteArrayView bytes)
{
    if (bytes.size() < kMinimumHeaderSize)
        return DPXError::make(DPXError::Code::invalidFileSize);
    const char* data = bytes.data();
    const std::uint32_t magic = readBigEndian32(data + kMagicOffset);
    if (magic != kMagicBigEndian && magic != kMagicLittleEndian)
        return DPXError::make(DPXError::Code::invalidMagicNumber);
    const bool little = magic == kMagicLittleEndian;
    if (read16(data + kEncodingOffset, little) != 0)
        return DPXError::make(DPXError::Code::unsupportedEncoding);

    DPXHeaderInfo header;
    header.isLittleEndian = little;
    header.width = read32(data + kWidthOffset, little);
    header.height = read32(data + kHeightOffset, little);
    header.descriptor = static_cast<unsigned char>(data[kDescriptorOffset]);
    header.bitsPerSample = static_cast<unsigned char>(data[kBitSizeOffset]);
    header.packing = read16(data + kPackingOffset, little);
    header.statedDataOffset = definedOrZero(read32(data + kDataOffsetOffset, little));
    header.elementDataOffset = definedOrZero(read32(data + kElementDataOffsetOffset, little));
    header.genericHeaderSize = definedOrZero(read32(data + kGenericHeaderSizeOffset, little));
    header.industryHeaderSize = definedOrZero(read32(data + kIndustryHeaderSizeOffset, little));
    header.statedFileSize = definedOrZero(read32(data + kFileSizeOffset, little));
    return header;
}

DPXResult<DPXHeaderInfo> DPXDecoder::readHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DPXError::unreadable(file.errorString());
    const QByteArray head = file.read(kStandardHeaderSize);
    if (head.size() < kMinimumHeaderSize)
        return DPXError::make(DPXError::Code::invalidFileSize);
    return parseHeader(head);
}

PixelFormat DPXDecoder::outputFormat(TargetPixelFormat target, std::int64_t bitsPerSample)
{
    switch (target) {
    case TargetPixelFormat::bgra8:
        return PixelFormat::bgra8;
    case TargetPixelFormat::rgba16Float:
        return PixelFormat::rgba16f;
    case TargetPixelFormat::autoFormat:
        break;
    }
    return bitsPerSample <= 8 ? PixelFormat::bgra8 : PixelFormat::rgba16f;
}

DPXResult<DPXImageLayout> DPXDecoder::locateImageData(const DPXHeaderInfo& header, std::int64_t fileSize)
{
    const std::uint64_t perPixel = sourceBytesPerPixel(header);
    if (perPixel == 0)
        return DPXError::make(DPXError::Code::unsupportedBitDepth, header.bitsPerSample);
    if (describesOtherComponents(header.descriptor))
        return DPXError::make(DPXError::Code::unsupportedDescriptor, header.descriptor);
    if (header.width <= 0 || header.height <= 0 || fileSize <= 0)
        return DPXError::make(DPXError::Code::invalidFileSize);
    // Sides come from 32-bit fields and a pixel takes at most 8 bytes, so a
    // line length fits in 64 bits; the picture's size is checked as it is
    // computed.
    LineLengths lines;
    lines.unpadded = static_cast<std::uint64_t>(header.width) * perPixel;
    lines.padded = (lines.unpadded + kLineAlignment - 1) / kLineAlignment * kLineAlignment;
    const FileExtent file{static_cast<std::uint64_t>(fileSize), static_cast<std::uint64_t>(header.statedFileSize),
                          static_cast<std::uint64_t>(header.height)};

    const std::int64_t stated = header.statedDataOffset;
    if (stated >= kStandardHeaderSize)
        return layoutAt(stated, lines, file);
    // Pixels never start inside the generic header: a smaller offset (0
    // when unset) means the standard's 2048.
    if (stated < kGenericHeaderSize)
        return layoutAt(kStandardHeaderSize, lines, file);

    // Between the generic header and 2048: writers that leave out the
    // industry-specific header put the pixels at the stated offset, others
    // state the generic header's end and put them at 2048. The header and
    // the file's length decide; an offset is read only when something
    // points at it and nothing at the other.
    const auto statedOffset = static_cast<std::uint64_t>(stated);
    const auto standardOffset = static_cast<std::uint64_t>(kStandardHeaderSize);
    const bool statedEnds = anyEndsWithFile(statedOffset, lines, file);
    const bool standardEnds = anyEndsWithFile(standardOffset, lines, file);
    const bool forStated = (statedEnds && !standardEnds) || headerPointsAt(header, stated);
    const bool forStandard = (standardEnds && !statedEnds) || headerPointsAt(header, kStandardHeaderSize);
    if (forStated && !forStandard)
        return layoutAt(stated, lines, file);
    if (forStandard && !forStated)
        return layoutAt(kStandardHeaderSize, lines, file);
    if (!lineLengthAt(statedOffset, lines, file))
        return DPXError::make(DPXError::Code::invalidFileSize);  // the picture fits from neither
    return DPXError::make(DPXError::Code::ambiguousDataOffset);
}

namespace {

// Where the picture's last line ends in a file of `fileSize` bytes laid out
// as `layout`: its padding may be missing at the file's end.
std::int64_t pictureEnd(const DPXHeaderInfo& header, const DPXImageLayout& layout, std::int64_t fileSize)
{
    // A layout was found, so the lines fit in the file and this cannot overflow.
    return std::min(fileSize, layout.dataOffset + layout.bytesPerLine * header.height);
}

// Reads the header and the picture's lines of an open file of `size` bytes,
// with read() rather than a mapping: a file cut short while it is mapped
// raises SIGBUS at the first touch of a lost page, which ends the process,
// while a short read is an error for this frame alone. Files are replaced
// and truncated underneath us (a render writing into a sequence's folder, a
// network share going away).
DPXResult<QByteArray> readPicture(QFile& file, std::int64_t size)
{
    QByteArray bytes = file.read(std::min<std::int64_t>(size, DPXDecoder::kStandardHeaderSize));
    if (bytes.size() < DPXDecoder::kMinimumHeaderSize)
        return DPXError::make(DPXError::Code::invalidFileSize);
    const auto header = DPXDecoder::parseHeader(bytes);
    if (!header)
        return header.error();
    const auto layout = DPXDecoder::locateImageData(*header, size);
    if (!layout)
        return layout.error();
    if (header->width > DPXDecoder::kMaximumSide || header->height > DPXDecoder::kMaximumSide)
        return DPXError::make(DPXError::Code::pixelBufferCreationFailed);
    const std::int64_t end = pictureEnd(*header, *layout, size);
    qsizetype filled = bytes.size();
    if (end > filled) {
        bytes.resize(static_cast<qsizetype>(end));
        while (filled < bytes.size()) {
            const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
            if (got < 0)
                return DPXError::unreadable(file.errorString());
            if (got == 0)
                return DPXError::unreadable(
                    QStringLiteral("The file \"%1\" became shorter while it was read.").arg(file.fileName()));
            filled += static_cast<qsizetype>(got);
        }
    }
    return bytes;
}

// The layout of a frame that can be unpacked into a buffer. `bytes` holds
// the start of a file of `fileSize` bytes, at least up to the picture's last
// line: the layout is the whole file's, and the lines must lie in `bytes`.
DPXResult<DPXImageLayout> checkedLayout(const DPXHeaderInfo& header, QByteArrayView bytes, std::int64_t fileSize)
{
    auto layout = DPXDecoder::locateImageData(header, fileSize);
    if (layout && (header.width > DPXDecoder::kMaximumSide || header.height > DPXDecoder::kMaximumSide))
        return DPXError::make(DPXError::Code::pixelBufferCreationFailed);
    if (layout && pictureEnd(header, *layout, fileSize) > bytes.size())
        return DPXError::make(DPXError::Code::invalidFileSize);
    return layout;
}

std::optional<DPXError> unpackLaidOut(const DPXHeaderInfo& header, QByteArrayView bytes, std::int64_t fileSize,
                                      PixelFormat format, std::uint8_t* destination, std::size_t bytesPerRow,
                                      DPXDecoder::Alpha alpha);

}  // namespace

std::optional<DPXError> DPXDecoder::validate(const DPXHeaderInfo& header, QByteArrayView bytes)
{
    const auto layout = checkedLayout(header, bytes, bytes.size());
    if (!layout)
        return layout.error();
    return std::nullopt;
}

std::optional<DPXError> DPXDecoder::unpack(const DPXHeaderInfo& header, QByteArrayView bytes, PixelFormat format,
                                           std::uint8_t* destination, std::size_t bytesPerRow, Alpha alpha)
{
    return unpackLaidOut(header, bytes, bytes.size(), format, destination, bytesPerRow, alpha);
}

namespace {

std::optional<DPXError> unpackLaidOut(const DPXHeaderInfo& header, QByteArrayView bytes, std::int64_t fileSize,
                                      PixelFormat format, std::uint8_t* destination, std::size_t bytesPerRow,
                                      DPXDecoder::Alpha alpha)
{
    const auto layout = checkedLayout(header, bytes, fileSize);
    if (!layout)
        return layout.error();
    const bool toHalf = format == PixelFormat::rgba16f;
    if (destination == nullptr
        || bytesPerRow < static_cast<std::size_t>(header.width) * static_cast<std::size_t>(bytesPerPixel(format)))
        return DPXError::make(DPXError::Code::pixelBufferCreationFailed);
    const bool swap = header.isLittleEndian != (std::endian::native == std::endian::little);
    const bool premultiply = alpha == DPXDecoder::Alpha::premultiplied;
    const UnpackFunction unpacker = swap ? chooseUnpacker<true>(header, toHalf, premultiply)
                                         : chooseUnpacker<false>(header, toHalf, premultiply);
    if (unpacker == nullptr)
        return DPXError::make(DPXError::Code::unsupportedBitDepth, header.bitsPerSample);
    const Plane plane{reinterpret_cast<const std::uint8_t*>(bytes.data()) + layout->dataOffset,
                      static_cast<std::size_t>(layout->bytesPerLine),
                      destination,
                      bytesPerRow,
                      header.width,
                      header.height};
    unpacker(plane);
    return std::nullopt;
}

// Decodes `bytes`, the start of a file of `fileSize` bytes that holds at
// least the header and the picture's lines.
DPXResult<std::shared_ptr<PixelBuffer>> decodeInto(QByteArrayView bytes, std::int64_t fileSize,
                                                   DPXDecoder::TargetPixelFormat target, PixelBufferPool* pool,
                                                   DPXDecoder::Alpha alpha)
{
    auto header = DPXDecoder::parseHeader(bytes);
    if (!header)
        return header.error();
    if (header->width == 0 || header->height == 0)
        return DPXError::make(DPXError::Code::invalidFileSize);
    // Everything the header claims is checked against the data before the
    // buffer is made, so a lying header cannot make us allocate.
    if (const auto layout = checkedLayout(*header, bytes, fileSize); !layout)
        return layout.error();
    const PixelFormat format = DPXDecoder::outputFormat(target, header->bitsPerSample);
    const int width = static_cast<int>(header->width);
    const int height = static_cast<int>(header->height);
    const bool poolFits = pool != nullptr && pool->width() == width && pool->height() == height
                          && pool->format() == format;
    auto buffer = poolFits ? pool->acquire() : PixelBuffer::create(width, height, format);
    if (!buffer || buffer->data() == nullptr)
        return DPXError::make(DPXError::Code::pixelBufferCreationFailed);
    if (auto problem = unpackLaidOut(*header, bytes, fileSize, format, buffer->data(), buffer->bytesPerRow(), alpha))
        return *problem;
    buffer->markModified();
    return buffer;
}

}  // namespace

DPXResult<std::shared_ptr<PixelBuffer>> DPXDecoder::decode(QByteArrayView bytes, TargetPixelFormat target, Alpha alpha)
{
    return decodeInto(bytes, bytes.size(), target, nullptr, alpha);
}

DPXResult<std::shared_ptr<PixelBuffer>> DPXDecoder::decode(QByteArrayView bytes, TargetPixelFormat target,
                                                           PixelBufferPool& pool, Alpha alpha)
{
    return decodeInto(bytes, bytes.size(), target, &pool, alpha);
}

DPXResult<std::shared_ptr<PixelBuffer>> DPXDecoder::decode(const QString& path, TargetPixelFormat target, Alpha alpha)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DPXError::unreadable(file.errorString());
    const qint64 size = file.size();
    if (size < kMinimumHeaderSize)
        return DPXError::make(DPXError::Code::invalidFileSize);
    auto bytes = readPicture(file, size);
    if (!bytes)
        return bytes.error();
    auto result = decodeInto(*bytes, size, target, nullptr, alpha);
    // Frames are read once per playback pass; keep them out of the page cache.
    ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_DONTNEED);
    return result;
}

}  // namespace tv::media
