#include "model/LayerScalingMode.h"

#include <cstddef>

namespace tv::model {

namespace {

struct ScalingModeTexts {
    const char16_t* raw;
    const char16_t* title;
};

// Indexed by the enumeration's value.
constexpr std::array<ScalingModeTexts, kAllLayerScalingModes.size()> kLayerScalingModeTexts = {{
    {u"fit", u"Fit"},
    {u"fill", u"Fill"},
    {u"stretch", u"Stretch"},
}};

}  // namespace

QString toString(LayerScalingMode mode) { return QString::fromUtf16(kLayerScalingModeTexts[static_cast<size_t>(mode)].raw); }

std::optional<LayerScalingMode> fromString(QStringView raw, LayerScalingMode* /*tag*/)
{
    for (size_t i = 0; i < kLayerScalingModeTexts.size(); ++i) {
        if (raw == QStringView(kLayerScalingModeTexts[i].raw))
            return kAllLayerScalingModes[i];
    }
    return std::nullopt;
}

QString title(LayerScalingMode mode) { return QString::fromUtf16(kLayerScalingModeTexts[static_cast<size_t>(mode)].title); }

}  // namespace tv::model
