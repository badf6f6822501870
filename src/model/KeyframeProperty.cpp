#include "model/KeyframeProperty.h"

#include <cstddef>

namespace tv::model {

namespace {

struct PropertyTexts {
    const char16_t* name;
    const char16_t* displayName;
    const char16_t* iconName;
};

// Indexed by the enumeration's value.
constexpr std::array<PropertyTexts, kAllKeyframeProperties.size()> kTexts = {{
    {u"opacity", u"Opacity", u"circle.lefthalf.filled"},
    {u"positionX", u"Position X", u"arrow.left.and.right"},
    {u"positionY", u"Position Y", u"arrow.up.and.down"},
    {u"scaleX", u"Width", u"arrow.left.and.right.square"},
    {u"scaleY", u"Height", u"arrow.up.and.down.square"},
    {u"rotation", u"Rotation", u"arrow.triangle.2.circlepath"},
    {u"volume", u"Volume", u"speaker.wave.2.fill"},
}};

const PropertyTexts& textsOf(KeyframeProperty property) { return kTexts[static_cast<size_t>(property)]; }

}  // namespace

QString toString(KeyframeProperty property) { return QString::fromUtf16(textsOf(property).name); }

std::optional<KeyframeProperty> fromString(QStringView name, KeyframeProperty* /*tag*/)
{
    for (size_t i = 0; i < kTexts.size(); ++i) {
        if (name == QStringView(kTexts[i].name))
            return kAllKeyframeProperties[i];
    }
    return std::nullopt;
}

QString displayName(KeyframeProperty property) { return QString::fromUtf16(textsOf(property).displayName); }

QString iconName(KeyframeProperty property) { return QString::fromUtf16(textsOf(property).iconName); }

}  // namespace tv::model
