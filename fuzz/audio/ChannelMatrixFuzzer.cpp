// libFuzzer target: a cue's stored channel matrix (or routing list) applied
// to audio. The input is JSON text, a NUL byte, a channel count, a frame
// count and float samples (repeated to fill every plane). An object is
// decoded as the cue's AudioChannelMatrix and applied the two ways audio
// reaches it: the player's render() and the cue processor's in-place pass;
// a list is the cue's routing list, applied to the same audio planar and
// interleaved. Checked: a decoded matrix writes and reads back unchanged,
// both matrix paths give the same outputs where both make them, both
// routing layouts give the same samples, and the meters and the inspector
// stay within the channel limit.

#include "audio/AudioEQProcessor.h"
#include "audio/AudioMatrixInspectorModel.h"
#include "model/AudioChannelMatrix.h"
#include "support/FuzzSupport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using tv::audio::AudioBufferListView;
using tv::audio::AudioBufferRef;
using tv::audio::AudioEQProcessor;
using tv::model::AudioChannelMatrix;
using tv::model::PlanarAudioBuffer;

// A little wider than the widest layout, so that planes past it are seen.
constexpr int kMaximumChannels = AudioChannelMatrix::kMaxChannelCount + 8;
constexpr int kMaximumFrames = 2048;
constexpr double kSampleRate = 48000.0;

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "channel matrix: %s\n", what);
    std::abort();
}

PlanarAudioBuffer makeAudio(int channels, int frames, std::span<const std::uint8_t> samples)
{
    PlanarAudioBuffer buffer;
    buffer.format = {channels, kSampleRate, 0};
    buffer.frameLength = frames;
    buffer.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    const std::size_t available = samples.size() / sizeof(float);
    std::size_t next = 0;
    for (auto& plane : buffer.channels) {
        for (float& sample : plane) {
            if (available == 0)
                break;
            std::memcpy(&sample, samples.data() + (next++ % available) * sizeof(float), sizeof(float));
        }
    }
    return buffer;
}

// The processor with nothing but the routing step: no equaliser sections,
// no limiter.
void processPlanar(const AudioChannelMatrix* matrix, const std::vector<qint64>* routing, PlanarAudioBuffer& buffer)
{
    AudioEQProcessor processor;
    processor.updateBands({});
    processor.setLimiter({false, tv::audio::MasterAudioLimiter::kDefaultThresholdDB});
    if (matrix != nullptr)
        processor.setAudioChannelMatrix(*matrix);
    if (routing != nullptr)
        processor.setAudioRoutingMatrix(*routing);
    processor.process(buffer);
}

bool sameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    // Empty vectors may hold no storage at all: memcmp must not see their
    // null pointers.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

void checkMatrix(const AudioChannelMatrix& matrix, const PlanarAudioBuffer& audio)
{
    const auto encoded = matrix.toJson();
    if (!encoded)
        finding("a decoded matrix cannot be written");
    const QByteArray text = QJsonDocument(encoded->toObject()).toJson(QJsonDocument::Compact);
    const auto again = AudioChannelMatrix::fromJson(QJsonDocument::fromJson(text).object());
    if (!again || !(*again == matrix))
        finding("a matrix changes through a save and load");

    std::vector<const float*> planes;
    for (const auto& plane : audio.channels)
        planes.push_back(plane.data());
    const tv::model::PlanarAudioView view{planes, audio.frameLength, kSampleRate};
    const auto rendered = matrix.render(view);
    if (rendered) {
        if (rendered->channels.empty() || static_cast<qint64>(rendered->channels.size()) > AudioChannelMatrix::kMaxChannelCount
            || rendered->format.channelCount != static_cast<qint64>(rendered->channels.size())
            || rendered->frameLength != audio.frameLength)
            finding("a rendered buffer whose shape is not its format");
        for (const auto& plane : rendered->channels) {
            if (static_cast<qint64>(plane.size()) != rendered->frameLength)
                finding("a rendered plane of another length than the buffer");
        }
    }

    // The processor routes within the buffer's own planes, up to its limit;
    // where render() makes nothing, the player passes the audio on as it is
    // and so must the processor.
    if (audio.channels.size() <= static_cast<std::size_t>(AudioEQProcessor::kMaxPlanarChannelCount)) {
        PlanarAudioBuffer processed = audio;
        processPlanar(&matrix, nullptr, processed);
        const auto& expected = rendered ? rendered->channels : audio.channels;
        const std::size_t shared = std::min(processed.channels.size(), expected.size());
        for (std::size_t o = 0; o < shared; ++o) {
            if (!sameSamples(processed.channels[o], expected[o]))
                finding(rendered ? "the player's and the processor's matrix give different outputs"
                                 : "the processor routes audio that the player's matrix leaves alone");
        }
    }

    std::vector<double> levels(audio.channels.size(), 0.5);
    if (static_cast<qint64>(matrix.mixLevels(levels).size()) != std::clamp<qint64>(matrix.outputCount, 0, AudioChannelMatrix::kMaxChannelCount))
        finding("meter levels for another number of outputs than the matrix has");
    const qint64 banks = tv::audio::audioMatrixBankCount(matrix.outputCount);
    for (qint64 bank = -1; bank <= banks; ++bank)
        (void)tv::audio::makeAudioMatrixInspectorModel(matrix, bank);
    (void)matrix.requiredOutputChannelCount();
}

void checkRouting(const std::vector<qint64>& routing, const PlanarAudioBuffer& audio)
{
    PlanarAudioBuffer planar = audio;
    processPlanar(nullptr, &routing, planar);

    const auto channels = static_cast<std::size_t>(audio.format.channelCount);
    if (channels < 2 || channels > static_cast<std::size_t>(AudioEQProcessor::kMaxPlanarChannelCount))
        return;
    const auto frames = static_cast<std::size_t>(audio.frameLength);
    std::vector<float> interleaved(channels * frames);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < channels; ++c)
            interleaved[f * channels + c] = audio.channels[c][f];
    AudioEQProcessor processor;
    processor.updateBands({});
    processor.setLimiter({false, tv::audio::MasterAudioLimiter::kDefaultThresholdDB});
    processor.setAudioRoutingMatrix(routing);
    AudioBufferRef buffer{interleaved.data(), static_cast<qint64>(channels), static_cast<qint64>(interleaved.size())};
    processor.process(AudioBufferListView{std::span(&buffer, 1), kSampleRate});
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < channels; ++c)
            if (std::memcmp(&interleaved[f * channels + c], &planar.channels[c][f], sizeof(float)) != 0)
                finding("planar and interleaved routing give different samples");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t jsonSize = end != nullptr ? static_cast<std::size_t>(end - data) : size;
    tv::fuzz::InputReader input(data + jsonSize, size - jsonSize);
    (void)input.byte();  // the NUL
    const int channels = 1 + input.byte() % kMaximumChannels;
    const int frames = input.uint16() % (kMaximumFrames + 1);
    const PlanarAudioBuffer audio = makeAudio(channels, frames, input.rest());

    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(jsonSize)), &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    if (document.isObject()) {
        const auto matrix = AudioChannelMatrix::fromJson(document.object());
        if (!matrix) {
            if (matrix.error().isEmpty())
                finding("a refused matrix without a reason");
            return 0;
        }
        checkMatrix(*matrix, audio);
    } else if (document.isArray()) {
        std::vector<qint64> routing;
        for (const QJsonValue& value : document.array())
            routing.push_back(static_cast<qint64>(value.toInteger(-1)));
        checkRouting(routing, audio);
    }
    return 0;
}
