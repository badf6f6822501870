#pragma once
// How a compositor layer's source picture fits the layer's rectangle. Stored
// in documents by its lower-case raw text; pickers list the cases in order
// under their titles. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tv::model {

enum class LayerScalingMode {
    fit,      // whole picture inside, aspect kept, centred
    fill,     // rectangle covered, aspect kept, centred, overflow cut off
    stretch,  // width and height scaled independently
};

inline constexpr std::array<LayerScalingMode, 3> kAllLayerScalingModes = {
    LayerScalingMode::fit,
    LayerScalingMode::fill,
    LayerScalingMode::stretch,
};

[[nodiscard]] QString toString(LayerScalingMode mode);
// Exact, case-sensitive raw texts only.
[[nodiscard]] std::optional<LayerScalingMode> fromString(QStringView raw, LayerScalingMode* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(LayerScalingMode* /*tag*/) { return "LayerScalingMode"; }
// "Fit", "Fill", "Stretch".
[[nodiscard]] QString title(LayerScalingMode mode);

}  // namespace tv::model
