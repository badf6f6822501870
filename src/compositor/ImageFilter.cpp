/*
 * Maps each Filter to a name and finds which Filter a graph node applies. filterOf visits the
 * operation variant and compares the held alternative's type at compile time, so any node kind not
 * listed there, such as the structural ones, yields none. toString and kAllFilters cover the same
 * enumerators, so a new filter needs a case in both functions here as well as an entry in the
 * array.
 */
#include "compositor/ImageFilter.h"

#include <type_traits>

namespace tv::compositor {

// The names are the enumerators' own spellings. The switch has no default, so a compiler warning
// about unhandled enumerators can flag a Filter added without a case.
QString toString(Filter filter)
{
    switch (filter) {
    case Filter::dissolve: return QStringLiteral("dissolve");
    case Filter::colorControls: return QStringLiteral("colorControls");
    case Filter::colorMatrix: return QStringLiteral("colorMatrix");
    case Filter::additionCompositing: return QStringLiteral("additionCompositing");
    case Filter::screenBlend: return QStringLiteral("screenBlend");
    case Filter::multiplyBlend: return QStringLiteral("multiplyBlend");
    case Filter::overlayBlend: return QStringLiteral("overlayBlend");
    case Filter::hueAdjust: return QStringLiteral("hueAdjust");
    case Filter::temperatureAndTint: return QStringLiteral("temperatureAndTint");
    case Filter::gaussianBlur: return QStringLiteral("gaussianBlur");
    case Filter::vignette: return QStringLiteral("vignette");
    case Filter::motionBlur: return QStringLiteral("motionBlur");
    case Filter::radialGradient: return QStringLiteral("radialGradient");
    case Filter::roundedRectangle: return QStringLiteral("roundedRectangle");
    case Filter::colorInvert: return QStringLiteral("colorInvert");
    case Filter::blendWithMask: return QStringLiteral("blendWithMask");
    case Filter::colorCube: return QStringLiteral("colorCube");
    }
    // Reached only for a value outside the enumerators, such as one cast from an out-of-range
    // integer; it gives a null QString.
    return QString();
}

std::optional<Filter> filterOf(const graph::Operation& operation)
{
    return std::visit(
        [](const auto& node) -> std::optional<Filter> {
            using T = std::decay_t<decltype(node)>;
            using namespace graph;
            // Each branch is an if constexpr, so only the matching return is compiled for a given
            // alternative; the final else covers every other alternative and returns none.
            if constexpr (std::is_same_v<T, Dissolve>) return Filter::dissolve;
            else if constexpr (std::is_same_v<T, ColorControls>) return Filter::colorControls;
            else if constexpr (std::is_same_v<T, ColorMatrix>) return Filter::colorMatrix;
            else if constexpr (std::is_same_v<T, AdditionCompositing>) return Filter::additionCompositing;
            else if constexpr (std::is_same_v<T, ScreenBlend>) return Filter::screenBlend;
            else if constexpr (std::is_same_v<T, MultiplyBlend>) return Filter::multiplyBlend;
            else if constexpr (std::is_same_v<T, OverlayBlend>) return Filter::overlayBlend;
            else if constexpr (std::is_same_v<T, HueAdjust>) return Filter::hueAdjust;
            else if constexpr (std::is_same_v<T, TemperatureAndTint>) return Filter::temperatureAndTint;
            else if constexpr (std::is_same_v<T, GaussianBlur>) return Filter::gaussianBlur;
            else if constexpr (std::is_same_v<T, Vignette>) return Filter::vignette;
            else if constexpr (std::is_same_v<T, MotionBlur>) return Filter::motionBlur;
            else if constexpr (std::is_same_v<T, RadialGradient>) return Filter::radialGradient;
            else if constexpr (std::is_same_v<T, RoundedRectangle>) return Filter::roundedRectangle;
            else if constexpr (std::is_same_v<T, ColorInvert>) return Filter::colorInvert;
            else if constexpr (std::is_same_v<T, BlendWithMask>) return Filter::blendWithMask;
            else if constexpr (std::is_same_v<T, ColorCube>) return Filter::colorCube;
            else return std::nullopt;
        },
        operation);
}

}  // namespace tv::compositor
