#pragma once
// The equaliser inspector's rules apart from drawing: its texts, the edits
// a handle drag and the "Reset" button make (each a pure function from the
// old list to the new one; nothing when the band no longer exists), and the
// drag session that decides whether a finished drag becomes an undo step.
// Main thread (pure; any thread works).

#include "model/ParametricEQBand.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

namespace tv::audio {

namespace eqinspector {

// Points a handle drag travels before it counts. 0: a click on a handle
// writes the value under the pointer at once.
inline constexpr double kEQBandMinimumDragDistance = 0.0;

inline constexpr const char* kParametricTitle = "PARAMETRIC EQ";
inline constexpr const char* kGraphicTitle = "GRAPHIC EQ";
inline constexpr const char* kAdvancedSwitchLabel = "Advanced";
inline constexpr const char* kResetButtonLabel = "Reset";
inline constexpr const char* kMinGainLabel = "-12 dB";
inline constexpr const char* kMaxGainLabel = "+12 dB";
inline constexpr const char* kAdjustParametricAction = "Adjust Parametric EQ";
inline constexpr const char* kAdjustGraphicAction = "Adjust Graphic EQ";

// Labels under the eight graphic bands, 64 Hz ... 8 kHz.
[[nodiscard]] QStringList graphicBandLabels();
[[nodiscard]] QString title(bool isParametricEQEnabled);
// Only the graphic mode offers "Reset".
[[nodiscard]] bool showsResetButton(bool isParametricEQEnabled);

// Value `index` of the graphic gains set to `gainDB`.
[[nodiscard]] std::optional<std::vector<float>> eqBandsWithGain(std::span<const float> eqBands, size_t index,
                                                                float gainDB);
[[nodiscard]] std::optional<std::vector<model::ParametricEQBand>> bandsWithGain(
    std::span<const model::ParametricEQBand> bands, size_t index, float gainDB);
[[nodiscard]] std::optional<std::vector<model::ParametricEQBand>> bandsWithFrequency(
    std::span<const model::ParametricEQBand> bands, size_t index, float frequency);

// The successive lists the "Reset" button writes: value 0, then 1, ... set
// to 0 dB, one write each; the last is all zeros. None for an empty list.
[[nodiscard]] std::vector<std::vector<float>> resetWrites(std::span<const float> eqBands);

}  // namespace eqinspector

// The lists a drag on one handle writes for one pointer position, in order:
// one in the graphic mode (the gain), two in the parametric mode (the gain,
// then the frequency). Empty when the band no longer exists or the graph
// area has no size.
struct EQDragWrites {
    std::vector<std::vector<float>> eqBands;
    std::vector<std::vector<model::ParametricEQBand>> parametricBands;
    friend bool operator==(const EQDragWrites&, const EQDragWrites&) = default;
};

[[nodiscard]] EQDragWrites eqDragWrites(bool isParametricEQEnabled, size_t handleIndex, double x, double y,
                                        double width, double height, std::span<const float> eqBands,
                                        std::span<const model::ParametricEQBand> parametricBands);

// The undo step of a finished drag: restore one mode's list, whole, in one write.
struct EQDragUndoStep {
    QString actionName;  // set only when the undo manager is neither undoing nor redoing
    bool isParametric = false;
    std::vector<float> eqBands;                           // graphic mode
    std::vector<model::ParametricEQBand> parametricBands;  // parametric mode
    friend bool operator==(const EQDragUndoStep&, const EQDragUndoStep&) = default;
};

// The band lists as they were when the current drag began. Absent between drags.
class EQDragSession {
public:
    // On every change event: the first one of a drag captures both lists,
    // whatever the mode; later ones leave them alone.
    void noteChange(std::span<const float> eqBands, std::span<const model::ParametricEQBand> parametricBands);
    // noteChange, then the writes of eqDragWrites for this pointer position.
    [[nodiscard]] EQDragWrites change(bool isParametricEQEnabled, size_t handleIndex, double x, double y, double width,
                                      double height, std::span<const float> eqBands,
                                      std::span<const model::ParametricEQBand> parametricBands);

    // At the end of a drag: the step that restores the start list of the
    // mode current now, when that list differs from the current one (exact
    // comparison). Clears both start lists in every case.
    [[nodiscard]] std::optional<EQDragUndoStep> finish(bool isParametricEQEnabled, std::span<const float> eqBands,
                                                       std::span<const model::ParametricEQBand> parametricBands);

    [[nodiscard]] bool isActive() const { return initialEQBands_.has_value() || initialParametricBands_.has_value(); }
    [[nodiscard]] const std::optional<std::vector<float>>& initialEQBands() const { return initialEQBands_; }
    [[nodiscard]] const std::optional<std::vector<model::ParametricEQBand>>& initialParametricBands() const
    {
        return initialParametricBands_;
    }

private:
    std::optional<std::vector<float>> initialEQBands_;
    std::optional<std::vector<model::ParametricEQBand>> initialParametricBands_;
};

}  // namespace tv::audio
