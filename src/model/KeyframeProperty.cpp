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
constexpr std::array<PropertyTexts, kAllKeyframeProperties.size()> kKeyframePropertyTexts = {{
    {u"opacity", u"Opacity", u"circle.lefthalf.filled"},
    {u"positionX", u"Position X", u"arrow.left.and.right"},
    {u"positionY", u"Position Y", u"arrow.up.and.down"},
    {u"scaleX", u"Width", u"arrow.left.and.right.square"},
    {u"scaleY", u"Height", u"arrow.up.and.down.square"},
    {u"rotation", u"Rotation", u"arrow.triangle.2.circlepath"},
    {u"volume", u"Volume", u"speaker.wave.2.fill"},
}};

const PropertyTexts& propertyTextsOf(KeyframeProperty property) { return kKeyframePropertyTexts[static_cast<size_t>(property)]; }

}  // namespace

QString toString(KeyframeProperty property) { return QString::fromUtf16(propertyTextsOf(property).name); }

std::optional<KeyframeProperty> fromString(QStringView name, KeyframeProperty* /*tag*/)
{
    for (size_t i = 0; i < kKeyframePropertyTexts.size(); ++i) {
        if (name == QStringView(kKeyframePropertyTexts[i].name))
            return kAllKeyframeProperties[i];
    }
    return std::nullopt;
}

QString displayName(KeyframeProperty property) { return QString::fromUtf16(propertyTextsOf(property).displayName); }

QString iconName(KeyframeProperty property) { return QString::fromUtf16(propertyTextsOf(property).iconName); }

}  // namespace tv::model
