#include "media/HAPBlockDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define TV_HAP_X86_VECTOR_PATHS 1
#include <immintrin.h>
#endif

namespace tv::media {

namespace {

inline std::uint16_t load16HAPBlockDecoder(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t load32HAPBlockDecoder(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
           | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline std::uint64_t load64(const std::uint8_t* bytes)
{
    return static_cast<std::uint64_t>(load32HAPBlockDecoder(bytes)) | (static_cast<std::uint64_t>(load32HAPBlockDecoder(bytes + 4)) << 32);
}

inline std::uint32_t bgra(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return b | (g << 8) | (r << 16) | (a << 24);
}

struct Rgb {
    unsigned r;
    unsigned g;
    unsigned b;
};

// 5:6:5 endpoint widened to 8 bits per channel (exact rounding of v * 255 / 31
// and v * 255 / 63).
[[gnu::always_inline]] inline Rgb expand565(unsigned c)
{
    const unsigned r5 = c >> 11;
    const unsigned g6 = (c >> 5) & 0x3F;
    const unsigned b5 = c & 0x1F;
    return {(r5 * 527 + 23) >> 6, (g6 * 259 + 33) >> 6, (b5 * 527 + 23) >> 6};
}

// The four colours of a DXT colour block (bytes 0 to 7 of `block`).
// `fourColourAlways` is set for DXT5 and YCoCg, which ignore the endpoint order.
[[gnu::always_inline]] inline void colourPalette(const std::uint8_t* block, bool fourColourAlways, Rgb palette[4])
{
    const unsigned c0 = load16HAPBlockDecoder(block);
    const unsigned c1 = load16HAPBlockDecoder(block + 2);
    const Rgb e0 = expand565(c0);
    const Rgb e1 = expand565(c1);
    palette[0] = e0;
    palette[1] = e1;
    if (fourColourAlways || c0 > c1) {
        palette[2] = {(2 * e0.r + e1.r + 1) / 3, (2 * e0.g + e1.g + 1) / 3, (2 * e0.b + e1.b + 1) / 3};
        palette[3] = {(e0.r + 2 * e1.r + 1) / 3, (e0.g + 2 * e1.g + 1) / 3, (e0.b + 2 * e1.b + 1) / 3};
    } else {
        palette[2] = {(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2};
        palette[3] = {0, 0, 0};
    }
}

// The eight values of an alpha / BC4 block (bytes 0 to 7 of `block`) and
// its 48 bits of 3-bit indices.
[[gnu::always_inline]] inline std::uint64_t alphaPalette(const std::uint8_t* block, std::uint8_t palette[8])
{
    const int a0 = block[0];
    const int a1 = block[1];
    palette[0] = static_cast<std::uint8_t>(a0);
    palette[1] = static_cast<std::uint8_t>(a1);
    if (a0 > a1) {
        for (int k = 1; k <= 6; ++k)
            palette[k + 1] = static_cast<std::uint8_t>(((7 - k) * a0 + k * a1 + 3) / 7);
    } else {
        for (int k = 1; k <= 4; ++k)
            palette[k + 1] = static_cast<std::uint8_t>(((5 - k) * a0 + k * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    return load64(block) >> 16;
}

using Texels = std::array<std::uint32_t, 16>;

void decodeDXT1Block(const std::uint8_t* block, const std::uint8_t*, Texels& texels)
{
    Rgb palette[4];
    colourPalette(block, false, palette);
    std::uint32_t words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = bgra(palette[i].r, palette[i].g, palette[i].b, 255);
    const std::uint32_t indices = load32HAPBlockDecoder(block + 4);
    for (int n = 0; n < 16; ++n)
        texels[n] = words[(indices >> (2 * n)) & 3];
}

void decodeDXT5Block(const std::uint8_t* block, const std::uint8_t*, Texels& texels)
{
    std::uint8_t alphas[8];
    const std::uint64_t alphaIndices = alphaPalette(block, alphas);
    Rgb palette[4];
    colourPalette(block + 8, true, palette);
    std::uint32_t words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = bgra(palette[i].r, palette[i].g, palette[i].b, 0);
    const std::uint32_t indices = load32HAPBlockDecoder(block + 12);
    for (int n = 0; n < 16; ++n)
        texels[n] = words[(indices >> (2 * n)) & 3]
                    | (static_cast<std::uint32_t>(alphas[(alphaIndices >> (3 * n)) & 7]) << 24);
}

// HAP Q's colour palette scale: an entry's blue channel b stands for the
// scale b / 8 + 1, so Co = (red - 128) / scale = 8 (red - 128) / (b + 8), and
// every channel is luma plus a multiple of 8 / (b + 8). Dividing by one of
// these 256 divisors is a multiplication: x * kScaleMagic[b] >> 32 is
// floor(x / (b + 8)) for 0 <= x < 2^18, since the magic number's excess,
// times x, stays below 1 / (b + 8).
constexpr std::array<std::uint64_t, 256> makeScaleMagic()
{
    std::array<std::uint64_t, 256> magic{};
    for (unsigned b = 0; b < magic.size(); ++b)
        magic[b] = (std::uint64_t{1} << 32) / (b + 8) + 1;
    return magic;
}
constexpr std::array<std::uint64_t, 256> kScaleMagic = makeScaleMagic();

// floor(n / (b + 8)) for |n| <= 8 * 256.
inline int floorDivideByScale(int n, unsigned b)
{
    constexpr int kOffset = 512;  // multiples of the divisor that make n + offset non-negative
    const auto shifted = static_cast<std::uint64_t>(n + kOffset * static_cast<int>(b + 8));
    return static_cast<int>((shifted * kScaleMagic[b]) >> 32) - kOffset;
}

inline std::uint32_t clampChannel(double value)
{
    // Clamped to 0..255, then truncated toward zero.
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, 255.0));
}

inline std::uint32_t clampChannel(int value)
{
    return static_cast<std::uint32_t>(std::clamp(value, 0, 255));
}

// One palette entry's channels as luma plus whole offsets: red = luma +
// floor(8 (r - g) / (b + 8)), green = luma + floor(8 (g - 128) / (b + 8)),
// blue = luma + floor(8 (256 - r - g) / (b + 8)), each clamped to 0..255.
// These are the bytes of the defining formula in doubles, truncated,
// (luma + co - cg, luma + cg, luma - co - cg), wherever its exact value is not
// a whole number: double rounding is far smaller than the 1 / (b + 8) that
// then parts it from one. Where red's or blue's exact value is whole, the
// doubles are still exact when 256 (r - 128) is a multiple of b + 8: co =
// 8 (r - 128) / (b + 8) is then a multiple of 1 / 32, and cg differs from it
// by a whole number. Otherwise (b + 8 has an odd factor that r - 128 lacks)
// co and cg are inexact, and the doubles may land just below that whole
// number; those channels take the formula itself, so every byte is the
// formula's. Green is luma plus one rounding of an exact quotient, never
// below a whole one.
struct YCoCgEntry {
    int red;
    int green;
    int blue;
    bool redByFormula;
    bool blueByFormula;
    double co;
    double cg;
};

inline YCoCgEntry ycocgEntry(const Rgb& colour)
{
    const int divisor = static_cast<int>(colour.b) + 8;
    const int r = static_cast<int>(colour.r);
    const int g = static_cast<int>(colour.g);
    YCoCgEntry entry{};
    const int redNumerator = 8 * (r - g);
    const int blueNumerator = 8 * (256 - r - g);
    entry.red = floorDivideByScale(redNumerator, colour.b);
    entry.green = floorDivideByScale(8 * (g - 128), colour.b);
    entry.blue = floorDivideByScale(blueNumerator, colour.b);
    const bool redWhole = entry.red * divisor == redNumerator;
    const bool blueWhole = entry.blue * divisor == blueNumerator;
    if ((redWhole || blueWhole) && (256 * (r - 128)) % divisor != 0) {
        entry.redByFormula = redWhole;
        entry.blueByFormula = blueWhole;
        const double scale = colour.b / 8.0 + 1.0;
        entry.co = (r - 128) / scale;
        entry.cg = (g - 128) / scale;
    }
    return entry;
}

// HAP Q: the alpha palette carries luma, the colour palette Co in red, Cg in
// green and the scale in blue. A texel is one of 4 x 8 colours (colour entry
// by luma value), so those 32 are made first, without alpha, and each texel
// looks its colour up.
void decodeYCoCgBlock(const std::uint8_t* block, const std::uint8_t* alphaBlock, Texels& texels)
{
    std::uint8_t lumas[8];
    const std::uint64_t lumaIndices = alphaPalette(block, lumas);
    Rgb palette[4];
    colourPalette(block + 8, true, palette);
    std::array<std::uint32_t, 32> colours;  // [entry * 8 + luma index]
    for (int e = 0; e < 4; ++e) {
        const YCoCgEntry entry = ycocgEntry(palette[e]);
        std::uint32_t* row = colours.data() + 8 * e;
        for (int k = 0; k < 8; ++k) {
            const int y = lumas[k];
            row[k] = bgra(clampChannel(y + entry.red), clampChannel(y + entry.green), clampChannel(y + entry.blue), 0);
        }
        if (entry.redByFormula || entry.blueByFormula) {
            for (int k = 0; k < 8; ++k) {
                const double y = lumas[k];
                if (entry.redByFormula)
                    row[k] = (row[k] & 0xFF00FFFFu) | (clampChannel(y + entry.co - entry.cg) << 16);
                if (entry.blueByFormula)
                    row[k] = (row[k] & 0xFFFFFF00u) | clampChannel(y - entry.co - entry.cg);
            }
        }
    }
    const std::uint32_t indices = load32HAPBlockDecoder(block + 12);
    if (alphaBlock == nullptr) {
        for (int n = 0; n < 16; ++n)
            texels[n] = colours[((indices >> (2 * n)) & 3) * 8 + ((lumaIndices >> (3 * n)) & 7)] | 0xFF000000u;
        return;
    }
    std::uint8_t alphas[8];
    const std::uint64_t alphaIndices = alphaPalette(alphaBlock, alphas);
    for (int n = 0; n < 16; ++n)
        texels[n] = colours[((indices >> (2 * n)) & 3) * 8 + ((lumaIndices >> (3 * n)) & 7)]
                    | (static_cast<std::uint32_t>(alphas[(alphaIndices >> (3 * n)) & 7]) << 24);
}

void decodeBC4Block(const std::uint8_t* block, const std::uint8_t*, Texels& texels)
{
    std::uint8_t values[8];
    const std::uint64_t indices = alphaPalette(block, values);
    for (int n = 0; n < 16; ++n)
        texels[n] = values[(indices >> (3 * n)) & 7] * 0x01010101u;
}

void decodeBC7BlockEntry(const std::uint8_t* block, const std::uint8_t*, Texels& texels)
{
    HAPBlockDecoder::decodeBC7Block(block, texels);
}

inline void storeBlock(const HAPBlockDecoder::Destination& d, int blockX, int blockY, const Texels& texels)
{
    const int x0 = blockX * 4;
    const int y0 = blockY * 4;
    const int rows = std::min(4, d.height - y0);
    const int columns = std::min(4, d.width - x0);
    std::uint8_t* line = d.pixels + static_cast<std::size_t>(y0) * d.bytesPerRow + static_cast<std::size_t>(x0) * 4;
    if (columns == 4) {
        for (int r = 0; r < rows; ++r, line += d.bytesPerRow)
            std::memcpy(line, texels.data() + 4 * r, 16);
    } else {
        for (int r = 0; r < rows; ++r, line += d.bytesPerRow)
            std::memcpy(line, texels.data() + 4 * r, static_cast<std::size_t>(columns) * 4);
    }
}

using BlockFunction = void (*)(const std::uint8_t*, const std::uint8_t*, Texels&);

template <BlockFunction decodeBlock, std::size_t blockSize, std::size_t alphaBlockSize>
void walk(const std::uint8_t* source, std::size_t count, const std::uint8_t* alpha,
          const HAPBlockDecoder::Destination& d, int firstBlockRow, int endBlockRow)
{
    if (d.height <= 0 || d.width <= 0 || source == nullptr || d.pixels == nullptr)
        return;
    const int across = HAPBlockDecoder::blocksAcross(d.width);
    const std::size_t held = count / blockSize;
    Texels texels{};
    for (int by = std::max(firstBlockRow, 0); by < std::min(endBlockRow, HAPBlockDecoder::blocksDown(d.height)); ++by) {
        for (int bx = 0; bx < across; ++bx) {
            const std::size_t k = static_cast<std::size_t>(by) * static_cast<std::size_t>(across)
                                  + static_cast<std::size_t>(bx);
            if (k >= held)
                return;
            const std::uint8_t* alphaBlock = alpha != nullptr ? alpha + k * alphaBlockSize : nullptr;
            decodeBlock(source + k * blockSize, alphaBlock, texels);
            storeBlock(d, bx, by, texels);
        }
    }
}

#ifdef TV_HAP_X86_VECTOR_PATHS

// HAP Q on vector instructions. A block's tables sit in byte lanes and each
// texel looks its bytes up with a byte shuffle: the eight lumas, and for each
// channel the four entries' offsets split into a part to add and a part to
// take away (at most one of them is not zero), both clamped to 0..255. With
// saturating byte arithmetic, luma + add - takeAway is then the clamped
// luma + offset of the whole-number path, byte for byte. Blocks where a
// channel needs the formula go to the whole-number path.

// Spreads packed indices over bytes: texel n's field, `bits` wide, starts at
// bit first + bits * n of eight little-endian bytes. Its 16-bit lane takes
// the byte that holds the field's first bit (and the next byte where the
// field runs on into it), and a multiplication moves the field up to end at
// bit 15; a shift down by 16 - bits leaves the index.
struct IndexSpread {
    alignas(16) std::uint8_t gather[2][16];
    alignas(16) std::uint16_t multiplier[2][8];
};

constexpr IndexSpread makeIndexSpread(int first, int bits)
{
    IndexSpread spread{};
    for (int n = 0; n < 16; ++n) {
        const int position = first + bits * n;
        const int byte = position / 8;
        const int offset = position % 8;
        spread.gather[n / 8][2 * (n % 8)] = static_cast<std::uint8_t>(byte);
        spread.gather[n / 8][2 * (n % 8) + 1] = static_cast<std::uint8_t>(offset + bits > 8 ? byte + 1 : 0x80);
        spread.multiplier[n / 8][n % 8] = static_cast<std::uint16_t>(1u << (16 - bits - offset));
    }
    return spread;
}

// Luma and alpha blocks: 3-bit indices after the two 8-bit endpoints.
constexpr IndexSpread kThreeBitSpread = makeIndexSpread(16, 3);
// Colour blocks: 2-bit indices after the two 16-bit endpoints.
constexpr IndexSpread kTwoBitSpread = makeIndexSpread(32, 2);

[[gnu::target("ssse3")]] inline __m128i loadAligned(const void* data)
{
    return _mm_load_si128(static_cast<const __m128i*>(data));
}

template <int bits>
[[gnu::target("ssse3")]] inline __m128i spreadIndices(__m128i bytes, const IndexSpread& spread)
{
    const __m128i low = _mm_mullo_epi16(_mm_shuffle_epi8(bytes, loadAligned(spread.gather[0])),
                                        loadAligned(spread.multiplier[0]));
    const __m128i high = _mm_mullo_epi16(_mm_shuffle_epi8(bytes, loadAligned(spread.gather[1])),
                                         loadAligned(spread.multiplier[1]));
    return _mm_packus_epi16(_mm_srli_epi16(low, 16 - bits), _mm_srli_epi16(high, 16 - bits));
}

// The eight values of a luma or alpha block in bytes 0 to 7, as alphaPalette
// makes them: both the seven-step and the five-step palette, and the
// endpoint order picks one. x * 9363 >> 16 is x / 7 and x * 13108 >> 16 is
// x / 5, rounded down, for every x below 2^11.
[[gnu::target("ssse3")]] inline __m128i eightValues(const std::uint8_t* block)
{
    const __m128i a0 = _mm_set1_epi16(block[0]);
    const __m128i a1 = _mm_set1_epi16(block[1]);
    const __m128i sevenSteps = _mm_mulhi_epu16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a0, _mm_setr_epi16(7, 0, 6, 5, 4, 3, 2, 1)),
                                    _mm_mullo_epi16(a1, _mm_setr_epi16(0, 7, 1, 2, 3, 4, 5, 6))),
                      _mm_set1_epi16(3)),
        _mm_set1_epi16(9363));
    // Entries 6 and 7 of the five-step palette are 0 and 255 (1275 / 5).
    const __m128i fiveSteps = _mm_mulhi_epu16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a0, _mm_setr_epi16(5, 0, 4, 3, 2, 1, 0, 0)),
                                    _mm_mullo_epi16(a1, _mm_setr_epi16(0, 5, 1, 2, 3, 4, 0, 0))),
                      _mm_setr_epi16(2, 2, 2, 2, 2, 2, 0, 1275)),
        _mm_set1_epi16(13108));
    const __m128i useSeven = _mm_cmpgt_epi16(a0, a1);
    const __m128i values = _mm_or_si128(_mm_and_si128(useSeven, sevenSteps), _mm_andnot_si128(useSeven, fiveSteps));
    return _mm_packus_epi16(values, values);
}

// 5:6:5 endpoints in every 16-bit lane, widened as expand565: red in lanes
// 0 to 3, green in lanes 4 to 7.
[[gnu::target("ssse3")]] inline __m128i widenRedGreen(__m128i endpoint)
{
    const __m128i fields = _mm_and_si128(_mm_mulhi_epu16(endpoint, _mm_setr_epi16(32, 32, 32, 32, 2048, 2048, 2048, 2048)),
                                         _mm_setr_epi16(31, 31, 31, 31, 63, 63, 63, 63));
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(fields, _mm_setr_epi16(527, 527, 527, 527, 259, 259, 259, 259)),
                                        _mm_setr_epi16(23, 23, 23, 23, 33, 33, 33, 33)),
                          6);
}

[[gnu::target("ssse3")]] inline __m128i widenBlue(__m128i endpoint)
{
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(endpoint, _mm_set1_epi16(31)), _mm_set1_epi16(527)),
                      _mm_set1_epi16(23)),
        6);
}

// The four palette entries from both endpoints' values, lane by lane:
// (3 e0 + 1) / 3, (3 e1 + 1) / 3, (2 e0 + e1 + 1) / 3, (e0 + 2 e1 + 1) / 3,
// twice over; x * 21846 >> 16 is x / 3 rounded down for x below 2^15.
[[gnu::target("ssse3")]] inline __m128i fourEntries(__m128i e0, __m128i e1)
{
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(e0, _mm_setr_epi16(3, 0, 2, 1, 3, 0, 2, 1)),
                                                    _mm_mullo_epi16(e1, _mm_setr_epi16(0, 3, 1, 2, 0, 3, 1, 2))),
                                      _mm_set1_epi16(1));
    return _mm_mulhi_epu16(sum, _mm_set1_epi16(21846));
}

[[gnu::target("ssse3")]] inline __m128 lowToFloat(__m128i values)
{
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(values, values), 16));
}

[[gnu::target("ssse3")]] inline __m128 highToFloat(__m128i values)
{
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(values, values), 16));
}

// floor(quotient) as whole numbers, and where the quotient is whole. The
// quotients are single-precision divisions of whole numbers of at most 2^15
// by divisors from 8 to 263: a quotient that is not whole lies at least
// 1 / 263 from every whole number, far more than its one rounding moves it.
[[gnu::target("ssse3")]] inline __m128i floorOf(__m128 quotient, __m128& whole)
{
    const __m128i truncated = _mm_cvttps_epi32(quotient);
    const __m128 back = _mm_cvtepi32_ps(truncated);
    whole = _mm_cmpeq_ps(back, quotient);
    return _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(back, quotient)));
}

// Four offsets (32-bit lanes) as eight 16-bit lanes, the offsets and then
// their negations: packed to unsigned bytes, these are each offset's add,
// max(offset, 0), and take-away, max(-offset, 0), clamped to 255.
[[gnu::target("ssse3")]] inline __m128i addAndTakeAway(__m128i offsets)
{
    return _mm_packs_epi32(offsets, _mm_sub_epi32(_mm_setzero_si128(), offsets));
}

// A HAP Q block's colour tables (bytes 8 to 15 of `block`): red's adds and
// take-aways in bytes 0 to 7 of redGreen, green's in 8 to 15, blue's in 0 to
// 7 of blue. False where a channel needs the formula.
[[gnu::target("ssse3")]] inline bool colourTables(const std::uint8_t* block, __m128i& redGreen, __m128i& blue)
{
    const __m128i endpoints = _mm_cvtsi32_si128(static_cast<int>(load32HAPBlockDecoder(block + 8)));
    const __m128i c0 = _mm_shuffle_epi8(endpoints, _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1));
    const __m128i c1 = _mm_shuffle_epi8(endpoints, _mm_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3));
    const __m128i rg = fourEntries(widenRedGreen(c0), widenRedGreen(c1));  // r of entries 0-3, then g
    const __m128i b = fourEntries(widenBlue(c0), widenBlue(c1));           // b of entries 0-3, twice
    const __m128i gr = _mm_shuffle_epi32(rg, 0x4E);
    const __m128i c128 = _mm_set1_epi16(128);
    // 8 (r - g), 8 (g - 128); 8 (256 - r - g), 256 (r - 128): all fit 16 bits.
    const __m128i redGreenNumerators = _mm_slli_epi16(_mm_sub_epi16(rg, _mm_unpacklo_epi64(gr, c128)), 3);
    const __m128i blueCoNumerators =
        _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi64(_mm_set1_epi16(256), rg),
                                      _mm_unpacklo_epi64(_mm_add_epi16(rg, gr), c128)),
                        _mm_setr_epi16(8, 8, 8, 8, 256, 256, 256, 256));
    const __m128 divisor = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_add_epi16(b, _mm_set1_epi16(8)), _mm_setzero_si128()));
    __m128 redWhole;
    __m128 greenWhole;
    __m128 blueWhole;
    __m128 coWhole;
    const __m128i red = floorOf(_mm_div_ps(lowToFloat(redGreenNumerators), divisor), redWhole);
    const __m128i green = floorOf(_mm_div_ps(highToFloat(redGreenNumerators), divisor), greenWhole);
    const __m128i blueOffsets = floorOf(_mm_div_ps(lowToFloat(blueCoNumerators), divisor), blueWhole);
    floorOf(_mm_div_ps(highToFloat(blueCoNumerators), divisor), coWhole);
    if (_mm_movemask_ps(_mm_andnot_ps(coWhole, _mm_or_ps(redWhole, blueWhole))) != 0)
        return false;
    redGreen = _mm_packus_epi16(addAndTakeAway(red), addAndTakeAway(green));
    blue = _mm_packus_epi16(addAndTakeAway(blueOffsets), _mm_setzero_si128());
    return true;
}

// One HAP Q block's four rows of four BGRA pixels; false where the block
// needs the formula.
[[gnu::target("ssse3")]] inline bool ycocgBlockSSSE3(const std::uint8_t* block, const std::uint8_t* alphaBlock,
                                                     __m128i rows[4])
{
    __m128i redGreen;
    __m128i blueTable;
    if (!colourTables(block, redGreen, blueTable))
        return false;
    const __m128i luma = _mm_shuffle_epi8(eightValues(block),
                                          spreadIndices<3>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(block)),
                                                           kThreeBitSpread));
    const __m128i entry =
        spreadIndices<2>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 8)), kTwoBitSpread);
    const __m128i takeAway = _mm_add_epi8(entry, _mm_set1_epi8(4));
    const __m128i red = _mm_subs_epu8(_mm_adds_epu8(luma, _mm_shuffle_epi8(redGreen, entry)),
                                      _mm_shuffle_epi8(redGreen, takeAway));
    const __m128i green =
        _mm_subs_epu8(_mm_adds_epu8(luma, _mm_shuffle_epi8(redGreen, _mm_add_epi8(entry, _mm_set1_epi8(8)))),
                      _mm_shuffle_epi8(redGreen, _mm_add_epi8(entry, _mm_set1_epi8(12))));
    const __m128i blue = _mm_subs_epu8(_mm_adds_epu8(luma, _mm_shuffle_epi8(blueTable, entry)),
                                       _mm_shuffle_epi8(blueTable, takeAway));
    const __m128i alpha =
        alphaBlock == nullptr
            ? _mm_set1_epi8(-1)
            : _mm_shuffle_epi8(eightValues(alphaBlock),
                               spreadIndices<3>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alphaBlock)),
                                                kThreeBitSpread));
    const __m128i blueGreenLow = _mm_unpacklo_epi8(blue, green);
    const __m128i blueGreenHigh = _mm_unpackhi_epi8(blue, green);
    const __m128i redAlphaLow = _mm_unpacklo_epi8(red, alpha);
    const __m128i redAlphaHigh = _mm_unpackhi_epi8(red, alpha);
    rows[0] = _mm_unpacklo_epi16(blueGreenLow, redAlphaLow);
    rows[1] = _mm_unpackhi_epi16(blueGreenLow, redAlphaLow);
    rows[2] = _mm_unpacklo_epi16(blueGreenHigh, redAlphaHigh);
    rows[3] = _mm_unpackhi_epi16(blueGreenHigh, redAlphaHigh);
    return true;
}

[[gnu::target("ssse3")]] void walkYCoCgSSSE3(const std::uint8_t* source, std::size_t count, const std::uint8_t* alpha,
                                             const HAPBlockDecoder::Destination& d, int firstBlockRow, int endBlockRow)
{
    if (d.height <= 0 || d.width <= 0 || source == nullptr || d.pixels == nullptr)
        return;
    const int across = HAPBlockDecoder::blocksAcross(d.width);
    const std::size_t held = count / 16;
    Texels texels{};
    for (int by = std::max(firstBlockRow, 0); by < std::min(endBlockRow, HAPBlockDecoder::blocksDown(d.height)); ++by) {
        const bool fullRows = by * 4 + 4 <= d.height;
        std::uint8_t* line = d.pixels + static_cast<std::size_t>(by) * 4 * d.bytesPerRow;
        for (int bx = 0; bx < across; ++bx, line += 16) {
            const std::size_t k = static_cast<std::size_t>(by) * static_cast<std::size_t>(across)
                                  + static_cast<std::size_t>(bx);
            if (k >= held)
                return;
            const std::uint8_t* block = source + k * 16;
            const std::uint8_t* alphaBlock = alpha != nullptr ? alpha + k * 8 : nullptr;
            __m128i rows[4];
            if (!ycocgBlockSSSE3(block, alphaBlock, rows)) {
                decodeYCoCgBlock(block, alphaBlock, texels);
                storeBlock(d, bx, by, texels);
            } else if (fullRows && bx * 4 + 4 <= d.width) {
                for (int r = 0; r < 4; ++r)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + r * d.bytesPerRow), rows[r]);
            } else {
                for (int r = 0; r < 4; ++r)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(texels.data() + 4 * r), rows[r]);
                storeBlock(d, bx, by, texels);
            }
        }
    }
}

#endif  // TV_HAP_X86_VECTOR_PATHS

constexpr std::uint32_t kPartitionsTwoSubsets[64] = {
    0x50505050, 0x40404040, 0x54545454, 0x54505040, 0x50404000, 0x55545450, 0x55545040, 0x54504000,
    0x50400000, 0x55555450, 0x55544000, 0x54400000, 0x55555440, 0x55550000, 0x55555500, 0x55000000,
    0x55150100, 0x00004054, 0x15010000, 0x00405054, 0x00004050, 0x15050100, 0x05010000, 0x40505054,
    0x00404050, 0x05010100, 0x14141414, 0x05141450, 0x01155440, 0x00555500, 0x15014054, 0x05414150,
    0x44444444, 0x55005500, 0x11441144, 0x05055050, 0x05500550, 0x11114444, 0x41144114, 0x44111144,
    0x15055054, 0x01055040, 0x05041050, 0x05455150, 0x14414114, 0x50050550, 0x41411414, 0x00141400,
    0x00041504, 0x00105410, 0x10541000, 0x04150400, 0x50410514, 0x41051450, 0x05415014, 0x14054150,
    0x41050514, 0x41505014, 0x40011554, 0x54150140, 0x50505500, 0x00555050, 0x15151010, 0x54540404,
};

constexpr std::uint32_t kPartitionsThreeSubsets[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

constexpr std::uint8_t kAnchorSecondOfTwo[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 2, 8, 2, 2, 8, 8, 15, 2, 8, 2, 2, 8, 8, 2, 2,
    15, 15, 6, 8, 2, 8, 15, 15, 2, 8, 2, 2, 2, 15, 15, 6,
    6, 2, 6, 8, 15, 15, 2, 2, 15, 15, 15, 15, 15, 2, 2, 15,
};

constexpr std::uint8_t kAnchorSecondOfThree[64] = {
    3, 3, 15, 15, 8, 3, 15, 15, 8, 8, 6, 6, 6, 5, 3, 3,
    3, 3, 8, 15, 3, 3, 6, 10, 5, 8, 8, 6, 8, 5, 15, 15,
    8, 15, 3, 5, 6, 10, 8, 15, 15, 3, 15, 5, 15, 15, 15, 15,
    3, 15, 5, 5, 5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3, 3,
};

constexpr std::uint8_t kAnchorThirdOfThree[64] = {
    15, 8, 8, 3, 15, 15, 3, 8, 15, 15, 15, 15, 15, 15, 15, 8,
    15, 8, 15, 3, 15, 8, 15, 8, 3, 15, 6, 10, 15, 15, 10, 8,
    15, 3, 15, 10, 10, 8, 9, 10, 6, 15, 8, 15, 3, 6, 6, 8,
    15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3, 15, 15, 8,
};

struct BC7Mode {
    int subsets;
    int partitionBits;
    int rotationBits;
    int indexSelectionBits;
    int colourBits;
    int alphaBits;
    int endpointPBits;
    int sharedPBits;
    int indexBits;
    int secondaryIndexBits;
};

constexpr BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0},
    {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3},
    {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0},
    {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

constexpr std::uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr std::uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr std::uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

const std::uint8_t* weightsFor(int bits)
{
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

// Reads fields least significant bit first across the block's two 64-bit
// little-endian halves.
class BitReader {
public:
    explicit BitReader(const std::uint8_t* block) : low_(load64(block)), high_(load64(block + 8)) {}

    int read(int bits)
    {
        if (bits == 0)
            return 0;
        std::uint64_t value;
        if (position_ >= 64) {
            value = high_ >> (position_ - 64);
        } else {
            value = low_ >> position_;
            if (position_ + bits > 64)
                value |= high_ << (64 - position_);
        }
        position_ += bits;
        return static_cast<int>(value & ((std::uint64_t{1} << bits) - 1));
    }

private:
    std::uint64_t low_;
    std::uint64_t high_;
    int position_ = 0;
};

// Widens a field of `bits` bits to 8 by repeating its top bits.
inline int widen(int value, int bits)
{
    value <<= 8 - bits;
    return value | (value >> bits);
}

inline int interpolate(int e0, int e1, int weight)
{
    return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
}

}  // namespace

void HAPBlockDecoder::decodeBC7Block(const std::uint8_t* block, std::array<std::uint32_t, 16>& texels)
{
    if (block[0] == 0) {
        texels.fill(0);
        return;
    }
    const int modeIndex = __builtin_ctz(block[0]);
    const BC7Mode& mode = kBC7Modes[modeIndex];
    BitReader bits(block);
    bits.read(modeIndex + 1);
    const int partition = bits.read(mode.partitionBits);
    const int rotation = bits.read(mode.rotationBits);
    const int indexSelection = bits.read(mode.indexSelectionBits);

    const int endpointCount = mode.subsets * 2;
    int endpoints[6][4] = {};  // [endpoint][r, g, b, a]
    for (int channel = 0; channel < 3; ++channel)
        for (int e = 0; e < endpointCount; ++e)
            endpoints[e][channel] = bits.read(mode.colourBits);
    for (int e = 0; e < endpointCount; ++e)
        endpoints[e][3] = bits.read(mode.alphaBits);

    int pBits[6] = {};
    if (mode.endpointPBits != 0) {
        for (int e = 0; e < endpointCount; ++e)
            pBits[e] = bits.read(1);
    } else if (mode.sharedPBits != 0) {
        for (int s = 0; s < mode.subsets; ++s)
            pBits[2 * s] = pBits[2 * s + 1] = bits.read(1);
    }
    const bool hasPBits = mode.endpointPBits != 0 || mode.sharedPBits != 0;
    for (int e = 0; e < endpointCount; ++e) {
        for (int channel = 0; channel < 4; ++channel) {
            const int fieldBits = channel == 3 ? mode.alphaBits : mode.colourBits;
            if (fieldBits == 0) {
                endpoints[e][channel] = 255;
                continue;
            }
            if (hasPBits)
                endpoints[e][channel] = widen((endpoints[e][channel] << 1) | pBits[e], fieldBits + 1);
            else
                endpoints[e][channel] = widen(endpoints[e][channel], fieldBits);
        }
    }

    std::uint32_t subsetMap = 0;  // 2 bits per texel
    int anchorB = -1;
    int anchorC = -1;
    if (mode.subsets == 2) {
        subsetMap = kPartitionsTwoSubsets[partition];
        anchorB = kAnchorSecondOfTwo[partition];
    } else if (mode.subsets == 3) {
        subsetMap = kPartitionsThreeSubsets[partition];
        anchorB = kAnchorSecondOfThree[partition];
        anchorC = kAnchorThirdOfThree[partition];
    }

    int primary[16];
    for (int n = 0; n < 16; ++n) {
        const bool anchor = n == 0 || n == anchorB || n == anchorC;
        primary[n] = bits.read(mode.indexBits - (anchor ? 1 : 0));
    }
    int secondary[16] = {};
    if (mode.secondaryIndexBits != 0)
        for (int n = 0; n < 16; ++n)
            secondary[n] = bits.read(mode.secondaryIndexBits - (n == 0 ? 1 : 0));

    const std::uint8_t* primaryWeights = weightsFor(mode.indexBits);
    const std::uint8_t* secondaryWeights = weightsFor(mode.secondaryIndexBits);
    for (int n = 0; n < 16; ++n) {
        const int subset = static_cast<int>((subsetMap >> (2 * n)) & 3);
        const int* e0 = endpoints[2 * subset];
        const int* e1 = endpoints[2 * subset + 1];
        int colourWeight = primaryWeights[primary[n]];
        int alphaWeight = colourWeight;
        if (mode.secondaryIndexBits != 0) {
            if (indexSelection == 0) {
                alphaWeight = secondaryWeights[secondary[n]];
            } else {
                colourWeight = secondaryWeights[secondary[n]];
                alphaWeight = primaryWeights[primary[n]];
            }
        }
        int rgba[4] = {interpolate(e0[0], e1[0], colourWeight), interpolate(e0[1], e1[1], colourWeight),
                       interpolate(e0[2], e1[2], colourWeight), interpolate(e0[3], e1[3], alphaWeight)};
        if (rotation != 0)
            std::swap(rgba[3], rgba[rotation - 1]);
        texels[n] = bgra(static_cast<std::uint32_t>(rgba[0]), static_cast<std::uint32_t>(rgba[1]),
                         static_cast<std::uint32_t>(rgba[2]), static_cast<std::uint32_t>(rgba[3]));
    }
}

void HAPBlockDecoder::decodeBlockRows(Format format, const std::uint8_t* source, std::size_t count,
                                      const std::uint8_t* alpha, const Destination& destination, int firstBlockRow,
                                      int endBlockRow)
{
    switch (format) {
    case Format::dxt1:
        walk<decodeDXT1Block, 8, 0>(source, count, nullptr, destination, firstBlockRow, endBlockRow);
        break;
    case Format::dxt5:
        walk<decodeDXT5Block, 16, 0>(source, count, nullptr, destination, firstBlockRow, endBlockRow);
        break;
    case Format::scaledYCoCg: {
        static const YCoCgPath fastest = runs(YCoCgPath::ssse3) ? YCoCgPath::ssse3 : YCoCgPath::portable;
        decodeYCoCgBlockRows(fastest, source, count, alpha, destination, firstBlockRow, endBlockRow);
        break;
    }
    case Format::bc4:
        walk<decodeBC4Block, 8, 0>(source, count, nullptr, destination, firstBlockRow, endBlockRow);
        break;
    case Format::bc7:
        walk<decodeBC7BlockEntry, 16, 0>(source, count, nullptr, destination, firstBlockRow, endBlockRow);
        break;
    }
}

bool HAPBlockDecoder::runs(YCoCgPath path)
{
    switch (path) {
    case YCoCgPath::portable:
        return true;
    case YCoCgPath::ssse3:
#ifdef TV_HAP_X86_VECTOR_PATHS
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
#else
        return false;
#endif
    }
    return false;
}

void HAPBlockDecoder::decodeYCoCgBlockRows(YCoCgPath path, const std::uint8_t* source, std::size_t count,
                                           const std::uint8_t* alpha, const Destination& destination,
                                           int firstBlockRow, int endBlockRow)
{
#ifdef TV_HAP_X86_VECTOR_PATHS
    if (path == YCoCgPath::ssse3) {
        walkYCoCgSSSE3(source, count, alpha, destination, firstBlockRow, endBlockRow);
        return;
    }
#endif
    walk<decodeYCoCgBlock, 16, 8>(source, count, alpha, destination, firstBlockRow, endBlockRow);
}

namespace {
void decodeWhole(HAPBlockDecoder::Format format, const std::uint8_t* source, std::size_t count,
                 const std::uint8_t* alpha, std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow)
{
    HAPBlockDecoder::decodeBlockRows(format, source, count, alpha, {pixels, width, height, bytesPerRow}, 0,
                                     HAPBlockDecoder::blocksDown(height));
}
}  // namespace

void HAPBlockDecoder::decodeDXT1(const std::uint8_t* source, std::size_t count, std::uint8_t* destination,
                                 int width, int height, std::size_t bytesPerRow)
{
    decodeWhole(Format::dxt1, source, count, nullptr, destination, width, height, bytesPerRow);
}

void HAPBlockDecoder::decodeDXT5(const std::uint8_t* source, std::size_t count, std::uint8_t* destination,
                                 int width, int height, std::size_t bytesPerRow)
{
    decodeWhole(Format::dxt5, source, count, nullptr, destination, width, height, bytesPerRow);
}

void HAPBlockDecoder::decodeYCoCgDXT5(const std::uint8_t* source, std::size_t count, std::uint8_t* destination,
                                      int width, int height, std::size_t bytesPerRow, const std::uint8_t* alpha)
{
    decodeWhole(Format::scaledYCoCg, source, count, alpha, destination, width, height, bytesPerRow);
}

void HAPBlockDecoder::decodeBC4Alpha(const std::uint8_t* source, std::size_t count, std::uint8_t* destination,
                                     int width, int height, std::size_t bytesPerRow)
{
    decodeWhole(Format::bc4, source, count, nullptr, destination, width, height, bytesPerRow);
}

void HAPBlockDecoder::decodeBC7(const std::uint8_t* source, std::size_t count, std::uint8_t* destination,
                                int width, int height, std::size_t bytesPerRow)
{
    decodeWhole(Format::bc7, source, count, nullptr, destination, width, height, bytesPerRow);
}

}  // namespace tv::media
