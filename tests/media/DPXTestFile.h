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
    int descriptor = 50;  // 50 R, G, B; 51 R, G, B, A
    int packing = 1;      // 0 packed, 1 filled method A, 2 filled method B
    bool littleEndian = false;
    std::uint32_t statedDataOffset = 2048;  // the value written into the header
    std::uint32_t dataStart = 2048;         // where the pixel data is put
    int encoding = 0;
    // Code values R, G, B, A per pixel, row by row; A is written only with
    // descriptor 51 at 8 and 16 bits.
    std::vector<std::array<std::uint16_t, 4>> pixels;

    // An image of w x h pixels where every pixel is `value`.
    static DPXTestImage flat(std::uint32_t w, std::uint32_t h, std::array<std::uint16_t, 4> value);
    // An image whose samples vary across the whole code range of `bits`.
    static DPXTestImage ramp(std::uint32_t w, std::uint32_t h, int bits);
};

// The file's bytes: header fields at their SMPTE 268M offsets, pixel data
// from dataStart, nothing after it.
[[nodiscard]] QByteArray makeDPX(const DPXTestImage& image);

}  // namespace tv::test
