#include "model/KeyframeEasing.h"

#include <cstddef>

namespace tv::model {

namespace {

struct EasingTexts {
    const char16_t* name;
    const char16_t* displayName;
    const char16_t* iconName;
};

// Indexed by the enumeration's value.
constexpr std::array<EasingTexts, kAllKeyframeEasings.size()> kKeyframeEasingTexts = {{
    {u"linear", u"Linear", u"line.diagonal"},
    {u"easeInOut", u"Ease In / Out", u"waveform.path"},
    {u"easeIn", u"Ease In", u"chart.line.uptrend.xyaxis"},
    {u"easeOut", u"Ease Out", u"chart.line.downtrend.xyaxis"},
    {u"hold", u"Hold (Stepped)", u"square.split.bottomhalf.vertical"},
    {u"bezier", u"Bezier", u"point.topleft.down.curvedto.point.bottomright.up"},
}};

const EasingTexts& easingTextsOf(KeyframeEasing easing) { return kKeyframeEasingTexts[static_cast<size_t>(easing)]; }

}  // namespace

QString toString(KeyframeEasing easing) { return QString::fromUtf16(easingTextsOf(easing).name); }

std::optional<KeyframeEasing> fromString(QStringView name, KeyframeEasing* /*tag*/)
{
    for (size_t i = 0; i < kKeyframeEasingTexts.size(); ++i) {
        if (name == QStringView(kKeyframeEasingTexts[i].name))
            return kAllKeyframeEasings[i];
    }
    return std::nullopt;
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
    switch (easing) {
    case KeyframeEasing::linear: return u;
    case KeyframeEasing::easeInOut:
    case KeyframeEasing::bezier: return u * u * (3.0 - 2.0 * u);
    case KeyframeEasing::easeIn: return u * u;
    case KeyframeEasing::easeOut: return u * (2.0 - u);
    case KeyframeEasing::hold: return u >= 1.0 ? 1.0 : 0.0;
    }
    return u;
}

}  // namespace tv::model
