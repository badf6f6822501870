#pragma once
// The seven layer properties that keyframes animate. Stored in documents by
// its case name, which is also its identity; the display name and symbol name
// label menus and curve lanes. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tv::model {

enum class KeyframeProperty {
    opacity,
    positionX,
    positionY,
    scaleX,
    scaleY,
    rotation,
    volume,
};

// Every property, in the order menus and lanes list them.
inline constexpr std::array<KeyframeProperty, 7> kAllKeyframeProperties = {
    KeyframeProperty::opacity, KeyframeProperty::positionX, KeyframeProperty::positionY,
    KeyframeProperty::scaleX,  KeyframeProperty::scaleY,    KeyframeProperty::rotation,
    KeyframeProperty::volume,
};

[[nodiscard]] QString toString(KeyframeProperty property);
// Exact, case-sensitive match of a case name; anything else gives no value.
[[nodiscard]] std::optional<KeyframeProperty> fromString(QStringView name, KeyframeProperty* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(KeyframeProperty* /*tag*/) { return "KeyframeProperty"; }

// "Position X", "Width", ...
[[nodiscard]] QString displayName(KeyframeProperty property);
// The symbol name shown next to the property.
[[nodiscard]] QString iconName(KeyframeProperty property);

}  // namespace tv::model
