/*
 * Builds the channel-matrix inspector's panel from a matrix and a selected bank index, and holds
 * the rules for bank labels, visible inputs, crosspoint marks and preset edits.
 * makeAudioMatrixInspectorModel uses the public helpers for the preset and bank buttons, then
 * calls makeBlocks, which splits the chosen 16-output bank into two blocks of eight, with
 * makeBlock filling one row per visible input. Each function computes its result from its
 * arguments alone.
 */
#include "audio/AudioMatrixInspectorModel.h"

#include <algorithm>

namespace tv::audio {

namespace {

using model::AudioChannelMatrix;
using model::AudioMatrixPreset;
using Model = AudioMatrixInspectorModel;

constexpr char16_t kEnDash = u'\u2013';
constexpr char16_t kHalfMark = u'\u00BD';
constexpr char16_t kCheckMark = u'\u2713';
constexpr qint64 kDirect32ResetFromBank = 2;

CrosspointBlock makeBlock(const AudioChannelMatrix& matrix, qint64 first, qint64 last, bool hasDivider)
{
    CrosspointBlock block{first, last, hasDivider, {}, {}};
    for (qint64 output = first; output <= last; ++output)
        block.outputHeaders.push_back(QString::number(output));
    // Rows follow the visible input count, 2 to 8, not the matrix's own inputCount, so a one-input
    // matrix still shows two rows and a twelve-input matrix shows eight.
    const qint64 inputs = audioMatrixVisibleInputs(matrix.inputCount);
    for (qint64 input = 1; input <= inputs; ++input) {
        CrosspointRow row{audioMatrixInputLabel(input), {}};
        for (qint64 output = first; output <= last; ++output) {
            const double gain = matrix.gain(input, output);
            const CrosspointMark mark = crosspointMark(gain);
            // Lit and mark come from the same gain, so a cell carries a mark only when it is lit.
            row.cells.push_back({input, output, gain, isCrosspointLit(gain), mark, crosspointMarkText(mark)});
        }
        block.rows.push_back(std::move(row));
    }
    return block;
}

std::vector<CrosspointBlock> makeBlocks(const AudioChannelMatrix& matrix, qint64 selectedBankIndex)
{
    const qint64 outputs = inspectedOutputCount(matrix.outputCount);
    // Checked before multiplying, so no bank index can overflow bankStart.
    if (selectedBankIndex < 0 || selectedBankIndex >= audioMatrixBankCount(matrix.outputCount))
        return {};
    const qint64 bankStart = Model::kOutputsPerBank * selectedBankIndex;
    std::vector<CrosspointBlock> blocks;
    // For 20 outputs and bank 1, bankStart is 16: the first block covers outputs 17 to 20, and the
    // second would begin at 25, past 20, so one block is returned. With 0 inspected outputs even
    // bank 0 returns no block, since 0 < 0 fails.
    if (bankStart < outputs)
        blocks.push_back(makeBlock(matrix, bankStart + 1, std::min(bankStart + Model::kOutputsPerBlock, outputs), false));
    if (bankStart + Model::kOutputsPerBlock + 1 <= outputs)
        blocks.push_back(makeBlock(matrix, bankStart + Model::kOutputsPerBlock + 1,
                                   std::min(bankStart + Model::kOutputsPerBank, outputs), true));
    return blocks;
}

}  // namespace

qint64 inspectedOutputCount(qint64 outputCount)
{
    return std::clamp<qint64>(outputCount, 0, AudioChannelMatrix::kMaxChannelCount);
}

qint64 audioMatrixBankCount(qint64 outputCount)
{
    const qint64 outputs = inspectedOutputCount(outputCount);
    // The ceiling division gives 1 bank for 16 outputs and 2 for 17 or 20; 0 outputs still gives
    // 1, so bank 0 always exists.
    return std::max<qint64>(1, (outputs + Model::kOutputsPerBank - 1) / Model::kOutputsPerBank);
}

// At 17 outputs the selector appears with two banks, labelled 1–16 and 17–17.
bool showsAudioMatrixBankSelector(qint64 outputCount) { return outputCount >= Model::kBankSelectorMinOutputs; }

QString audioMatrixBankLabel(qint64 bankIndex, qint64 outputCount)
{
    const qint64 first = Model::kOutputsPerBank * bankIndex + 1;
    // The last output is capped by the inspected count, so a partial final bank ends at the real
    // last output; the bank index itself is not checked here.
    const qint64 last = std::min(Model::kOutputsPerBank * bankIndex + Model::kOutputsPerBank,
                                 inspectedOutputCount(outputCount));
    return QString::number(first) + QChar(kEnDash) + QString::number(last);
}

qint64 audioMatrixVisibleInputs(qint64 inputCount)
{
    return std::clamp(inputCount, Model::kMinVisibleInputs, Model::kMaxVisibleInputs);
}

QString audioMatrixInputLabel(qint64 input) { return QStringLiteral("Ch") + QString::number(input); }

bool isCrosspointLit(double gain) { return gain > Model::kLitGain; }

CrosspointMark crosspointMark(double gain)
{
    if (!isCrosspointLit(gain))
        return CrosspointMark::none;
    // A NaN gain fails the lit test and gets no mark; 0.5 reads partial, and 0.99 or more reads
    // full.
    return gain >= Model::kFullMarkGain ? CrosspointMark::full : CrosspointMark::partial;
}

QString crosspointMarkText(CrosspointMark mark)
{
    switch (mark) {
    case CrosspointMark::none:
        return {};
    case CrosspointMark::partial:
        return QString(QChar(kHalfMark));
    case CrosspointMark::full:
        return QString(QChar(kCheckMark));
    }
    // Reached only for a value outside the three enumerators, which gets no text.
    return {};
}

qint64 bankIndexAfterPreset(AudioMatrixPreset preset, qint64 selectedBankIndex)
{
    // Banks 0 and 1 are kept after direct32; a negative index is returned unchanged as well.
    if (preset == AudioMatrixPreset::direct32 && selectedBankIndex >= kDirect32ResetFromBank)
        return 0;
    return selectedBankIndex;
}

AudioChannelMatrix matrixWithToggledCrosspoint(const std::optional<AudioChannelMatrix>& matrix, qint64 input,
                                               qint64 output)
{
    // An absent matrix starts from a default-constructed one; the caller's optional is left as it
    // is and the edit comes back as a new value.
    AudioChannelMatrix edited = matrix.value_or(AudioChannelMatrix());
    edited.toggleCrosspoint(input, output);
    return edited;
}

AudioChannelMatrix matrixWithPreset(const std::optional<AudioChannelMatrix>& matrix, AudioMatrixPreset preset)
{
    AudioChannelMatrix edited = matrix.value_or(AudioChannelMatrix());
    edited.applyPreset(preset);
    return edited;
}

AudioMatrixInspectorModel makeAudioMatrixInspectorModel(const AudioChannelMatrix& matrix, qint64 selectedBankIndex)
{
    AudioMatrixInspectorModel model;
    for (const AudioMatrixPreset preset : model::kAllAudioMatrixPresets)
        model.presetButtons.push_back({preset, model::toString(preset)});
    model.showsBankSelector = showsAudioMatrixBankSelector(matrix.outputCount);
    if (model.showsBankSelector) {
        const qint64 banks = audioMatrixBankCount(matrix.outputCount);
        for (qint64 bank = 0; bank < banks; ++bank)
            model.bankButtons.push_back({bank, audioMatrixBankLabel(bank, matrix.outputCount), bank == selectedBankIndex});
    }
    model.blocks = makeBlocks(matrix, selectedBankIndex);
    return model;
}

}  // namespace tv::audio
