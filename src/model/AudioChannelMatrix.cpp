/*
 * Implements the crosspoint grid with gains stored sparsely, keyed by "in->out" text, so a missing
 * key means silence. Every edit goes through setGain, which clamps the gain and removes silent
 * entries. Presets clear the map and set fixed crosspoints, and the direct presets can widen the
 * counts. render and mixLevels walk the gains over the live input and output ranges to mix sample
 * buffers and meter levels. JSON coding reads both counts and both maps and places each failure
 * under its key.
 */
#include "model/AudioChannelMatrix.h"

#include "model/JsonCoding.h"
#include "model/StrictInteger.h"

#include <QJsonObject>

#include <algorithm>

namespace tv::model {

namespace {

constexpr QLatin1StringView kInputCountKey("inputCount");
constexpr QLatin1StringView kOutputCountKey("outputCount");
constexpr QLatin1StringView kGainsKey("gains");
constexpr QLatin1StringView kChannelLabelsKey("channelLabels");

// Separator in crosspoint keys; requiredOutputChannelCount splits keys on it to find the output
// number.
constexpr QLatin1StringView kArrow("->");

// The preset gains are these exact doubles, not 1/sqrt(2).
constexpr double kUnity = 1.0;
constexpr double kMonoSumGain = 0.707;
constexpr double kCentreGain = 0.707;
constexpr double kSurroundGain = 0.8;

constexpr qint64 kPresetInputCount = 2;
constexpr qint64 kPresetOutputCount = 16;
// The output floor for the constructor's clamp and for requiredOutputChannelCount.
constexpr qint64 kMinOutputChannels = 2;
// Largest channel count a layout tag can carry in its low 16 bits.
constexpr qint64 kMaxLayoutChannels = 0xFFFF;

// Decodes each member as V; the first member that fails ends the decode with its failure placed
// under that member's key.
template <typename V>
Result<std::map<QString, V>> decodeMap(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    std::map<QString, V> map;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        auto element = json::decode<V>(it.value());
        if (!element)
            return element.failure().under(it.key());
        map.emplace(it.key(), std::move(*element));
    }
    return map;
}

// Encodes each entry; the first failure comes back under its key.
template <typename V>
Result<QJsonValue> encodeMap(const std::map<QString, V>& map)
{
    QJsonObject object;
    for (const auto& [key, value] : map) {
        auto element = json::encode<V>(value);
        if (!element)
            return element.failure().under(key);
        object.insert(key, *element);
    }
    return QJsonValue(object);
}

}  // namespace

// The counts come from the member initialisers (2 and 16); only the two diagonal entries are
// stored.
AudioChannelMatrix::AudioChannelMatrix()
{
    gains.emplace(crosspointKey(1, 1), kUnity);
    gains.emplace(crosspointKey(2, 2), kUnity);
}

// Counts are clamped before the preset runs; for example, (0, 1, stereo) gives 1 input, 2 outputs
// and the crosspoints 1->1 and 2->2.
AudioChannelMatrix::AudioChannelMatrix(qint64 inputs, qint64 outputs, AudioMatrixPreset preset)
    : inputCount(std::clamp<qint64>(inputs, 1, kMaxChannelCount)),
      outputCount(std::clamp<qint64>(outputs, kMinOutputChannels, kMaxChannelCount))
{
    applyPreset(preset);
}

// The direct presets get a square grid of their own width, and every other preset falls through to
// 2 x 16.
AudioChannelMatrix AudioChannelMatrix::presetMatrix(AudioMatrixPreset preset)
{
    switch (preset) {
    case AudioMatrixPreset::direct16: return {16, 16, preset};
    case AudioMatrixPreset::direct32: return {32, 32, preset};
    case AudioMatrixPreset::direct64: return {64, 64, preset};
    case AudioMatrixPreset::stereo:
    case AudioMatrixPreset::mono:
    case AudioMatrixPreset::quad:
    case AudioMatrixPreset::surround51:
    case AudioMatrixPreset::surround71: break;
    }
    return {kPresetInputCount, kPresetOutputCount, preset};
}

QString AudioChannelMatrix::crosspointKey(qint64 input, qint64 output)
{
    return QString::number(input) + kArrow + QString::number(output);
}

QString AudioChannelMatrix::defaultLabel(qint64 channel) { return QStringLiteral("Ch ") + QString::number(channel); }

// Lookup by text key; a missing key reads as 0.0.
double AudioChannelMatrix::gain(qint64 input, qint64 output) const
{
    const auto it = gains.find(crosspointKey(input, output));
    return it == gains.end() ? 0.0 : it->second;
}

// For example, 3.5 is stored as 2.0, while 0.00005 or a negative value erases the key.
void AudioChannelMatrix::setGain(qint64 input, qint64 output, double value)
{
    const double clamped = std::max(std::min(value, kMaxGain), 0.0);
    const QString key = crosspointKey(input, output);
    // Written so that a NaN gain removes the crosspoint too.
    if (clamped > kSilentGain)
        gains.insert_or_assign(key, clamped);
    else
        gains.erase(key);
}

void AudioChannelMatrix::toggleCrosspoint(qint64 input, qint64 output)
{
    // A crosspoint counts as live only above kSilentGain.
    setGain(input, output, gain(input, output) > kSilentGain ? 0.0 : kUnity);
}

void AudioChannelMatrix::setCrosspoints(std::initializer_list<Crosspoint> crosspoints)
{
    // Goes through setGain, so the preset gains are clamped like user edits.
    for (const Crosspoint& c : crosspoints)
        setGain(c.input, c.output, c.gain);
}

// Only grows the counts and never shrinks them: on a 2 x 16 matrix, applyDirect(32) makes it 32 x
// 32 with 32 diagonal entries at 1.0.
void AudioChannelMatrix::applyDirect(qint64 width)
{
    if (inputCount < width)
        inputCount = width;
    if (outputCount < width)
        outputCount = width;
    for (qint64 channel = 1; channel <= width; ++channel)
        gains.insert_or_assign(crosspointKey(channel, channel), kUnity);
}

void AudioChannelMatrix::applyPreset(AudioMatrixPreset preset)
{
    // Every earlier gain goes first. Counts stay as they are (except the direct widening), so
    // crosspoints beyond outputCount may be stored, but render never feeds them.
    gains.clear();
    switch (preset) {
    case AudioMatrixPreset::stereo:
        setCrosspoints({{1, 1, kUnity}, {2, 2, kUnity}});
        break;
    case AudioMatrixPreset::mono:
        setCrosspoints({{1, 1, kMonoSumGain}, {2, 1, kMonoSumGain}, {1, 2, kMonoSumGain}, {2, 2, kMonoSumGain}});
        break;
    case AudioMatrixPreset::quad:
        // Quad repeats the stereo pair: input 1 also feeds output 3, and input 2 feeds output 4.
        setCrosspoints({{1, 1, kUnity}, {2, 2, kUnity}, {1, 3, kUnity}, {2, 4, kUnity}});
        break;
    case AudioMatrixPreset::surround51:
    case AudioMatrixPreset::surround71:
        // Input 1 feeds outputs 1, 3, 4 and 5, input 2 feeds outputs 2, 3, 4 and 6; 7.1 then adds
        // 1->7 and 2->8.
        setCrosspoints({{1, 1, kUnity},
                        {2, 2, kUnity},
                        {1, 3, kCentreGain},
                        {2, 3, kCentreGain},
                        {1, 4, kCentreGain},
                        {2, 4, kCentreGain},
                        {1, 5, kSurroundGain},
                        {2, 6, kSurroundGain}});
        if (preset == AudioMatrixPreset::surround71)
            setCrosspoints({{1, 7, kSurroundGain}, {2, 8, kSurroundGain}});
        break;
    case AudioMatrixPreset::direct16: applyDirect(16); break;
    case AudioMatrixPreset::direct32: applyDirect(32); break;
    case AudioMatrixPreset::direct64: applyDirect(64); break;
    }
}

QString AudioChannelMatrix::label(qint64 channel) const
{
    // Labels are keyed by the decimal channel number, matching setLabel.
    const auto it = channelLabels.find(QString::number(channel));
    return it == channelLabels.end() ? defaultLabel(channel) : it->second;
}

void AudioChannelMatrix::setLabel(qint64 channel, const QString& text)
{
    const QString trimmed = text.trimmed();
    const QString key = QString::number(channel);
    // For example, "  Ch 3 " for channel 3 trims to the default label and so erases the entry.
    if (trimmed.isEmpty() || trimmed == defaultLabel(channel))
        channelLabels.erase(key);
    else
        channelLabels.insert_or_assign(key, trimmed);
}

qint64 AudioChannelMatrix::requiredOutputChannelCount() const
{
    std::optional<qint64> highest;
    for (const auto& entry : gains) {
        const QString& key = entry.first;
        // Keys without the arrow, or whose output text does not parse, are skipped.
        const qsizetype arrow = key.indexOf(kArrow);
        if (arrow < 0)
            continue;
        const auto output = parseStrictInteger(QStringView(key).mid(arrow + kArrow.size()));
        if (output && (!highest || *output > *highest))
            highest = *output;
    }
    // For example, with keys "1->1" and "2->14": outputCount 16 gives 14, outputCount 8 gives 8,
    // and no keys at all gives 2. An outputCount of 1 is raised back to 2.
    const qint64 wanted = std::min(highest.value_or(kMinOutputChannels), outputCount);
    return std::max(wanted, kMinOutputChannels);
}

std::optional<AudioFormat> AudioChannelMatrix::makeOutputFormat(qint64 channelCount, double sampleRate)
{
    if (channelCount < 1)
        return std::nullopt;
    // One or two channels take layout tag 0.
    if (channelCount <= 2)
        return AudioFormat{channelCount, sampleRate, 0};
    // Above two channels the count goes into the low 16 bits of the tag, so a larger count is
    // refused; 6 channels give the discrete flag OR 6.
    if (channelCount > kMaxLayoutChannels)
        return std::nullopt;
    return AudioFormat{channelCount, sampleRate,
                       kChannelLayoutTagDiscreteInOrder | static_cast<std::uint32_t>(channelCount)};
}

std::optional<PlanarAudioBuffer> AudioChannelMatrix::render(const PlanarAudioView& input) const
{
    // A zero-length buffer, no channels or any null channel pointer gives no buffer.
    if (input.frameLength <= 0 || input.channels.empty())
        return std::nullopt;
    if (std::any_of(input.channels.begin(), input.channels.end(), [](const float* p) { return p == nullptr; }))
        return std::nullopt;
    // View channels past inputCount are ignored, as are inputs past the view's channel count.
    const qint64 inputsUsed = std::min(inputCount, static_cast<qint64>(input.channels.size()));
    if (inputsUsed <= 0)
        return std::nullopt;
    // A decoded matrix may name any output; nothing wider than the widest
    // layout the audio paths carry is allocated.
    const qint64 outputs = std::min(requiredOutputChannelCount(), kMaxChannelCount);
    const auto format = makeOutputFormat(outputs, input.sampleRate);
    if (!format)
        return std::nullopt;

    // A decoded matrix may have fewer than two outputs: a one-output matrix
    // still makes a stereo buffer, but its crosspoints to outputs past its
    // own count stay silent, and one without outputs leaves the audio as it
    // is, as the cue processor does.
    const qint64 outputsFed = std::min(outputs, outputCount);
    // For example, outputCount 1: the buffer still has 2 outputs, but only output 1 is fed;
    // outputCount 0 or less gives no buffer.
    if (outputsFed < 1)
        return std::nullopt;

    // Read each crosspoint once per buffer, input-major: this is also the
    // order in which the outputs accumulate.
    std::vector<Crosspoint> active;
    for (qint64 in = 1; in <= inputsUsed; ++in) {
        for (qint64 out = 1; out <= outputsFed; ++out) {
            const double g = gain(in, out);
            if (g > kSilentGain)
                active.push_back({in, out, static_cast<double>(static_cast<float>(g))});
        }
    }

    PlanarAudioBuffer result;
    result.format = *format;
    result.frameLength = input.frameLength;
    // Every output starts at zero, so an output that no crosspoint feeds stays silent; the buffer
    // has `outputs` channels, not outputsFed.
    result.channels.assign(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(input.frameLength), 0.0F));
    const auto frames = static_cast<size_t>(input.frameLength);
    for (const Crosspoint& c : active) {
        const float g = static_cast<float>(c.gain);
        // c.input is at most inputsUsed and c.output at most outputsFed, so both indices fall
        // inside their vectors.
        const float* src = input.channels[static_cast<size_t>(c.input - 1)];
        float* dst = result.channels[static_cast<size_t>(c.output - 1)].data();
        for (size_t f = 0; f < frames; ++f)
            dst[f] += src[f] * g;
    }
    return result;
}

std::vector<double> AudioChannelMatrix::mixLevels(std::span<const double> levels) const
{
    // A count of zero or less gives an empty vector; a larger count is capped at 64.
    const qint64 outputs = std::clamp<qint64>(outputCount, 0, kMaxChannelCount);
    std::vector<double> result(static_cast<size_t>(outputs), 0.0);
    const qint64 inputs = std::min(inputCount, static_cast<qint64>(levels.size()));
    // Levels past inputCount are ignored. The sum is linear: under the mono preset, levels {1.0,
    // 0.5} give 0.707 x 1.5 = 1.0605 on outputs 1 and 2.
    for (qint64 i = 0; i < inputs; ++i) {
        for (qint64 o = 0; o < outputs; ++o) {
            const double g = gain(i + 1, o + 1);
            if (g > kSilentGain)
                result[static_cast<size_t>(o)] += levels[static_cast<size_t>(i)] * g;
        }
    }
    return result;
}

Result<AudioChannelMatrix> AudioChannelMatrix::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    AudioChannelMatrix matrix;
    matrix.inputCount = reader.required<qint64>(kInputCountKey);
    // Both counts are read before the check, and they are not clamped.
    matrix.outputCount = reader.required<qint64>(kOutputCountKey);
    if (!reader.ok())
        return reader.failure();
    for (const QLatin1StringView key : {kGainsKey, kChannelLabelsKey}) {
        // A missing map is reported as a missing key under its own name, before any decoding.
        if (json::isAbsent(object->value(key)))
            return json::missingKey().under(QString(key));
    }
    auto gainMap = decodeMap<double>(object->value(kGainsKey));
    if (!gainMap)
        return gainMap.failure().under(QString(kGainsKey));
    auto labelMap = decodeMap<QString>(object->value(kChannelLabelsKey));
    if (!labelMap)
        return labelMap.failure().under(QString(kChannelLabelsKey));
    // The gains are taken as decoded, without setGain's clamping or removal of silent entries.
    matrix.gains = std::move(*gainMap);
    matrix.channelLabels = std::move(*labelMap);
    return matrix;
}

Result<QJsonValue> AudioChannelMatrix::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kInputCountKey, inputCount);
    writer.put(kOutputCountKey, outputCount);
    auto gainObject = encodeMap(gains);
    // A map that fails to encode is recorded under its key, and finish then reports it.
    if (!gainObject)
        writer.failAt(kGainsKey, gainObject.failure());
    else
        writer.putRaw(kGainsKey, *gainObject);
    auto labelObject = encodeMap(channelLabels);
    if (!labelObject)
        writer.failAt(kChannelLabelsKey, labelObject.failure());
    else
        writer.putRaw(kChannelLabelsKey, *labelObject);
    return writer.finish();
}

}  // namespace tv::model
