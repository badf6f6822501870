// libFuzzer target: audio through the LTC decoder. The first byte picks the
// frame rate and the sample rate, the second the block size; the rest are
// 16-bit little-endian samples. Every frame decoded carries the decoder's
// rate and lies within its ranges.

#include "control/ltc/LTCDecoder.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "ltc: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using tv::model::LTCFrameRate;
    tv::fuzz::InputReader input(data, size);
    const std::uint8_t choice = input.byte();
    const LTCFrameRate rate = tv::model::kAllLTCFrameRates[choice & 3];
    static constexpr double kSampleRates[] = {44100.0, 48000.0, 96000.0, 8000.0};
    const std::size_t block = std::size_t(input.byte()) + 1;
    tv::control::LTCDecoder decoder(kSampleRates[(choice >> 2) & 3], rate);
    decoder.onFrame = [&decoder](const tv::model::SMPTETimecode& t) {
        if (t.frameRate != decoder.frameRate())
            finding("a frame at another rate than the decoder's");
        if (t.hours > 23 || t.minutes > 59 || t.seconds > 59 || t.frames > tv::model::largestFrameNumber(t.frameRate)
            || t.hours < 0 || t.minutes < 0 || t.seconds < 0 || t.frames < 0)
            finding("a frame outside the ranges of its rate");
    };
    std::vector<float> samples;
    samples.reserve(input.remaining() / 2);
    while (input.remaining() >= 2)
        samples.push_back(float(std::int16_t(input.uint16())) / 32768.0f);
    for (std::size_t at = 0; at < samples.size(); at += block)
        decoder.processSamples(samples.data() + at, std::min(block, samples.size() - at));
    return 0;
}
