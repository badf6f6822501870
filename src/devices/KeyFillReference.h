#pragma once
// KeyFillReference: the key/fill split computed on the CPU, pixel by pixel,
// with the same arithmetic as the GPU programs: key = the source's alpha
// (clamped to 0 ... 1) as grey with alpha 1; fill = the source's stored
// (premultiplied) colour with alpha 1. The oracle of the GPU splitter's
// tests and the reference of its benchmark; not used on air.
//
// Threads: any; pure function of its arguments.

#include "devices/KeyFillProcessor.h"

#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

// A new buffer of the source's size and format holding the split; nullptr
// without a source or memory.
[[nodiscard]] std::shared_ptr<media::PixelBuffer> keyFillReference(const media::PixelBuffer& source,
                                                                   KeyFillProcessor::Split split);

}  // namespace tv::devices
