/*
 * Implements the inspector's non-drawing rules. Each band-list edit copies the list and replaces
 * one value, and returns nothing for an index past the end. eqDragWrites turns one pointer
 * position into list writes through the graph geometry's inverse mappings. EQDragSession keeps the
 * lists seen at the first change of a drag, so that finish can compare them with the lists at the
 * end. During a drag the caller calls change (or noteChange) any number of times, then finish
 * once, which empties the session for the next drag.
 */
#include "audio/EQInspectorRules.h"

#include "audio/EQGraphGeometry.h"

#include <algorithm>
#include <utility>

namespace tv::audio {

namespace eqinspector {

QStringList graphicBandLabels()
{
    return {QStringLiteral("64Hz"), QStringLiteral("125Hz"), QStringLiteral("250Hz"), QStringLiteral("500Hz"),
            QStringLiteral("1k"),   QStringLiteral("2k"),    QStringLiteral("4k"),    QStringLiteral("8k")};
}

QString title(bool isParametricEQEnabled)
{
    return QString::fromLatin1(isParametricEQEnabled ? kParametricTitle : kGraphicTitle);
}

bool showsResetButton(bool isParametricEQEnabled) { return !isParametricEQEnabled; }

// The span is only read; the result is a fresh full copy, so the caller always writes the whole
// list. An index equal to the size, such as 8 for eight bands, gives none.
std::optional<std::vector<float>> eqBandsWithGain(std::span<const float> eqBands, size_t index, float gainDB)
{
    if (index >= eqBands.size())
        return std::nullopt;
    std::vector<float> edited(eqBands.begin(), eqBands.end());
    edited[index] = gainDB;
    return edited;
}

std::optional<std::vector<model::ParametricEQBand>> bandsWithGain(std::span<const model::ParametricEQBand> bands,
                                                                  size_t index, float gainDB)
{
    if (index >= bands.size())
        return std::nullopt;
    std::vector<model::ParametricEQBand> edited(bands.begin(), bands.end());
    edited[index].gain = gainDB;
    return edited;
}

std::optional<std::vector<model::ParametricEQBand>> bandsWithFrequency(std::span<const model::ParametricEQBand> bands,
                                                                       size_t index, float frequency)
{
    if (index >= bands.size())
        return std::nullopt;
    std::vector<model::ParametricEQBand> edited(bands.begin(), bands.end());
    edited[index].frequency = frequency;
    return edited;
}

// The writes build on each other: for [3, -2, 5] they are [0, -2, 5], then [0, 0, 5], then [0, 0,
// 0]. An empty list gives no writes because the loop body never runs.
std::vector<std::vector<float>> resetWrites(std::span<const float> eqBands)
{
    std::vector<std::vector<float>> writes;
    std::vector<float> current(eqBands.begin(), eqBands.end());
    for (size_t i = 0; i < current.size(); ++i) {
        current[i] = 0.0F;
        writes.push_back(current);
    }
    return writes;
}

}  // namespace eqinspector

// The gain is checked first in both modes, so a graph with no height writes nothing even when x
// would be usable. In the graphic mode x and width are not read at all.
EQDragWrites eqDragWrites(bool isParametricEQEnabled, size_t handleIndex, double x, double y, double width,
                          double height, std::span<const float> eqBands,
                          std::span<const model::ParametricEQBand> parametricBands)
{
    EQDragWrites writes;
    const auto gain = eqgraph::gainForY(y, height);
    if (!gain)
        return writes;
    if (!isParametricEQEnabled) {
        if (auto edited = eqinspector::eqBandsWithGain(eqBands, handleIndex, *gain))
            writes.eqBands.push_back(std::move(*edited));
        return writes;
    }
    // The frequency is checked before any list is built, so the parametric mode writes both lists
    // or neither.
    const auto frequency = eqgraph::frequencyForX(x, width);
    if (!frequency)
        return writes;
    auto withGain = eqinspector::bandsWithGain(parametricBands, handleIndex, *gain);
    if (!withGain)
        return writes;
    // The frequency write reads the list the gain write left behind.
    auto withFrequency = eqinspector::bandsWithFrequency(*withGain, handleIndex, *frequency);
    // withFrequency is always engaged here. It was built from withGain, which has the size of
    // parametricBands, and handleIndex already passed that bound. withGain is moved only after
    // withFrequency copied it, so the second list keeps the new gain.
    writes.parametricBands.push_back(std::move(*withGain));
    writes.parametricBands.push_back(std::move(*withFrequency));
    return writes;
}

// Both lists are captured whatever the mode, so a mode switch in the middle of a drag still leaves
// a start list for finish. Only the first call after construction or after finish stores anything.
void EQDragSession::noteChange(std::span<const float> eqBands, std::span<const model::ParametricEQBand> parametricBands)
{
    if (!initialEQBands_)
        initialEQBands_.emplace(eqBands.begin(), eqBands.end());
    if (!initialParametricBands_)
        initialParametricBands_.emplace(parametricBands.begin(), parametricBands.end());
}

EQDragWrites EQDragSession::change(bool isParametricEQEnabled, size_t handleIndex, double x, double y, double width,
                                   double height, std::span<const float> eqBands,
                                   std::span<const model::ParametricEQBand> parametricBands)
{
    noteChange(eqBands, parametricBands);
    return eqDragWrites(isParametricEQEnabled, handleIndex, x, y, width, height, eqBands, parametricBands);
}

// std::exchange clears both start lists before any early return, so every path leaves isActive()
// false. The result is none when the current mode's start list was never captured or equals the
// current list element by element, as after a click that writes back the same gain. Otherwise the
// step carries the start list, the value an undo writes back.
std::optional<EQDragUndoStep> EQDragSession::finish(bool isParametricEQEnabled, std::span<const float> eqBands,
                                                    std::span<const model::ParametricEQBand> parametricBands)
{
    auto initialEQBands = std::exchange(initialEQBands_, std::nullopt);
    auto initialParametricBands = std::exchange(initialParametricBands_, std::nullopt);
    EQDragUndoStep step;
    step.isParametric = isParametricEQEnabled;
    if (isParametricEQEnabled) {
        if (!initialParametricBands || std::ranges::equal(*initialParametricBands, parametricBands))
            return std::nullopt;
        step.actionName = QString::fromLatin1(eqinspector::kAdjustParametricAction);
        step.parametricBands = std::move(*initialParametricBands);
    } else {
        if (!initialEQBands || std::ranges::equal(*initialEQBands, eqBands))
            return std::nullopt;
        step.actionName = QString::fromLatin1(eqinspector::kAdjustGraphicAction);
        step.eqBands = std::move(*initialEQBands);
    }
    return step;
}

}  // namespace tv::audio
