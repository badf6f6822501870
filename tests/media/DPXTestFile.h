#pragma once
// Builds DPX files byte by byte for the decoder tests: any bit depth,
// packing, descriptor and byte order, including deliberately broken headers.
// Test code, main thread.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace tv::test {

struct DPXTestImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitsPerSample = 10;
    int descriptor = 50;  // 50 R, G, B; 51 R, G, B, A; 52 A, B, G, R
    int packing = 1;      // 0 packed, 1 filled method A, 2 filled method B
    bool littleEndian = false;
    std::uint32_t statedDataOffset = 2048;  // the value written into the header
    std::uint32_t dataStart = 2048;         // where the pixel data is put
    int encoding = 0;
    bool padLines = false;  // end every line on a whole 32-bit word, as the standard asks
    // Header fields that tell where the pixels are; 0 leaves them unset.
    std::uint32_t elementDataOffset = 0;
    std::uint32_t genericHeaderSize = 0;
    std::uint32_t industryHeaderSize = 0;
    bool statesFileSize = false;      // write the size up to the end of the pixels into the header
    std::uint32_t trailingBytes = 0;  // bytes of 0x5A appended after the pixels, beyond the stated size
    // Code values R, G, B, A per pixel, row by row; A is written only with
    // descriptors 51 and 52 at 8 and 16 bits.
    std::vector<std::array<std::uint16_t, 4>> pixels;

    // An image of w x h pixels where every pixel is `value`.
    static DPXTestImage flat(std::uint32_t w, std::uint32_t h, std::array<std::uint16_t, 4> value);
    // An image whose samples vary across the whole code range of `bits`.
    static DPXTestImage ramp(std::uint32_t w, std::uint32_t h, int bits);
};

// The file's bytes: header fields at their SMPTE 268M offsets, pixel data
// from dataStart, then trailingBytes.
[[nodiscard]] QByteArray makeDPX(const DPXTestImage& image);

// The 8-bit value the decoder must make of code value `value` of a `bits`-bit
// sample at column x, row y: the value with the 8 x 8 ordered dither (Bayer)
// scaled to the bits dropped, as the DPX decoder specifies it.
[[nodiscard]] int ditheredTo8Bits(int value, int bits, int x, int y);

}  // namespace tv::test
