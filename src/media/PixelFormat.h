#pragma once
// The pixel layouts of decoded frames, stills and patterns. Any thread.

#include <cstdint>

namespace tv::media {

enum class PixelFormat {
    bgra8,    // 8-bit B, G, R, A in memory order; 4 bytes per pixel
    rgba16f,  // 16-bit half floats R, G, B, A; 8 bytes per pixel
};

[[nodiscard]] constexpr int bytesPerPixel(PixelFormat format)
{
    return format == PixelFormat::rgba16f ? 8 : 4;
}

}  // namespace tv::media
