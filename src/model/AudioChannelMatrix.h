#pragma once
// How the channels of a cue's (or a compositor layer's) audio reach the
// output channels: a grid of crosspoints from input i to output o, each with
// a linear gain, plus user labels for channels. Stored inside cues and
// layers. Plain value; any thread. Editing runs on the main thread; render()
// runs on a player's audio feed and mixLevels() for the meters.

#include "model/AudioMatrixPreset.h"
#include "model/PlanarAudioBuffer.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>

#include <map>
#include <optional>
#include <span>
#include <vector>

namespace tv::model {

class AudioChannelMatrix {
public:
    // Gains at or below this count as no connection on the signal paths, and
    // the editing operations remove such a crosspoint instead of storing it.
    static constexpr double kSilentGain = 0.0001;
    static constexpr double kMaxGain = 2.0;
    static constexpr qint64 kMaxChannelCount = 64;

    // 2 inputs, 16 outputs, 1->1 and 2->2 at 1.0, no labels: the matrix of a
    // cue or layer that has none of its own.
    AudioChannelMatrix();
    // Counts clamped to 1...64 inputs and 2...64 outputs, then the preset.
    AudioChannelMatrix(qint64 inputCount, qint64 outputCount, AudioMatrixPreset preset);

    // The editors' ready-made matrices: the first five on 2 x 16, the direct
    // ones on 16 x 16, 32 x 32 and 64 x 64.
    [[nodiscard]] static AudioChannelMatrix presetMatrix(AudioMatrixPreset preset);

    // "2->14": 1-based input, "->", 1-based output, plain decimal.
    [[nodiscard]] static QString crosspointKey(qint64 input, qint64 output);
    // "Ch 3": the label of a channel that has none of its own.
    [[nodiscard]] static QString defaultLabel(qint64 channel);

    qint64 inputCount = 2;
    qint64 outputCount = 16;
    std::map<QString, double> gains;            // keyed by crosspointKey
    std::map<QString, QString> channelLabels;   // keyed by the channel number

    // The stored gain, 0 when the crosspoint has no key.
    [[nodiscard]] double gain(qint64 input, qint64 output) const;
    // Clamps to 0...2; a gain at or below kSilentGain removes the crosspoint.
    void setGain(qint64 input, qint64 output, double gain);
    // Disconnects a live crosspoint, or connects it at 1.0.
    void toggleCrosspoint(qint64 input, qint64 output);
    // Replaces every gain by the preset's; the direct presets widen the grid.
    void applyPreset(AudioMatrixPreset preset);

    [[nodiscard]] QString label(qint64 channel) const;
    // Trims the text; an empty text or the default label removes the label.
    void setLabel(qint64 channel, const QString& text);

    // The highest output any crosspoint key names (whatever its gain),
    // limited to outputCount, never below 2.
    [[nodiscard]] qint64 requiredOutputChannelCount() const;

    // De-interleaved float format: standard layout for 1 or 2 channels,
    // discrete-in-order above; none for a count below 1.
    [[nodiscard]] static std::optional<AudioFormat> makeOutputFormat(qint64 channelCount, double sampleRate);

    // A new buffer whose every output is the gain-weighted sum of the inputs.
    // None for empty input, for a matrix without inputs or outputs, or when
    // no format can be made. At most kMaxChannelCount outputs are made
    // whatever a decoded matrix names, and never fed past outputCount.
    [[nodiscard]] std::optional<PlanarAudioBuffer> render(const PlanarAudioView& input) const;

    // Meter routing: outputCount sums of level x gain (at most
    // kMaxChannelCount; empty for a count of 0 or less).
    [[nodiscard]] std::vector<double> mixLevels(std::span<const double> levels) const;

    friend bool operator==(const AudioChannelMatrix&, const AudioChannelMatrix&) = default;

    // All four keys are required; counts are not range-checked on reading.
    [[nodiscard]] static Result<AudioChannelMatrix> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;

private:
    struct Crosspoint {
        qint64 input;
        qint64 output;
        double gain;
    };
    void setCrosspoints(std::initializer_list<Crosspoint> crosspoints);
    void applyDirect(qint64 width);
};

}  // namespace tv::model
