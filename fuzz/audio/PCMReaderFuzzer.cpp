// libFuzzer target: arbitrary bytes as a media file whose first audio track
// AudioPCMReader decodes to 16-bit PCM. The first byte picks the file's
// extension, the second the highest decoding rate; the rest is the file.
// Blocks must be whole frames of the reader's channel count, at most a
// block's worth, and the decoding rate never above the one asked for.

#include "audio/AudioPCMReader.h"
#include "support/FuzzSupport.h"
#include "support/QuietFFmpeg.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using tv::audio::AudioPCMReader;

constexpr std::array<const char*, 10> kExtensions = {"wav", "mp3", "flac", "ogg", "m4a",
                                                     "mp4", "mkv", "aiff", "au", "mov"};
// The waveform loader's rate first, then others a caller may ask for.
constexpr std::array<int, 5> kRates = {8000, 22050, 44100, 48000, 96000};
// Blocks read at most: a few seconds at the waveform rate.
constexpr int kMaximumBlocks = 64;

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "PCM reader: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tv::fuzz::initialiseApplication();
    tv::fuzz::quietFFmpeg();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::InputReader input(data, size);
    const char* extension = kExtensions[input.byte() % kExtensions.size()];
    const int rate = kRates[input.byte() % kRates.size()];
    const QString path = tv::fuzz::writeScratchFile(input.rest(), QStringLiteral("sound.") + QLatin1String(extension));

    auto reader = AudioPCMReader::open(path, rate);
    if (!reader) {
        if (reader.error().isEmpty())
            finding("a refusal without a reason");
        return 0;
    }
    const auto checkFormat = [&] {
        const auto& format = reader->format();
        if (format.channelCount < 1 || format.trackRate < 1 || format.decodeRate < 1 || format.decodeRate > rate
            || format.decodeRate > format.trackRate)
            finding("a format without channels or with a rate above the one asked for");
    };
    checkFormat();
    std::vector<std::int16_t> block;
    for (int n = 0; n < kMaximumBlocks && reader->readBlock(block); ++n) {
        checkFormat();
        const auto channels = static_cast<std::size_t>(reader->format().channelCount);
        if (block.empty() || block.size() % channels != 0)
            finding("a block that is not whole frames of the reader's channel count");
        if (block.size() > static_cast<std::size_t>(AudioPCMReader::kBlockFrames) * channels)
            finding("a block longer than a block");
    }
    return 0;
}
