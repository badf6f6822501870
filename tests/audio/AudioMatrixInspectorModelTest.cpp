// The channel-matrix inspector's rules: bank paging and labels, the blocks
// of crosspoint columns, cell marks, the preset rule for the selected bank,
// and the hosts' toggle and preset edits.

#include "audio/AudioMatrixInspectorModel.h"

#include <gtest/gtest.h>

#include <vector>

using tv::audio::AudioMatrixInspectorModel;
using tv::audio::CrosspointMark;
using tv::audio::makeAudioMatrixInspectorModel;
using tv::model::AudioChannelMatrix;
using tv::model::AudioMatrixPreset;

namespace {

// Builds a QString from a UTF-16 literal so that expected labels and marks can hold escaped
// characters.
QString qs(const char16_t* text) { return QString::fromUtf16(text); }

// Starts from the default matrix, which keeps its own gains, and overrides only the two counts.
// Counts may be zero or negative to exercise clamping.
AudioChannelMatrix matrixWithCounts(qint64 inputs, qint64 outputs)
{
    AudioChannelMatrix matrix;
    matrix.inputCount = inputs;
    matrix.outputCount = outputs;
    return matrix;
}

// A block reduced to its output span and divider flag, with defaulted equality so that whole lists
// compare in one EXPECT_EQ.
struct Range {
    qint64 first;
    qint64 last;
    bool divider;
    friend bool operator==(const Range&, const Range&) = default;
};

std::vector<Range> blockRanges(const AudioMatrixInspectorModel& model)
{
    std::vector<Range> ranges;
    for (const auto& block : model.blocks)
        ranges.push_back({block.firstOutput, block.lastOutput, block.hasDividerAbove});
    return ranges;
}

}  // namespace

TEST(AudioMatrixInspectorModel, BankSelectorAndLabelsFollowTheOutputCount)
{
    struct Case {
        qint64 outputs;
        bool showsSelector;
        std::vector<QString> labels;
    };
    // Banks are 16 outputs wide, and the selector shows only above one bank. Labels run from first
    // to last, with last clamped to the count, so 17 gives 17–17. At most four banks appear
    // however many outputs are named, and zero or negative counts show no selector and no buttons.
    const Case cases[] = {
        {-3, false, {}},
        {0, false, {}},
        {8, false, {}},
        {16, false, {}},
        {17, true, {qs(u"1\u201316"), qs(u"17\u201317")}},
        {40, true, {qs(u"1\u201316"), qs(u"17\u201332"), qs(u"33\u201340")}},
        {64, true, {qs(u"1\u201316"), qs(u"17\u201332"), qs(u"33\u201348"), qs(u"49\u201364")}},
        // A decoded document may name more outputs than any matrix carries.
        {1000000000000, true, {qs(u"1\u201316"), qs(u"17\u201332"), qs(u"33\u201348"), qs(u"49\u201364")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputs);
        const auto model = makeAudioMatrixInspectorModel(matrixWithCounts(2, c.outputs), 0);
        EXPECT_EQ(model.showsBankSelector, c.showsSelector);
        std::vector<QString> labels;
        for (const auto& button : model.bankButtons) {
            // Each button's index is its position in the list.
            EXPECT_EQ(button.index, static_cast<qint64>(labels.size()));
            labels.push_back(button.label);
        }
        EXPECT_EQ(labels, c.labels);
    }
    // The count is at least 1 even with no outputs and otherwise rounds up: 33 / 16 gives 3.
    EXPECT_EQ(tv::audio::audioMatrixBankCount(0), 1);
    EXPECT_EQ(tv::audio::audioMatrixBankCount(16), 1);
    EXPECT_EQ(tv::audio::audioMatrixBankCount(33), 3);
}

TEST(AudioMatrixInspectorModel, OnlyTheSelectedBankButtonIsMarked)
{
    // Bank 1 of the three banks that 40 outputs need.
    const auto model = makeAudioMatrixInspectorModel(matrixWithCounts(2, 40), 1);
    ASSERT_EQ(model.bankButtons.size(), 3U);
    EXPECT_FALSE(model.bankButtons[0].isSelected);
    EXPECT_TRUE(model.bankButtons[1].isSelected);
    EXPECT_FALSE(model.bankButtons[2].isSelected);
}

TEST(AudioMatrixInspectorModel, BlocksCoverTheSelectedBankInEightsWithADividerBeforeTheSecond)
{
    struct Case {
        qint64 outputs;
        qint64 bank;
        std::vector<Range> blocks;
    };
    // Within the selected bank, outputs come in blocks of 8, and only the second block has a
    // divider. For example, bank 2 of 40 outputs spans 33–40 as one block without a divider. A
    // bank past the last one, a negative bank or zero outputs gives no blocks.
    const Case cases[] = {
        {16, 0, {{1, 8, false}, {9, 16, true}}},
        {8, 0, {{1, 8, false}}},
        {9, 0, {{1, 8, false}, {9, 9, true}}},
        {12, 0, {{1, 8, false}, {9, 12, true}}},
        {2, 0, {{1, 2, false}}},
        {40, 2, {{33, 40, false}}},
        {64, 3, {{49, 56, false}, {57, 64, true}}},
        // A bank the matrix no longer reaches shows nothing.
        {40, 3, {}},
        {16, 1, {}},
        {16, -1, {}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputs << " outputs, bank " << c.bank);
        EXPECT_EQ(blockRanges(makeAudioMatrixInspectorModel(matrixWithCounts(2, c.outputs), c.bank)), c.blocks);
    }
}

TEST(AudioMatrixInspectorModel, RowsShowTwoToEightInputs)
{
    struct Case {
        qint64 inputs;
        qint64 rows;
    };
    // The input count is clamped to [2, 8] rows: −1, 0 and 1 give 2, and 12 gives 8.
    const Case cases[] = {{-1, 2}, {0, 2}, {1, 2}, {2, 2}, {5, 5}, {8, 8}, {12, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs);
        const auto model = makeAudioMatrixInspectorModel(matrixWithCounts(c.inputs, 16), 0);
        // 16 outputs make two blocks, and each block carries the full set of rows.
        ASSERT_EQ(model.blocks.size(), 2U);
        for (const auto& block : model.blocks) {
            ASSERT_EQ(static_cast<qint64>(block.rows.size()), c.rows);
            for (qint64 i = 0; i < c.rows; ++i)
                EXPECT_EQ(block.rows[static_cast<size_t>(i)].label, QStringLiteral("Ch") + QString::number(i + 1));
        }
    }
}

TEST(AudioMatrixInspectorModel, DefaultMatrixShowsItsTwoCrosspointsChecked)
{
    // The default matrix yields one bank of two eight-output blocks with two rows.
    const auto model = makeAudioMatrixInspectorModel(AudioChannelMatrix(), 0);
    EXPECT_FALSE(model.showsBankSelector);
    ASSERT_EQ(model.blocks.size(), 2U);
    const auto& first = model.blocks[0];
    EXPECT_EQ(first.outputHeaders, (std::vector<QString>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(model.blocks[1].outputHeaders,
              (std::vector<QString>{"9", "10", "11", "12", "13", "14", "15", "16"}));
    ASSERT_EQ(first.rows.size(), 2U);
    for (const auto& row : first.rows) {
        ASSERT_EQ(row.cells.size(), 8U);
        for (const auto& cell : row.cells) {
            // In the default matrix only crosspoints 1→1 and 2→2 are set, and they are lit with
            // the full mark; every other cell is blank.
            const bool onDiagonal = cell.input == cell.output;
            EXPECT_EQ(cell.isLit, onDiagonal) << cell.input << "->" << cell.output;
            EXPECT_EQ(cell.markText, onDiagonal ? qs(u"\u2713") : QString());
        }
    }
    // Inputs and outputs are 1-based: row 1 is input 2, and cell 3 of the second block is output 9
    // + 3 = 12.
    const auto& cell = model.blocks[1].rows[1].cells[3];
    EXPECT_EQ(cell.input, 2);
    EXPECT_EQ(cell.output, 12);
}

TEST(AudioMatrixInspectorModel, CellMarksFollowTheGain)
{
    struct Case {
        double gain;
        bool lit;
        CrosspointMark mark;
        QString text;
    };
    // Gains up to and including 0.001 count as off. Above that they are partial through 0.98, and
    // from 0.99 up they are full.
    const Case cases[] = {
        {0.0, false, CrosspointMark::none, {}},
        {0.0005, false, CrosspointMark::none, {}},
        {0.001, false, CrosspointMark::none, {}},
        {0.0011, true, CrosspointMark::partial, qs(u"\u00BD")},
        {0.5, true, CrosspointMark::partial, qs(u"\u00BD")},
        {0.98, true, CrosspointMark::partial, qs(u"\u00BD")},
        {0.99, true, CrosspointMark::full, qs(u"\u2713")},
        {1.5, true, CrosspointMark::full, qs(u"\u2713")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        AudioChannelMatrix matrix;
        // Crosspoint 1→3 sits in the first block at row 0, cell 2, since both indices are 1-based.
        matrix.gains[AudioChannelMatrix::crosspointKey(1, 3)] = c.gain;
        const auto model = makeAudioMatrixInspectorModel(matrix, 0);
        const auto& cell = model.blocks[0].rows[0].cells[2];
        // The cell reports the stored gain unchanged.
        EXPECT_EQ(cell.gain, c.gain);
        EXPECT_EQ(cell.isLit, c.lit);
        EXPECT_EQ(cell.mark, c.mark);
        EXPECT_EQ(cell.markText, c.text);
    }
}

TEST(AudioMatrixInspectorModel, PresetButtonsListEveryPresetInOrder)
{
    const auto model = makeAudioMatrixInspectorModel(AudioChannelMatrix(), 0);
    std::vector<QString> labels;
    for (const auto& button : model.presetButtons)
        labels.push_back(button.label);
    // All eight presets, in this order.
    EXPECT_EQ(labels, (std::vector<QString>{"Stereo (1-2)", "Mono Sum (1-2)", "Quad (1-4)", "5.1 Surround (1-6)",
                                            "7.1 Surround (1-8)", "1:1 Direct (1-16)", "1:1 Direct (1-32)",
                                            "1:1 Direct (1-64 / Dante 64x64)"}));
    EXPECT_EQ(model.presetButtons.back().preset, AudioMatrixPreset::direct64);
}

TEST(AudioMatrixInspectorModel, OnlyDirect32ReturnsFromTheThirdBankOnwards)
{
    struct Case {
        AudioMatrixPreset preset;
        qint64 bank;
        qint64 after;
    };
    // 32 direct outputs fill banks 0 and 1, so direct32 sends a selection of bank 2 or 3 back to
    // 0. The other presets tested keep the bank, even direct16 at bank 2.
    const Case cases[] = {
        {AudioMatrixPreset::direct32, 0, 0}, {AudioMatrixPreset::direct32, 1, 1},
        {AudioMatrixPreset::direct32, 2, 0}, {AudioMatrixPreset::direct32, 3, 0},
        {AudioMatrixPreset::direct64, 3, 3}, {AudioMatrixPreset::direct16, 2, 2},
        {AudioMatrixPreset::stereo, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << toString(c.preset).toStdString() << " from bank " << c.bank);
        EXPECT_EQ(tv::audio::bankIndexAfterPreset(c.preset, c.bank), c.after);
    }
}

TEST(AudioMatrixInspectorModel, HostEditsStartFromTheDefaultMatrixWhenThereIsNone)
{
    // With no matrix yet, toggling starts from the default and turns 1→3 on at gain 1.0.
    const auto toggled = tv::audio::matrixWithToggledCrosspoint(std::nullopt, 1, 3);
    AudioChannelMatrix expected;
    expected.gains[AudioChannelMatrix::crosspointKey(1, 3)] = 1.0;
    EXPECT_EQ(toggled, expected);

    AudioChannelMatrix half;
    half.setGain(2, 5, 0.5);
    // A partial gain of 0.5 counts as on, so a toggle clears it and leaves a matrix equal to the
    // default.
    const auto cleared = tv::audio::matrixWithToggledCrosspoint(half, 2, 5);
    EXPECT_EQ(cleared, AudioChannelMatrix());

    // A preset applied to no matrix gives exactly the preset's own matrix.
    const auto direct = tv::audio::matrixWithPreset(std::nullopt, AudioMatrixPreset::direct32);
    EXPECT_EQ(direct, AudioChannelMatrix::presetMatrix(AudioMatrixPreset::direct32));
}
