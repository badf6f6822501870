#pragma once
// The curve of the segment that starts at a keyframe and runs to the next
// keyframe of the same property. Stored in documents by its case name.
// Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tv::model {

enum class KeyframeEasing {
    linear,
    easeInOut,
    easeIn,
    easeOut,
    hold,
    bezier,
};

// Every easing, in the order menus list them.
inline constexpr std::array<KeyframeEasing, 6> kAllKeyframeEasings = {
    KeyframeEasing::linear, KeyframeEasing::easeInOut, KeyframeEasing::easeIn,
    KeyframeEasing::easeOut, KeyframeEasing::hold,     KeyframeEasing::bezier,
};

[[nodiscard]] QString toString(KeyframeEasing easing);
// Exact, case-sensitive match of a case name; anything else gives no value.
[[nodiscard]] std::optional<KeyframeEasing> fromString(QStringView name, KeyframeEasing* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(KeyframeEasing* /*tag*/) { return "KeyframeEasing"; }

// "Ease In / Out", "Hold (Stepped)", ...
[[nodiscard]] QString displayName(KeyframeEasing easing);
// The symbol name shown next to the easing.
[[nodiscard]] QString iconName(KeyframeEasing easing);

// The eased fraction for a segment fraction `u`, which is clamped into 0...1
// first. `bezier` answers as `easeInOut` here; a real bezier segment is
// shaped by its tangents (Keyframe::bezierSegmentValue).
[[nodiscard]] double apply(KeyframeEasing easing, double u);

}  // namespace tv::model
