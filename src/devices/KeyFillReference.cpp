/*
 * Builds the key or fill picture on the CPU, pixel by pixel, into a new buffer of the source's
 * size and format. It reads and writes each row through row(y) and marks the result modified
 * before returning it. If the output buffer cannot be created, it returns nullptr and computes
 * nothing.
 */
#include "devices/KeyFillReference.h"

#include "media/PixelBuffer.h"

#include <QFloat16>

#include <algorithm>
#include <cstring>

namespace tv::devices {

namespace {

constexpr int kChannels = 4;

}  // namespace

std::shared_ptr<media::PixelBuffer> keyFillReference(const media::PixelBuffer& source, KeyFillProcessor::Split split)
{
    std::shared_ptr<media::PixelBuffer> out = media::PixelBuffer::create(source.width(), source.height(), source.format());
    if (!out)
        return nullptr;
    const bool key = split == KeyFillProcessor::Split::key;
    for (int y = 0; y < source.height(); ++y) {
        const std::uint8_t* in = source.row(y);
        std::uint8_t* to = out->row(y);
        // BGRA8 keeps alpha in byte 3: the pixel (10, 20, 30, 128) gives the key (128, 128, 128,
        // 255) and the fill (10, 20, 30, 255).
        if (source.format() == media::PixelFormat::bgra8) {
            for (int x = 0; x < source.width(); ++x) {
                const std::uint8_t* p = in + static_cast<std::size_t>(x) * kChannels;
                std::uint8_t* q = to + static_cast<std::size_t>(x) * kChannels;
                if (key) {
                    q[0] = q[1] = q[2] = p[3];
                } else {
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                }
                q[3] = 255;
            }
        } else {
            // Any other format is read as four half floats per pixel through memcpy; a key alpha
            // of 1.5 becomes 1.0, while fill colour is copied unclamped.
            for (int x = 0; x < source.width(); ++x) {
                qfloat16 p[kChannels];
                std::memcpy(p, in + static_cast<std::size_t>(x) * sizeof p, sizeof p);
                qfloat16 q[kChannels];
                if (key) {
                    const qfloat16 alpha(std::clamp(static_cast<float>(p[3]), 0.0f, 1.0f));
                    q[0] = q[1] = q[2] = alpha;
                } else {
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                }
                q[3] = qfloat16(1.0f);
                std::memcpy(to + static_cast<std::size_t>(x) * sizeof q, q, sizeof q);
            }
        }
    }
    out->markModified();
    return out;
}

}  // namespace tv::devices
