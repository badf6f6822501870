#pragma once
// The colour tag of a cue row, compositor track, marker or layer. Stored in
// documents by its case name. Any thread.

#include "model/RgbaColor.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class CueColor {
    none,
    red,
    orange,
    yellow,
    green,
    blue,
    purple,
    pink,
};

inline constexpr std::array<CueColor, 8> kAllCueColors = {
    CueColor::none,  CueColor::red,  CueColor::orange, CueColor::yellow,
    CueColor::green, CueColor::blue, CueColor::purple, CueColor::pink,
};

[[nodiscard]] QString toString(CueColor tag);
// Exact, case-sensitive match of a case name; anything else gives no value.
[[nodiscard]] std::optional<CueColor> fromString(QStringView name, CueColor* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(CueColor* /*tag*/) { return "CueColor"; }
[[nodiscard]] size_t qHash(CueColor tag, size_t seed = 0) noexcept;

// The display colour of a tag; `none` is fully transparent and draws nothing.
[[nodiscard]] RgbaColor color(CueColor tag);

}  // namespace tv::model
