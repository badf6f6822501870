#pragma once
// WarpMode: the kind of projection warp chosen for the output canvas, stored
// by raw text with the routing settings. It does not change how a warp mesh
// is evaluated. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class WarpMode {
    perspective,
    bezier,
};

inline constexpr std::array<WarpMode, 2> kAllWarpModes{
    WarpMode::perspective,
    WarpMode::bezier,
};

[[nodiscard]] QString toString(WarpMode value);
// Exactly one of the raw texts, case-sensitive; anything else is none.
[[nodiscard]] std::optional<WarpMode> fromString(QStringView text, WarpMode* /*tag*/);
[[nodiscard]] const char* enumTypeName(WarpMode* /*tag*/);
// Follows the raw text, so equal values hash alike.
[[nodiscard]] size_t qHash(WarpMode value, size_t seed = 0) noexcept;

}  // namespace tv::model
