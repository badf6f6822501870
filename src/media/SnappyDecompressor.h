#pragma once
// SnappyDecompressor: decoder of the raw Snappy format (a varint length
// preamble followed by literal and copy elements, no framing), as used inside
// HAP frames. Stateless; any thread, calls may overlap freely. Failures are
// HAPError::snappyDecompressionFailed with the decoder's text. Never logs.

#include "media/HAPError.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tv::media {

class SnappyDecompressor {
public:
    SnappyDecompressor() = delete;

    struct Varint {
        std::uint64_t value = 0;  // up to 35 bits
        std::size_t length = 0;   // bytes taken, 1 to 5
    };

    // Fast paths write up to this many bytes ahead of the output position
    // (never past the declared length); see decompressRaw.
    static constexpr std::size_t kMaximumOvershoot = 16;

    [[nodiscard]] static HAPResult<Varint> readVarint(const std::uint8_t* bytes, std::size_t count);

    // Decodes the whole stream (preamble included) into `destination`, which
    // holds `capacity` bytes; returns the number of bytes written. A stream
    // that ends before its declared length is not an error. The fast paths
    // write ahead of the output position; when the stream ends early, the
    // kMaximumOvershoot bytes behind the returned count (within the declared
    // length) are therefore set to zero, and nothing further on is touched,
    // so a zero-filled destination keeps zeros wherever the stream wrote none.
    [[nodiscard]] static HAPResult<std::size_t> decompressRaw(const std::uint8_t* source, std::size_t count,
                                                              std::uint8_t* destination, std::size_t capacity);

    // A new buffer of the declared length; bytes the stream did not produce
    // are zero. A declared length above `maximumLength` fails with
    // decompressionFailed before anything is allocated.
    [[nodiscard]] static HAPResult<std::vector<std::uint8_t>> decompress(const std::uint8_t* source,
                                                                         std::size_t count,
                                                                         std::size_t maximumLength);
};

}  // namespace tv::media
