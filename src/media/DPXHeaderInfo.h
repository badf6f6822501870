#pragma once
// DPXHeaderInfo: the fields of a DPX (SMPTE 268M) file header that the
// decoder needs. A plain value, any thread.

#include <cstdint>

namespace tv::media {

struct DPXHeaderInfo {
    std::int64_t width = 0;          // pixels per line
    std::int64_t height = 0;         // lines per image element
    std::int64_t bitsPerSample = 0;  // 8, 10, 12 and 16 decode
    std::int64_t descriptor = 0;     // 50 R, G, B; 51 R, G, B, A; 52 A, B, G, R; see DPXDecoder::validate
    bool isLittleEndian = false;     // "XPDS" magic
    std::int64_t packing = 0;        // 0 packed, 1 filled method A, 2 filled method B

    // What the header says about where the pixels lie, as written (0 where
    // the writer left a field unset or undefined). DPXDecoder::locateImageData
    // turns them and the file's length into the offset actually read.
    std::int64_t statedDataOffset = 0;    // file information: offset to image data
    std::int64_t elementDataOffset = 0;   // image element 1: offset to its data
    std::int64_t genericHeaderSize = 0;   // file information: generic header length
    std::int64_t industryHeaderSize = 0;  // file information: industry-specific header length
    std::int64_t statedFileSize = 0;      // file information: total file size in bytes

    [[nodiscard]] bool hasAlpha() const { return descriptor == 51 || descriptor == 52; }
    // Descriptor 52 stores the components of a pixel as A, B, G, R.
    [[nodiscard]] bool isAbgr() const { return descriptor == 52; }

    friend bool operator==(const DPXHeaderInfo&, const DPXHeaderInfo&) = default;
};

}  // namespace tv::media
