#pragma once
// DPXUnpacker: unpacks the pixel data of an uncompressed DPX frame (8, 10, 12
// or 16 bits per sample, either byte order) whose header and layout
// DPXHeaderParser has checked, into 8-bit BGRA with 8 x 8 ordered dithering
// or half-float RGBA. Code values are carried over without any transfer
// function; half floats are the value times the single-precision reciprocal
// of full scale, rounded once to the nearest half.
//
// Stateless: any thread, concurrently; the conversion tables are built once
// on first use.

#include "media/DPXError.h"
#include "media/DPXHeaderInfo.h"
#include "media/DPXImageLayout.h"
#include "media/PixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tv::media {

class DPXUnpacker {
public:
    // Unpacks the lines that `layout` places in `data` (the file from its
    // first byte, holding every line: see DPXHeaderParser::validatedLayout)
    // into caller memory of header.width x header.height pixels of `format`,
    // rows `bytesPerRow` apart. With `premultiply` the colours of a file with
    // alpha are multiplied by it at the file's precision, before any
    // reduction to 8 bits. Writes nothing and refuses a null destination or
    // rows shorter than width x bytesPerPixel (pixelBufferCreationFailed),
    // and a depth it has no unpacker for (unsupportedBitDepth).
    [[nodiscard]] static std::optional<DPXError> unpack(const DPXHeaderInfo& header, const DPXImageLayout& layout,
                                                        const std::uint8_t* data, PixelFormat format,
                                                        std::uint8_t* destination, std::size_t bytesPerRow,
                                                        bool premultiply);
};

}  // namespace tv::media
