/*
 * Converts each layer blend mode to and from its stored text and gives its picker title, all from
 * one constant table whose row order the compile-time check ties to the enum.
 */
#include "model/LayerBlendMode.h"

#include "model/EnumTextTable.h"

#include <cstddef>

namespace tv::model {

namespace {

struct BlendModeTexts {
    LayerBlendMode value;
    const char16_t* text;  // stored
    const char16_t* title;
};

constexpr auto kLayerBlendModeTexts = enumTextTable<BlendModeTexts>({
    {LayerBlendMode::normal, u"normal", u"Normal"},
    {LayerBlendMode::add, u"add", u"Add"},
    {LayerBlendMode::screen, u"screen", u"Screen"},
    {LayerBlendMode::multiply, u"multiply", u"Multiply"},
    {LayerBlendMode::overlay, u"overlay", u"Overlay"},
});
static_assert(kLayerBlendModeTexts.rows().size() == kAllLayerBlendModes.size() && kLayerBlendModeTexts.listsEveryCaseInOrder());

}  // namespace

QString toString(LayerBlendMode mode) { return kLayerBlendModeTexts.toText(mode); }

std::optional<LayerBlendMode> fromString(QStringView raw, LayerBlendMode* /*tag*/)
{
    return kLayerBlendModeTexts.fromText(raw);
}

QString title(LayerBlendMode mode)
{
    // Indexes rows by the enum's underlying value, relying on the static_assert above for the row
    // order.
    return QString::fromUtf16(kLayerBlendModeTexts.rows()[static_cast<size_t>(mode)].title);
}

}  // namespace tv::model
