#pragma once
// StillPicture: a decoded still image on its way from a reader (FFmpeg's
// image decoders, libheif) to StillImagePixelConverter. It hands out its rows
// as 16-bit R, G, B, A with straight alpha, with the colour space its values
// are encoded in and whether the source had more than 8 bits or floats. Rows
// are produced one at a time so that no full-size intermediate copy is made.
// A value owned by one decoding call; readRow() on that call's thread.

#include <QColorSpace>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace tv::media {

struct StillPicture {
    static constexpr int kComponents = 4;               // R, G, B, A samples a pixel
    static constexpr std::uint16_t kOpaque16 = 0xFFFF;  // full alpha

    int width = 0;
    int height = 0;
    bool deep = false;
    QColorSpace colorSpace;
    std::function<void(int y, std::uint16_t* out)> readRow;  // out: width x 4 samples
};

// Widens a code value of `depth` bits to 16 bits, full scale to full scale.
[[nodiscard]] inline std::uint16_t widenSampleTo16(std::uint32_t value, int depth)
{
    if (depth == 16)
        return static_cast<std::uint16_t>(value);
    if (depth > 16)
        return static_cast<std::uint16_t>(value >> (depth - 16));
    const std::uint32_t maximum = (1u << depth) - 1u;
    return static_cast<std::uint16_t>((std::min(value, maximum) * 65535u + maximum / 2) / maximum);
}

}  // namespace tv::media
