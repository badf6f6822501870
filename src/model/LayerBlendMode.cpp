#include "model/LayerBlendMode.h"

#include <cstddef>

namespace tv::model {

namespace {

struct BlendModeTexts {
    const char16_t* raw;
    const char16_t* title;
};

// Indexed by the enumeration's value.
constexpr std::array<BlendModeTexts, kAllLayerBlendModes.size()> kLayerBlendModeTexts = {{
    {u"normal", u"Normal"},
    {u"add", u"Add"},
    {u"screen", u"Screen"},
    {u"multiply", u"Multiply"},
    {u"overlay", u"Overlay"},
}};

}  // namespace

QString toString(LayerBlendMode mode) { return QString::fromUtf16(kLayerBlendModeTexts[static_cast<size_t>(mode)].raw); }

std::optional<LayerBlendMode> fromString(QStringView raw, LayerBlendMode* /*tag*/)
{
    for (size_t i = 0; i < kLayerBlendModeTexts.size(); ++i) {
        if (raw == QStringView(kLayerBlendModeTexts[i].raw))
            return kAllLayerBlendModes[i];
    }
    return std::nullopt;
}

QString title(LayerBlendMode mode) { return QString::fromUtf16(kLayerBlendModeTexts[static_cast<size_t>(mode)].title); }

}  // namespace tv::model
