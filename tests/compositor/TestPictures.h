#pragma once
// Small pictures for the image-graph tests: buffers made from rows of
// premultiplied 8-bit RGBA values (top row first, as buffers hold them),
// pixels read back the same way, and renders through the CPU evaluator.
// Main thread of the tests.

#include "compositor/ImageRect.h"
#include "media/PixelBuffer.h"

#include <array>
#include <memory>
#include <ostream>
#include <vector>

namespace tv::compositor {
class ImageGraph;
}

namespace tv::test::pictures {

// Premultiplied R, G, B, A on a 0-255 scale.
using Pixel = std::array<int, 4>;
using Rows = std::vector<std::vector<Pixel>>;

inline constexpr Pixel kClear{0, 0, 0, 0};
inline constexpr Pixel kRed{255, 0, 0, 255};
inline constexpr Pixel kGreen{0, 255, 0, 255};
inline constexpr Pixel kBlue{0, 0, 255, 255};
inline constexpr Pixel kWhite{255, 255, 255, 255};
inline constexpr Pixel kBlack{0, 0, 0, 255};

// `rows` top row first; every row as long as the first.
[[nodiscard]] std::shared_ptr<media::PixelBuffer> picture(const Rows& rows,
                                                          media::PixelFormat format = media::PixelFormat::bgra8);
// One row.
[[nodiscard]] std::shared_ptr<media::PixelBuffer> row(const std::vector<Pixel>& pixels,
                                                      media::PixelFormat format = media::PixelFormat::bgra8);
// An asymmetric test card of any size: red rises to the right, green
// upwards in the buffer's rows (down the picture), blue in a diagonal
// pattern; the top-left quarter is half transparent and the last column
// clear (premultiplied throughout).
[[nodiscard]] std::shared_ptr<media::PixelBuffer> testCard(int width, int height,
                                                           media::PixelFormat format = media::PixelFormat::bgra8);
// The pixel in column x of buffer row y (rows counted from the top), on a
// 0-255 scale (half floats rounded to the nearest level).
[[nodiscard]] Pixel pixelAt(const media::PixelBuffer& buffer, int x, int y);
// Every pixel, top row first.
[[nodiscard]] Rows pixels(const media::PixelBuffer& buffer);
// `image` over `bounds` rendered on the CPU into a new buffer of that size;
// nullptr (and a test failure) when the render fails.
[[nodiscard]] std::shared_ptr<media::PixelBuffer> renderOnCpu(const compositor::ImageGraph& image,
                                                              const compositor::ImageRect& bounds,
                                                              media::PixelFormat format = media::PixelFormat::bgra8);
// The largest difference between two buffers' pixels, channel by channel
// on a 0-255 scale; a large value when their sizes differ.
[[nodiscard]] double largestDifference(const media::PixelBuffer& a, const media::PixelBuffer& b);

}  // namespace tv::test::pictures

namespace tv::compositor {
// Readable rectangles in failure messages.
void PrintTo(const ImageRect& rect, std::ostream* out);
}  // namespace tv::compositor
