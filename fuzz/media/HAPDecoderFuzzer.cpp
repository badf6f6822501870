// libFuzzer target: arbitrary bytes as one HAP frame. The first three bytes
// pick the track codec and a picture size of up to 256 x 256; the rest is the
// frame. One-thread and several-thread decoders must agree.
#include "media/HAPCodecType.h"
#include "media/HAPDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tv::media;
    if (size < 3)
        return 0;
    static HAPDecoder serial(HAPDecoder::Options{1, nullptr});
    static HAPDecoder parallel(HAPDecoder::Options{3, nullptr});
    const HAPCodecType codec = kAllHAPCodecTypes[data[0] % kAllHAPCodecTypes.size()];
    const int width = data[1] + 1;
    const int height = data[2] + 1;
    auto a = serial.decodeFrameData(data + 3, size - 3, codec, width, height);
    auto b = parallel.decodeFrameData(data + 3, size - 3, codec, width, height);
    if (a.ok() != b.ok())
        std::abort();
    if (!a.ok()) {
        if (!(a.error() == b.error()) || a.error().errorDescription().isEmpty())
            std::abort();
        return 0;
    }
    const PixelBuffer& x = **a;
    const PixelBuffer& y = **b;
    if (x.width() != width || x.height() != height)
        std::abort();
    for (int row = 0; row < height; ++row)
        if (std::memcmp(x.row(row), y.row(row), static_cast<std::size_t>(width) * 4) != 0)
            std::abort();
    return 0;
}
