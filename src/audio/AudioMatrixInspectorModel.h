#pragma once
// What the channel-matrix inspector shows for one matrix and one selected
// bank of 16 outputs: preset buttons, bank buttons, and up to two blocks of
// at most eight crosspoint columns. Pure rules; the view only draws this and
// forwards taps. Plain values and functions; main thread (any thread works).

#include "model/AudioChannelMatrix.h"
#include "model/AudioMatrixPreset.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tv::audio {

// How a crosspoint cell is marked: blank, "½" or "✓".
enum class CrosspointMark { none, partial, full };

struct AudioMatrixPresetButton {
    model::AudioMatrixPreset preset;
    QString label;
    friend bool operator==(const AudioMatrixPresetButton&, const AudioMatrixPresetButton&) = default;
};

struct AudioMatrixBankButton {
    qint64 index;   // 0-based bank
    QString label;  // "17–32": first and last output, joined by an en dash
    bool isSelected;
    friend bool operator==(const AudioMatrixBankButton&, const AudioMatrixBankButton&) = default;
};

struct CrosspointCell {
    qint64 input;   // 1-based
    qint64 output;  // 1-based
    double gain;
    bool isLit;     // drawn in the active colour
    CrosspointMark mark;
    QString markText;
    friend bool operator==(const CrosspointCell&, const CrosspointCell&) = default;
};

struct CrosspointRow {
    QString label;  // "Ch1"
    std::vector<CrosspointCell> cells;
    friend bool operator==(const CrosspointRow&, const CrosspointRow&) = default;
};

struct CrosspointBlock {
    qint64 firstOutput;  // 1-based, inclusive
    qint64 lastOutput;   // 1-based, inclusive
    bool hasDividerAbove;
    std::vector<QString> outputHeaders;  // "9", "10", ...
    std::vector<CrosspointRow> rows;
    friend bool operator==(const CrosspointBlock&, const CrosspointBlock&) = default;
};

struct AudioMatrixInspectorModel {
    static constexpr qint64 kOutputsPerBank = 16;
    static constexpr qint64 kOutputsPerBlock = 8;
    static constexpr qint64 kMinVisibleInputs = 2;
    static constexpr qint64 kMaxVisibleInputs = 8;
    // The selector appears from this many outputs on.
    static constexpr qint64 kBankSelectorMinOutputs = kOutputsPerBank + 1;
    // Gains above this are drawn lit; at or above kFullMarkGain they read "✓".
    static constexpr double kLitGain = 0.001;
    static constexpr double kFullMarkGain = 0.99;

    static constexpr const char* kBankCaption = "BANK:";
    static constexpr const char* kInputHeader = "IN";

    std::vector<AudioMatrixPresetButton> presetButtons;
    bool showsBankSelector = false;
    std::vector<AudioMatrixBankButton> bankButtons;  // empty when the selector is hidden
    std::vector<CrosspointBlock> blocks;             // 0, 1 or 2

    friend bool operator==(const AudioMatrixInspectorModel&, const AudioMatrixInspectorModel&) = default;
};

// The whole panel for `matrix` with bank `selectedBankIndex` on show. A bank
// beyond the matrix (or a negative one) shows no block.
[[nodiscard]] AudioMatrixInspectorModel makeAudioMatrixInspectorModel(const model::AudioChannelMatrix& matrix,
                                                                      qint64 selectedBankIndex);

// Outputs the inspector pages through: outputCount, at most the matrix's
// channel limit (a decoded document may name any count), never below 0.
[[nodiscard]] qint64 inspectedOutputCount(qint64 outputCount);
// ceil(outputs / 16) over the inspected outputs, at least 1.
[[nodiscard]] qint64 audioMatrixBankCount(qint64 outputCount);
[[nodiscard]] bool showsAudioMatrixBankSelector(qint64 outputCount);
[[nodiscard]] QString audioMatrixBankLabel(qint64 bankIndex, qint64 outputCount);
// inputCount limited to 2...8.
[[nodiscard]] qint64 audioMatrixVisibleInputs(qint64 inputCount);
[[nodiscard]] QString audioMatrixInputLabel(qint64 input);

[[nodiscard]] bool isCrosspointLit(double gain);
[[nodiscard]] CrosspointMark crosspointMark(double gain);
[[nodiscard]] QString crosspointMarkText(CrosspointMark mark);

// The bank to show after a preset button: "1:1 Direct (1-32)" returns from
// the third bank (index 2) or later to the first; other presets keep the bank.
[[nodiscard]] qint64 bankIndexAfterPreset(model::AudioMatrixPreset preset, qint64 selectedBankIndex);

// The hosts' edits: the cue's (or layer's) matrix, or the default matrix when
// it has none, with the crosspoint toggled or the preset applied.
[[nodiscard]] model::AudioChannelMatrix matrixWithToggledCrosspoint(const std::optional<model::AudioChannelMatrix>& matrix,
                                                                    qint64 input, qint64 output);
[[nodiscard]] model::AudioChannelMatrix matrixWithPreset(const std::optional<model::AudioChannelMatrix>& matrix,
                                                         model::AudioMatrixPreset preset);

}  // namespace tv::audio
