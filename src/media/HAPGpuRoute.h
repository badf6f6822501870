#pragma once
// HAPGpuRoute: the GPU path of the HAP decoder, which uploads the compressed
// blocks as they are and has the GPU turn them into BGRA pixels. Implemented
// by the frame bus's GPU side; the decoder falls back to its CPU block
// decoders whenever no route is given, the route is unavailable or a
// conversion reports failure. Implementations are called from decoding
// threads and may block until their GPU work has completed.

#include "media/HAPCodecType.h"

#include <cstddef>
#include <cstdint>

namespace tv::media {

class PixelBuffer;

// One frame's block texture, ready for upload. `alphaBlocks` is set only for
// hapQAlpha frames whose BC4 alpha blocks are present in full.
struct HAPTextureView {
    HAPCodecType kind = HAPCodecType::hap1;  // decoder kind, from the texture format
    const std::uint8_t* blocks = nullptr;
    std::size_t blockBytes = 0;
    const std::uint8_t* alphaBlocks = nullptr;
    std::size_t alphaBytes = 0;
    int width = 0;
    int height = 0;
};

class HAPGpuRoute {
public:
    virtual ~HAPGpuRoute() = default;

    // Whether the route can take frames at all (device, queue and kernels).
    [[nodiscard]] virtual bool available() const = 0;
    // Writes the whole frame into `output` (BGRA8, the frame's size) and
    // returns true, or returns false to send the frame to the CPU route.
    [[nodiscard]] virtual bool convert(const HAPTextureView& texture, PixelBuffer& output) = 0;
};

}  // namespace tv::media
