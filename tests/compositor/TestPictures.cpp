/*
 * Test helpers that build pixel buffers from rows of 0–255 RGBA integers, read them back, render
 * an image graph on the CPU and measure how far two buffers differ. The bgra8 format stores each
 * pixel as four bytes in B, G, R, A order. Every other format is treated as four half floats per
 * pixel scaled to 0–1. picture and pixelAt undo each other for both layouts, with rounding on the
 * half-float path. Failures surface as gtest failures or a large sentinel value.
 */
#include "TestPictures.h"

#include "compositor/CpuImageEvaluator.h"
#include "compositor/ImageGraph.h"

#include <gtest/gtest.h>

#include <QFloat16>

#include <cmath>
#include <cstring>

namespace tv::test::pictures {

std::shared_ptr<media::PixelBuffer> picture(const Rows& rows, media::PixelFormat format)
{
    const int height = static_cast<int>(rows.size());
    // Width comes from the first row only, so every row must be at least that long; an empty Rows
    // asks for a 0x0 buffer.
    const int width = height > 0 ? static_cast<int>(rows.front().size()) : 0;
    auto buffer = media::PixelBuffer::create(width, height, format);
    if (!buffer)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = buffer->row(y);
        for (int x = 0; x < width; ++x) {
            const Pixel& p = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // Red and blue swap places: {255, 0, 0, 255} is stored as the bytes 0, 0, 255, 255.
            if (format == media::PixelFormat::bgra8) {
                line[4 * x + 0] = static_cast<std::uint8_t>(p[2]);
                line[4 * x + 1] = static_cast<std::uint8_t>(p[1]);
                line[4 * x + 2] = static_cast<std::uint8_t>(p[0]);
                line[4 * x + 3] = static_cast<std::uint8_t>(p[3]);
            } else {
                // Each pixel takes 8 bytes as four 2-byte halves, so 255 becomes 1.0 and 128 about
                // 0.502.
                const std::array<qfloat16, 4> half{qfloat16(p[0] / 255.0f), qfloat16(p[1] / 255.0f),
                                                   qfloat16(p[2] / 255.0f), qfloat16(p[3] / 255.0f)};
                std::memcpy(line + 8 * x, half.data(), sizeof(half));
            }
        }
    }
    buffer->markModified();
    return buffer;
}

std::shared_ptr<media::PixelBuffer> row(const std::vector<Pixel>& pixels, media::PixelFormat format)
{
    return picture(Rows{pixels}, format);
}

std::shared_ptr<media::PixelBuffer> testCard(int width, int height, media::PixelFormat format)
{
    Rows rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The last column is fully transparent, the top-left quadrant is half transparent and
            // the rest is opaque; for a 4x4 card, x=3 gives 0, and x<2 with y<2 gives 128.
            const int alpha = x == width - 1 ? 0 : (x < width / 2 && y < height / 2 ? 128 : 255);
            // Red ramps across the width: with width 5, x=2 gives 255*2/4 = 127.
            const int r = width > 1 ? 255 * x / (width - 1) : 0;
            const int g = height > 1 ? 255 * y / (height - 1) : 0;
            // Blue varies from pixel to pixel, e.g. x=1, y=1 gives 108.
            const int b = (x * 37 + y * 71) % 256;
            // Colours are premultiplied by alpha: r=255 with alpha 128 gives 128.
            rows[static_cast<std::size_t>(y)].push_back({r * alpha / 255, g * alpha / 255, b * alpha / 255, alpha});
        }
    }
    return picture(rows, format);
}

Pixel pixelAt(const media::PixelBuffer& buffer, int x, int y)
{
    const std::uint8_t* line = buffer.row(y);
    if (buffer.format() == media::PixelFormat::bgra8) {
        const std::uint8_t* p = line + 4 * x;
        return {p[2], p[1], p[0], p[3]};
    }
    std::array<qfloat16, 4> half{};
    std::memcpy(half.data(), line + 8 * x, sizeof(half));
    Pixel out{};
    for (std::size_t c = 0; c < 4; ++c)
        out[c] = static_cast<int>(std::lround(float(half[c]) * 255.0f));
    return out;
}

Rows pixels(const media::PixelBuffer& buffer)
{
    Rows rows(static_cast<std::size_t>(buffer.height()));
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            rows[static_cast<std::size_t>(y)].push_back(pixelAt(buffer, x, y));
    return rows;
}

std::shared_ptr<media::PixelBuffer> renderOnCpu(const compositor::ImageGraph& image,
                                                const compositor::ImageRect& bounds, media::PixelFormat format)
{
    auto target = media::PixelBuffer::create(static_cast<int>(bounds.width()), static_cast<int>(bounds.height()),
                                              format);
    if (!target) {
        ADD_FAILURE() << "no target buffer";
        return nullptr;
    }
    const compositor::CpuImageEvaluator evaluator;
    const model::Result<void> rendered = evaluator.render(image, bounds, *target);
    if (!rendered) {
        ADD_FAILURE() << "the CPU render failed: " << rendered.error().toStdString();
        return nullptr;
    }
    return target;
}

double largestDifference(const media::PixelBuffer& a, const media::PixelBuffer& b)
{
    // Buffers of different sizes return a value far above any channel difference, so any tolerance
    // check fails.
    if (a.width() != b.width() || a.height() != b.height())
        return 1e9;
    double largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                double va = 0;
                double vb = 0;
                // The same channel is read from both buffers, which may have different formats.
                for (const auto& [buffer, value] : {std::pair{&a, &va}, std::pair{&b, &vb}}) {
                    const std::uint8_t* line = buffer->row(y);
                    if (buffer->format() == media::PixelFormat::bgra8) {
                        // Maps the RGBA channel index to its byte within a BGRA pixel.
                        static constexpr int kOffset[] = {2, 1, 0, 3};
                        *value = line[4 * x + kOffset[c]];
                    } else {
                        qfloat16 half;
                        // Half values are scaled but not rounded, so differences can be
                        // fractional.
                        std::memcpy(&half, line + 8 * x + 2 * c, sizeof(half));
                        *value = 255.0 * float(half);
                    }
                }
                largest = std::max(largest, std::abs(va - vb));
            }
        }
    }
    return largest;
}

}  // namespace tv::test::pictures

namespace tv::compositor {
// Lets gtest print an ImageRect in assertion messages as its two corners.
void PrintTo(const ImageRect& rect, std::ostream* out)
{
    *out << "(" << rect.minX << ", " << rect.minY << ") - (" << rect.maxX << ", " << rect.maxY << ")";
}
}  // namespace tv::compositor
