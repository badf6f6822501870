#pragma once
// PoolKey: the width, height (pixels) and pixel format that identify one
// pixel-buffer pool in a renderer's pool table. Plain value; any thread.

#include "media/PixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tv::compositor {

struct PoolKey {
    std::int64_t width = 0;
    std::int64_t height = 0;
    media::PixelFormat pixelFormat = media::PixelFormat::bgra8;

    friend constexpr bool operator==(const PoolKey&, const PoolKey&) = default;
};

}  // namespace tv::compositor

template <>
struct std::hash<tv::compositor::PoolKey> {
    std::size_t operator()(const tv::compositor::PoolKey& key) const noexcept
    {
        std::size_t seed = std::hash<std::int64_t>{}(key.width);
        const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        mix(std::hash<std::int64_t>{}(key.height));
        mix(std::hash<int>{}(static_cast<int>(key.pixelFormat)));
        return seed;
    }
};
