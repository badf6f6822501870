#pragma once
// Reads one pixel of a PixelBuffer as R, G, B, A on a 0-255 scale, whatever
// its format, for probing decoded images in tests.

#include "media/PixelBuffer.h"

#include <QString>

#include <array>

namespace tv::test {

struct ProbedPixel {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
};

[[nodiscard]] ProbedPixel probePixel(const media::PixelBuffer& buffer, int x, int y);

// R, G, B, A of one pixel of an rgba16f buffer, as stored.
[[nodiscard]] std::array<float, 4> halfAt(const media::PixelBuffer& buffer, int x, int y);

// A fixture file, by its path below the fixture folder.
[[nodiscard]] QString fixturePath(const QString& relativePath);

}  // namespace tv::test
