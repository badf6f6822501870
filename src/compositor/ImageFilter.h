#pragma once
// The filters an image graph can apply, one node kind each (their settings
// and formulas are in ImageGraph.h and in the evaluators' passes). Any
// thread.

#include "compositor/ImageGraphNode.h"

#include <QString>

#include <array>
#include <optional>

namespace tv::compositor {

enum class Filter {
    dissolve,             // linear mix of two pictures
    colorControls,        // brightness, contrast, saturation
    colorMatrix,          // 4 x 4 matrix and bias on premultiplied RGBA
    additionCompositing,  // sum, clamped to 1
    screenBlend,
    multiplyBlend,
    overlayBlend,
    hueAdjust,            // turn about the grey axis
    temperatureAndTint,   // white balance between two white points
    gaussianBlur,
    vignette,
    motionBlur,
    radialGradient,       // generator
    roundedRectangle,     // generator
    colorInvert,
    blendWithMask,
    colorCube,            // 3D colour lookup
};

inline constexpr std::array<Filter, 17> kAllFilters = {
    Filter::dissolve,       Filter::colorControls,      Filter::colorMatrix,  Filter::additionCompositing,
    Filter::screenBlend,    Filter::multiplyBlend,      Filter::overlayBlend, Filter::hueAdjust,
    Filter::temperatureAndTint, Filter::gaussianBlur,   Filter::vignette,     Filter::motionBlur,
    Filter::radialGradient, Filter::roundedRectangle,   Filter::colorInvert,  Filter::blendWithMask,
    Filter::colorCube,
};

[[nodiscard]] QString toString(Filter filter);
// The filter a node applies; none for the structural nodes (source,
// constant colour, crop, transforms, clamp, source-over, empty).
[[nodiscard]] std::optional<Filter> filterOf(const graph::Operation& operation);

}  // namespace tv::compositor
