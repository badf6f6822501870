/*
 * Maps each keyframe easing to its stored text, display name and symbol name through one constant
 * table, and computes eased fractions. toString and fromString use the table's own conversions,
 * while displayName and iconName index the rows directly by the enum's underlying value.
 */
#include "model/KeyframeEasing.h"

#include "model/EnumTextTable.h"

#include <cstddef>

namespace tv::model {

namespace {

struct EasingTexts {
    KeyframeEasing value;
    const char16_t* text;  // stored
    const char16_t* displayName;
    const char16_t* iconName;
};

constexpr auto kKeyframeEasingTexts = enumTextTable<EasingTexts>({
    {KeyframeEasing::linear, u"linear", u"Linear", u"line.diagonal"},
    {KeyframeEasing::easeInOut, u"easeInOut", u"Ease In / Out", u"waveform.path"},
    {KeyframeEasing::easeIn, u"easeIn", u"Ease In", u"chart.line.uptrend.xyaxis"},
    {KeyframeEasing::easeOut, u"easeOut", u"Ease Out", u"chart.line.downtrend.xyaxis"},
    {KeyframeEasing::hold, u"hold", u"Hold (Stepped)", u"square.split.bottomhalf.vertical"},
    {KeyframeEasing::bezier, u"bezier", u"Bezier", u"point.topleft.down.curvedto.point.bottomright.up"},
});
// Fails the build if the row count differs from kAllKeyframeEasings or listsEveryCaseInOrder
// reports false; easingTextsOf relies on row n holding the case whose underlying value is n.
static_assert(kKeyframeEasingTexts.rows().size() == kAllKeyframeEasings.size() && kKeyframeEasingTexts.listsEveryCaseInOrder());

const EasingTexts& easingTextsOf(KeyframeEasing easing) { return kKeyframeEasingTexts.rows()[static_cast<size_t>(easing)]; }

}  // namespace

QString toString(KeyframeEasing easing) { return kKeyframeEasingTexts.toText(easing); }

std::optional<KeyframeEasing> fromString(QStringView name, KeyframeEasing* /*tag*/)
{
    return kKeyframeEasingTexts.fromText(name);
}

QString displayName(KeyframeEasing easing) { return QString::fromUtf16(easingTextsOf(easing).displayName); }

QString iconName(KeyframeEasing easing) { return QString::fromUtf16(easingTextsOf(easing).iconName); }

double apply(KeyframeEasing easing, double u)
{
    // Written as comparisons so that a NaN fraction ends at 0, not NaN.
    if (u > 1.0)
        u = 1.0;
    else if (!(u >= 0.0))
        u = 0.0;
    // Worked values at u = 0.25: linear 0.25, easeInOut and bezier 0.15625, easeIn 0.0625, easeOut
    // 0.4375, hold 0; hold reaches 1 only when u is 1 after clamping.
    switch (easing) {
    case KeyframeEasing::linear: return u;
    case KeyframeEasing::easeInOut:
    case KeyframeEasing::bezier: return u * u * (3.0 - 2.0 * u);
    case KeyframeEasing::easeIn: return u * u;
    case KeyframeEasing::easeOut: return u * (2.0 - u);
    case KeyframeEasing::hold: return u >= 1.0 ? 1.0 : 0.0;
    }
    // Reached only for a value outside the listed cases, and returns the clamped fraction.
    return u;
}

}  // namespace tv::model
