#include "model/MaskShape.h"

#include <cstddef>

namespace tv::model {

namespace {

// Indexed by the enumeration's value.
constexpr std::array<const char16_t*, kAllMaskShapes.size()> kMaskShapeTexts = {
    u"Rectangle",
    u"Ellipse",
    u"Rounded Rectangle",
};

}  // namespace

QString toString(MaskShape shape) { return QString::fromUtf16(kMaskShapeTexts[static_cast<size_t>(shape)]); }

std::optional<MaskShape> fromString(QStringView text, MaskShape* /*tag*/)
{
    for (size_t i = 0; i < kMaskShapeTexts.size(); ++i) {
        if (text == QStringView(kMaskShapeTexts[i]))
            return kAllMaskShapes[i];
    }
    return std::nullopt;
}

}  // namespace tv::model
