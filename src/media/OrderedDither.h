#pragma once
// The standard 8 x 8 ordered-dither (Bayer) index matrix, values 0 to 63,
// used when deeper samples are reduced to 8 bits: v16 -> min((v16 + 4 B) / 256, 255).
// Constant data; any thread.

#include <array>
#include <cstdint>

namespace tv::media {

inline constexpr std::array<std::array<std::uint8_t, 8>, 8> kOrderedDither8x8 = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

}  // namespace tv::media
