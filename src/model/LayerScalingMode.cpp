/*
 * Converts each layer scaling mode to and from its stored text and gives its picker title, from
 * one constant table checked at compile time against kAllLayerScalingModes.
 */
#include "model/LayerScalingMode.h"

#include "model/EnumTextTable.h"

#include <cstddef>

namespace tv::model {

namespace {

struct ScalingModeTexts {
    LayerScalingMode value;
    const char16_t* text;  // stored
    const char16_t* title;
};

constexpr auto kLayerScalingModeTexts = enumTextTable<ScalingModeTexts>({
    {LayerScalingMode::fit, u"fit", u"Fit"},
    {LayerScalingMode::fill, u"fill", u"Fill"},
    {LayerScalingMode::stretch, u"stretch", u"Stretch"},
});
static_assert(kLayerScalingModeTexts.rows().size() == kAllLayerScalingModes.size() && kLayerScalingModeTexts.listsEveryCaseInOrder());

}  // namespace

QString toString(LayerScalingMode mode) { return kLayerScalingModeTexts.toText(mode); }

std::optional<LayerScalingMode> fromString(QStringView raw, LayerScalingMode* /*tag*/)
{
    return kLayerScalingModeTexts.fromText(raw);
}

QString title(LayerScalingMode mode)
{
    // The underlying enum value serves as the row index, which holds because the static_assert
    // requires every case listed in order.
    return QString::fromUtf16(kLayerScalingModeTexts.rows()[static_cast<size_t>(mode)].title);
}

}  // namespace tv::model
