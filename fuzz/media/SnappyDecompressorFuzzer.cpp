// libFuzzer target: arbitrary bytes as a raw Snappy stream, through both the
// allocating and the in-place entry points. Declared lengths are capped at
// 1 MiB (the HAP decoder caps them at a frame's texture size) to keep
// each run cheap.
#include "media/SnappyDecompressor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
constexpr std::size_t kMaximumLength = 1u << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using tv::media::SnappyDecompressor;
    auto whole = SnappyDecompressor::decompress(data, size, kMaximumLength);
    auto preamble = SnappyDecompressor::readVarint(data, size);
    if (whole.ok() && (!preamble.ok() || whole->size() != preamble->value))
        std::abort();

    // In place, with a destination a little smaller or larger than declared.
    if (preamble.ok() && preamble->value <= kMaximumLength) {
        const std::size_t declared = static_cast<std::size_t>(preamble->value);
        const std::size_t capacity = size % 2 == 0 ? declared + 7 : (declared > 0 ? declared - 1 : 0);
        std::vector<std::uint8_t> destination(capacity, 0);
        auto written = SnappyDecompressor::decompressRaw(data, size, destination.data(), destination.size());
        if (written.ok() && (*written > declared || *written > capacity))
            std::abort();
        // Nothing is written past the declared length.
        for (std::size_t i = declared; i < capacity; ++i)
            if (destination[i] != 0)
                std::abort();
    }
    return 0;
}
