#pragma once
// The shape of a layer's mask, centred on the layer. Stored in documents by
// its raw text ("Rounded Rectangle"), which is also the picker title.
// Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tv::model {

enum class MaskShape {
    rectangle,
    ellipse,
    roundedRectangle,
};

// Every shape, in picker order.
inline constexpr std::array<MaskShape, 3> kAllMaskShapes = {
    MaskShape::rectangle,
    MaskShape::ellipse,
    MaskShape::roundedRectangle,
};

// The raw text, also the title.
[[nodiscard]] QString toString(MaskShape shape);
// Exact, case-sensitive match of a raw text; anything else gives no value.
[[nodiscard]] std::optional<MaskShape> fromString(QStringView text, MaskShape* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(MaskShape* /*tag*/) { return "MaskShape"; }

}  // namespace tv::model
