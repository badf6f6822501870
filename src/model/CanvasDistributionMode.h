#pragma once
// CanvasDistributionMode: how the output canvas is shared out among the
// outputs, stored by raw text with the routing settings. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class CanvasDistributionMode {
    independentMatrix,
    videoWall,
};

inline constexpr std::array<CanvasDistributionMode, 2> kAllCanvasDistributionModes{
    CanvasDistributionMode::independentMatrix,
    CanvasDistributionMode::videoWall,
};

[[nodiscard]] QString toString(CanvasDistributionMode value);
// Exactly one of the raw texts, case-sensitive; anything else is none.
[[nodiscard]] std::optional<CanvasDistributionMode> fromString(QStringView text, CanvasDistributionMode* /*tag*/);
[[nodiscard]] const char* enumTypeName(CanvasDistributionMode* /*tag*/);
// Follows the raw text, so equal values hash alike.
[[nodiscard]] size_t qHash(CanvasDistributionMode value, size_t seed = 0) noexcept;

}  // namespace tv::model
