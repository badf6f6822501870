#pragma once
// DPXImageLayout: where the lines of a DPX frame lie in its file, as
// DPXDecoder::locateImageData decides it. A plain value, any thread.

#include <cstdint>

namespace tv::media {

struct DPXImageLayout {
    std::int64_t dataOffset = 0;    // first byte of line 0, from the start of the file
    std::int64_t bytesPerLine = 0;  // from one line to the next: its pixels plus any padding to a 32-bit word

    friend bool operator==(const DPXImageLayout&, const DPXImageLayout&) = default;
};

}  // namespace tv::media
