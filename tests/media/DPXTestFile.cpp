#include "DPXTestFile.h"

#include <algorithm>

namespace tv::test {

namespace {

void put8(QByteArray& bytes, qsizetype offset, std::uint8_t value)
{
    bytes[offset] = static_cast<char>(value);
}

void put16(QByteArray& bytes, qsizetype offset, std::uint16_t value, bool little)
{
    put8(bytes, offset + (little ? 0 : 1), static_cast<std::uint8_t>(value & 0xFF));
    put8(bytes, offset + (little ? 1 : 0), static_cast<std::uint8_t>(value >> 8));
}

void put32(QByteArray& bytes, qsizetype offset, std::uint32_t value, bool little)
{
    for (int i = 0; i < 4; ++i) {
        const int shift = little ? 8 * i : 8 * (3 - i);
        put8(bytes, offset + i, static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

void append16(QByteArray& bytes, std::uint16_t value, bool little)
{
    const qsizetype at = bytes.size();
    bytes.resize(at + 2);
    put16(bytes, at, value, little);
}

void append32(QByteArray& bytes, std::uint32_t value, bool little)
{
    const qsizetype at = bytes.size();
    bytes.resize(at + 4);
    put32(bytes, at, value, little);
}

}  // namespace

DPXTestImage DPXTestImage::flat(std::uint32_t w, std::uint32_t h, std::array<std::uint16_t, 4> value)
{
    DPXTestImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<std::size_t>(w) * h, value);
    return image;
}

DPXTestImage DPXTestImage::ramp(std::uint32_t w, std::uint32_t h, int bits)
{
    DPXTestImage image;
    image.width = w;
    image.height = h;
    image.bitsPerSample = bits;
    const std::uint32_t maximum = (1u << bits) - 1u;
    const std::uint32_t count = w * h;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Spread over the range, with the extremes included.
        const std::uint32_t r = count > 1 ? static_cast<std::uint32_t>(std::uint64_t{i} * maximum / (count - 1)) : 0;
        const std::uint32_t g = maximum - r;
        const std::uint32_t b = (i * 2654435761u) & maximum;  // scrambled
        const std::uint32_t a = (i * 40503u + 7u) & maximum;
        image.pixels.push_back({static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(g),
                                static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(a)});
    }
    return image;
}

int ditheredTo8Bits(int value, int bits, int x, int y)
{
    static constexpr int kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
    };
    const int b = kBayer[y & 7][x & 7];
    switch (bits) {
    case 10: return std::min((value + b / 16) / 4, 255);
    case 12: return std::min((value + b / 4) / 16, 255);
    case 16: return std::min((value + 4 * b) / 256, 255);
    default: return value;
    }
}

QByteArray makeDPX(const DPXTestImage& image)
{
    const bool le = image.littleEndian;
    QByteArray bytes(static_cast<qsizetype>(image.dataStart), '\0');
    bytes.replace(0, 4, QByteArrayView(le ? "XPDS" : "SDPX", 4));
    put32(bytes, 4, image.statedDataOffset, le);
    put32(bytes, 772, image.width, le);
    put32(bytes, 776, image.height, le);
    put8(bytes, 800, static_cast<std::uint8_t>(image.descriptor));
    put8(bytes, 803, static_cast<std::uint8_t>(image.bitsPerSample));
    put16(bytes, 804, static_cast<std::uint16_t>(image.packing), le);
    put16(bytes, 806, static_cast<std::uint16_t>(image.encoding), le);
    put32(bytes, 808, image.elementDataOffset, le);
    put32(bytes, 24, image.genericHeaderSize, le);
    put32(bytes, 28, image.industryHeaderSize, le);

    const bool alpha = image.descriptor == 51 || image.descriptor == 52;
    // Component order within a pixel: R, G, B, A, or A, B, G, R.
    const std::array<std::size_t, 4> order = image.descriptor == 52 ? std::array<std::size_t, 4>{3, 2, 1, 0}
                                                                     : std::array<std::size_t, 4>{0, 1, 2, 3};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const auto& p = image.pixels[i];
        switch (image.bitsPerSample) {
        case 8:
            for (std::size_t c = 0; c < (alpha ? 4u : 3u); ++c)
                bytes.append(static_cast<char>(p[order[c]]));
            break;
        case 10: {
            const std::uint32_t r = p[0] & 0x3FFu, g = p[1] & 0x3FFu, b = p[2] & 0x3FFu;
            const std::uint32_t word = image.packing == 2 ? (r << 20) | (g << 10) | b : (r << 22) | (g << 12) | (b << 2);
            append32(bytes, word, le);
            break;
        }
        case 12:
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t v = p[static_cast<std::size_t>(c)] & 0xFFFu;
                append16(bytes, image.packing == 1 ? static_cast<std::uint16_t>(v << 4) : v, le);
            }
            break;
        case 16:
            for (std::size_t c = 0; c < (alpha ? 4u : 3u); ++c)
                append16(bytes, p[order[c]], le);
            break;
        default:
            // Unsupported depths: some bytes so that only the depth is wrong.
            append32(bytes, 0, le);
            break;
        }
        const bool lineEnds = image.width > 0 && (i + 1) % image.width == 0;
        if (image.padLines && lineEnds) {
            const qsizetype line = bytes.size() - static_cast<qsizetype>(image.dataStart);
            bytes.append(QByteArray((4 - line % 4) % 4, '\0'));
        }
    }
    if (image.statesFileSize)
        put32(bytes, 16, static_cast<std::uint32_t>(bytes.size()), le);
    bytes.append(QByteArray(static_cast<qsizetype>(image.trailingBytes), '\x5a'));
    return bytes;
}

}  // namespace tv::test
