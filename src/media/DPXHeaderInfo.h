#pragma once
// DPXHeaderInfo: the fields of a DPX (SMPTE 268M) file header that the
// decoder needs. A plain value, any thread.

#include <cstdint>

namespace tv::media {

struct DPXHeaderInfo {
    std::int64_t width = 0;          // pixels per line
    std::int64_t height = 0;         // lines per image element
    std::int64_t bitsPerSample = 0;  // 8, 10, 12 and 16 decode
    std::int64_t descriptor = 0;     // 51 and 52: R, G, B, A; anything else reads as R, G, B
    bool isLittleEndian = false;     // "XPDS" magic
    std::int64_t dataOffset = 0;     // first byte of pixel data; never below 2048
    std::int64_t packing = 0;        // 0 packed, 1 filled method A, 2 filled method B

    [[nodiscard]] bool hasAlpha() const { return descriptor == 51 || descriptor == 52; }

    friend bool operator==(const DPXHeaderInfo&, const DPXHeaderInfo&) = default;
};

}  // namespace tv::media
