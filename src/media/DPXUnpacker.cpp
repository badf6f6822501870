#include "media/DPXUnpacker.h"

#include "media/OrderedDither.h"

#include <QFloat16>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tv::media {

namespace {

constexpr std::int64_t kPackingFilledA = 1;
constexpr std::int64_t kPackingFilledB = 2;

constexpr std::uint16_t kDPXDecoderHalfOne = 0x3C00;
constexpr std::uint8_t kOpaque8 = 255;

// Code value -> half float for one bit depth: value x (single-precision
// reciprocal of full scale), rounded once to half (to nearest, ties to
// even). Built on first use; the 16-bit table is 128 KiB.
template <int kBits>
const std::array<std::uint16_t, (1u << kBits)>& halfTable()
{
    static const auto table = [] {
        std::array<std::uint16_t, (1u << kBits)> t{};
        constexpr float kScale = 1.0f / static_cast<float>((1u << kBits) - 1u);
        for (std::size_t v = 0; v < t.size(); ++v) {
            const qfloat16 half(static_cast<float>(v) * kScale);
            std::memcpy(&t[v], &half, sizeof(std::uint16_t));
        }
        return t;
    }();
    return table;
}

// One row of dither offsets for a depth: B(x, y) scaled to the bits dropped.
std::array<std::uint32_t, 8> ditherRow(int y, int divisorShift, int multiplierShift)
{
    std::array<std::uint32_t, 8> row{};
    for (std::size_t x = 0; x < 8; ++x)
        row[x] = (std::uint32_t{kOrderedDither8x8[static_cast<std::size_t>(y & 7)][x]} >> divisorShift)
              << multiplierShift;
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
            storeBgra(out, std::min((r + d) >> 2, 255u), std::min((g + d) >> 2, 255u), std::min((b + d) >> 2, 255u),
                      kOpaque8);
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
            return toHalf
                     ? (premultiply ? &unpack16ToHalf<kSwap, 4, true, true> : &unpack16ToHalf<kSwap, 4, true, false>)
                     : (premultiply ? &unpack16ToBgra<kSwap, 4, true, true> : &unpack16ToBgra<kSwap, 4, true, false>);
        if (alpha)
            return toHalf
                     ? (premultiply ? &unpack16ToHalf<kSwap, 4, false, true> : &unpack16ToHalf<kSwap, 4, false, false>)
                     : (premultiply ? &unpack16ToBgra<kSwap, 4, false, true> : &unpack16ToBgra<kSwap, 4, false, false>);
        return toHalf ? &unpack16ToHalf<kSwap, 3, false, false> : &unpack16ToBgra<kSwap, 3, false, false>;
    default:
        return nullptr;
    }
}

}  // namespace

std::optional<DPXError> DPXUnpacker::unpack(const DPXHeaderInfo& header, const DPXImageLayout& layout,
                                            const std::uint8_t* data, PixelFormat format, std::uint8_t* destination,
                                            std::size_t bytesPerRow, bool premultiply)
{
    const bool toHalf = format == PixelFormat::rgba16f;
    if (destination == nullptr
        || bytesPerRow < static_cast<std::size_t>(header.width) * static_cast<std::size_t>(bytesPerPixel(format)))
        return DPXError::make(DPXError::Code::pixelBufferCreationFailed);
    const bool swap = header.isLittleEndian != (std::endian::native == std::endian::little);
    const UnpackFunction unpacker =
        swap ? chooseUnpacker<true>(header, toHalf, premultiply) : chooseUnpacker<false>(header, toHalf, premultiply);
    if (unpacker == nullptr)
        return DPXError::make(DPXError::Code::unsupportedBitDepth, header.bitsPerSample);
    const Plane plane{data + layout.dataOffset,
                      static_cast<std::size_t>(layout.bytesPerLine),
                      destination,
                      bytesPerRow,
                      header.width,
                      header.height};
    unpacker(plane);
    return std::nullopt;
}

}  // namespace tv::media
