#pragma once
// How a compositor layer combines with the layers beneath it. Stored in
// documents by its lower-case raw text; pickers list the cases in order
// under their titles. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tv::model {

enum class LayerBlendMode {
    normal,    // source-over
    add,
    screen,
    multiply,
    overlay,
};

inline constexpr std::array<LayerBlendMode, 5> kAllLayerBlendModes = {
    LayerBlendMode::normal, LayerBlendMode::add, LayerBlendMode::screen, LayerBlendMode::multiply,
    LayerBlendMode::overlay,
};

[[nodiscard]] QString toString(LayerBlendMode mode);
// Exact, case-sensitive raw texts only.
[[nodiscard]] std::optional<LayerBlendMode> fromString(QStringView raw, LayerBlendMode* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(LayerBlendMode* /*tag*/) { return "LayerBlendMode"; }
// "Normal", "Add", ...
[[nodiscard]] QString title(LayerBlendMode mode);

}  // namespace tv::model
