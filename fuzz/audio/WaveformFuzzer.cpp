// libFuzzer target: arbitrary bytes as a media file whose waveform is drawn,
// through AudioWaveformLoader::loadWaveform as the loader's workers call it.
// The first byte picks the file's extension, the next two the number of
// overview points and the envelope values per second; the rest is the file.
// The overview has the points asked for, the two envelopes are equally
// long, and every value lies within 0...1.

#include "audio/AudioWaveformData.h"
#include "audio/AudioWaveformLoader.h"
#include "support/FuzzSupport.h"
#include "support/QuietFFmpeg.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using tv::audio::AudioWaveformLoader;

constexpr std::array<const char*, 8> kExtensions = {"wav", "mp3", "flac", "ogg", "m4a", "mp4", "mkv", "mov"};

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "waveform: %s\n", what);
    std::abort();
}

void checkValues(const std::vector<float>& values)
{
    for (const float value : values) {
        if (!(value >= 0.0F && value <= 1.0F))
            finding("a waveform value outside 0...1");
    }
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
    // Points from -8 (none) to 247, values per second from -4 to 251.
    const int count = static_cast<int>(input.byte()) - 8;
    const int bucketsPerSecond = static_cast<int>(input.byte()) - 4;
    const QString path = tv::fuzz::writeScratchFile(input.rest(), QStringLiteral("sound.") + QLatin1String(extension));

    const auto waveform = AudioWaveformLoader::loadWaveform(QUrl::fromLocalFile(path), count, bucketsPerSecond);
    if (!waveform)
        finding("no waveform at all");
    if (static_cast<int>(waveform->samples.size()) != std::max(count, 0))
        finding("an overview with another number of points than asked for");
    if (waveform->leftEnvelope.size() != waveform->rightEnvelope.size())
        finding("left and right envelopes of different lengths");
    checkValues(waveform->samples);
    checkValues(waveform->leftEnvelope);
    checkValues(waveform->rightEnvelope);
    return 0;
}
