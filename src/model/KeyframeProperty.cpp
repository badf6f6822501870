/*
 * Maps each animatable layer property to its stored text, display name and symbol name through one
 * constant table. Stored-text conversion goes through the table's toText and fromText, and the
 * label lookups index the rows by the enum's underlying value.
 */
#include "model/KeyframeProperty.h"

#include "model/EnumTextTable.h"

#include <cstddef>

namespace tv::model {

namespace {

struct PropertyTexts {
    KeyframeProperty value;
    const char16_t* text;  // stored
    const char16_t* displayName;
    const char16_t* iconName;
};

constexpr auto kKeyframePropertyTexts = enumTextTable<PropertyTexts>({
    {KeyframeProperty::opacity, u"opacity", u"Opacity", u"circle.lefthalf.filled"},
    {KeyframeProperty::positionX, u"positionX", u"Position X", u"arrow.left.and.right"},
    {KeyframeProperty::positionY, u"positionY", u"Position Y", u"arrow.up.and.down"},
    {KeyframeProperty::scaleX, u"scaleX", u"Width", u"arrow.left.and.right.square"},
    {KeyframeProperty::scaleY, u"scaleY", u"Height", u"arrow.up.and.down.square"},
    {KeyframeProperty::rotation, u"rotation", u"Rotation", u"arrow.triangle.2.circlepath"},
    {KeyframeProperty::volume, u"volume", u"Volume", u"speaker.wave.2.fill"},
});
// Breaks the build unless the table has one row per entry of kAllKeyframeProperties and
// listsEveryCaseInOrder holds, which propertyTextsOf needs because it treats the underlying value
// as the row index.
static_assert(kKeyframePropertyTexts.rows().size() == kAllKeyframeProperties.size() && kKeyframePropertyTexts.listsEveryCaseInOrder());

const PropertyTexts& propertyTextsOf(KeyframeProperty property)
{
    return kKeyframePropertyTexts.rows()[static_cast<size_t>(property)];
}

}  // namespace

QString toString(KeyframeProperty property) { return kKeyframePropertyTexts.toText(property); }

std::optional<KeyframeProperty> fromString(QStringView name, KeyframeProperty* /*tag*/)
{
    return kKeyframePropertyTexts.fromText(name);
}

// The scaleX and scaleY rows are labelled Width and Height, the Layer fields whose static values
// those properties stand for.
QString displayName(KeyframeProperty property) { return QString::fromUtf16(propertyTextsOf(property).displayName); }

QString iconName(KeyframeProperty property) { return QString::fromUtf16(propertyTextsOf(property).iconName); }

}  // namespace tv::model
