#pragma once
// Reads the numbered clips of scripts/fixtures.d/numbered.sh back: which
// clip and frame a program frame shows, or that it is black. Each frame is
// one flat colour; the centre pixel is read, so letterboxing or a small
// overlay elsewhere does not matter. Header only; any thread.

#include "media/PixelBuffer.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace tv::test {

struct NumberedFrame {
    int clip = 0;
    int frame = 0;
    friend bool operator==(const NumberedFrame&, const NumberedFrame&) = default;
};

// What the picture says.
struct NumberedPicture {
    bool black = false;                 // every channel below 8 levels
    std::optional<NumberedFrame> frame;  // a numbered frame (neither black nor anything else)
};

inline NumberedPicture readNumberedPixel(int red, int green, int blue)
{
    if (red < 8 && green < 8 && blue < 8)
        return {true, std::nullopt};
    // Every channel is written as k * 16 + 8 (blue: clip * 64 + k * 16 + 8);
    // both codecs move it by a few levels at most.
    auto level = [](int v) { return int(std::lround((v - 8) / 16.0)); };
    const int lowBits = level(red);
    const int middleBits = level(green);
    const int clip = (blue - 8 + 8) / 64;
    const int highBits = level(blue - clip * 64);
    if (lowBits < 0 || lowBits > 15 || middleBits < 0 || middleBits > 15 || highBits < 0 || highBits > 3 ||
        clip < 0 || clip > 3)
        return {};
    return {false, NumberedFrame{clip, highBits * 256 + middleBits * 16 + lowBits}};
}

// The centre pixel of a BGRA frame.
inline NumberedPicture readNumberedPicture(const media::PixelBuffer& buffer)
{
    if (buffer.width() < 1 || buffer.height() < 1)
        return {};
    const std::uint8_t* pixel = buffer.row(buffer.height() / 2) + std::size_t(buffer.width() / 2) * 4;
    return readNumberedPixel(pixel[2], pixel[1], pixel[0]);
}

}  // namespace tv::test
