/*
 * Converts MaskShape to and from its raw text through one table, the same text serving as stored
 * value and picker title.
 */
#include "model/MaskShape.h"

#include "model/EnumTextTable.h"

#include <cstddef>

namespace tv::model {

namespace {

constexpr auto kMaskShapeTexts = enumTextTable<EnumText<MaskShape>>({
    {MaskShape::rectangle, u"Rectangle"},
    {MaskShape::ellipse, u"Ellipse"},
    {MaskShape::roundedRectangle, u"Rounded Rectangle"},
});
// Checked at compile time: the table must have exactly as many rows as kAllMaskShapes and
// listsEveryCaseInOrder must hold.
static_assert(kMaskShapeTexts.rows().size() == kAllMaskShapes.size() && kMaskShapeTexts.listsEveryCaseInOrder());

}  // namespace

QString toString(MaskShape shape) { return kMaskShapeTexts.toText(shape); }

std::optional<MaskShape> fromString(QStringView text, MaskShape* /*tag*/)
{
    return kMaskShapeTexts.fromText(text);
}

}  // namespace tv::model
