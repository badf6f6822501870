// libFuzzer target: arbitrary bytes as a media file opened for playback
// through MediaDecoder::open, as a cue's file is, both as the players open
// it and with the full stream information. The first byte picks the
// file's extension (FFmpeg's probe weighs it), the second the start time,
// the reading order and the demuxer's queue bound (small bounds make the
// readers detach); the rest is the file. Video frames and audio buffers are
// read until the end, a failure or a cap. What comes out must be what the
// decoder promises: BGRA pictures of an accepted size, and two-channel
// planar audio of the announced format with planes of the stated length.

#include "media/MediaDecoder.h"
#include "support/FuzzSupport.h"
#include "support/QuietFFmpeg.h"

#include <QString>
#include <QUrl>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using tv::media::MediaDecoder;

constexpr std::array<const char*, 12> kExtensions = {"mp4", "mov", "mkv", "avi", "wav", "ts",
                                                     "mxf", "webm", "mp3", "flac", "ogg", "m4a"};
// Start times in seconds: the beginning, on and between frames, past the
// end, and the values that must read from the beginning.
constexpr std::array<double, 8> kStartTimes = {0.0, 0.04, 0.5, 1.13, 30.0, -1.0,
                                               std::numeric_limits<double>::quiet_NaN(), 1e18};
// Enough to pass every seed's end while keeping a run short.
constexpr int kMaximumVideoFrames = 48;
constexpr int kMaximumAudioBuffers = 96;

enum class Order { interleaved, videoFirst, audioFirst };

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "media decoder: %s\n", what);
    std::abort();
}

bool readVideo(MediaDecoder& decoder)
{
    const auto sample = decoder.nextVideoFrame();
    if (!sample)
        return false;
    const auto& buffer = sample->buffer;
    if (!buffer || buffer->width() < 1 || buffer->height() < 1 || buffer->width() > tv::media::PixelBuffer::kMaximumSide
        || buffer->height() > tv::media::PixelBuffer::kMaximumSide)
        finding("a video frame without an accepted picture");
    if (buffer->format() != tv::media::PixelFormat::bgra8)
        finding("a video frame that is not BGRA");
    if (!sample->displayImmediately)
        finding("a video frame not marked to display immediately");
    return true;
}

bool readAudio(MediaDecoder& decoder)
{
    const auto buffer = decoder.nextAudioBuffer();
    if (!buffer)
        return false;
    if (!decoder.audioFormat() || !(buffer->format == *decoder.audioFormat()))
        finding("an audio buffer in another format than announced");
    if (buffer->channels.size() != 2 || buffer->format.channelCount != 2)
        finding("an audio buffer that is not two channels");
    for (const auto& plane : buffer->channels) {
        if (static_cast<std::int64_t>(plane.size()) != buffer->frameLength)
            finding("an audio plane whose length is not the buffer's");
    }
    return true;
}

void readAll(MediaDecoder& decoder, Order order)
{
    int frames = 0;
    int buffers = 0;
    bool videoLeft = decoder.hasVideoOutput();
    bool audioLeft = decoder.hasAudioOutput();
    while (videoLeft || audioLeft) {
        const bool takeVideo = videoLeft && (order != Order::audioFirst || !audioLeft)
                               && (order != Order::interleaved || !audioLeft || frames <= buffers);
        if (takeVideo) {
            videoLeft = readVideo(decoder) && ++frames < kMaximumVideoFrames;
        } else {
            audioLeft = readAudio(decoder) && ++buffers < kMaximumAudioBuffers;
        }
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
    const std::uint8_t choice = input.byte();
    const double startTime = kStartTimes[choice % kStartTimes.size()];
    const auto order = static_cast<Order>((choice / kStartTimes.size()) % 3);
    MediaDecoder::Options options;
    // One decoding thread keeps runs reproducible; small queue bounds make a
    // reader that is not pulling detach, as a paused video reader does.
    options.decodeThreads = 1;
    options.queueLimits.maximumPackets = choice >= 128 ? 4 : options.queueLimits.maximumPackets;
    const QString path = tv::fuzz::writeScratchFile(input.rest(), QStringLiteral("media.") + QLatin1String(extension));

    // Both opens: the players' (which may trust the header and read no
    // stream information) and the full one.
    for (const bool forPlayback : {true, false}) {
        options.opensForPlayback = forPlayback;
        if (auto decoder = MediaDecoder::open(QUrl::fromLocalFile(path), startTime, options)) {
            if (decoder->hasAudioOutput() != decoder->audioFormat().has_value())
                finding("audio output and audio format disagree");
            if (decoder->hasVideoOutput() && (decoder->videoWidth() < 1 || decoder->videoHeight() < 1))
                finding("video output without a frame size");
            readAll(*decoder, order);
        }
    }
    tv::fuzz::drainMainThread();
    return 0;
}
