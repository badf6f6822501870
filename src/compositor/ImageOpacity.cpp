/*
 * Fades an image graph by scaling its premultiplied channels through a colour matrix.
 */
#include "compositor/ImageOpacity.h"

#include "compositor/ImageGraph.h"

#include <algorithm>

namespace tv::compositor {

ImageGraph applyOpacity(const ImageGraph& image, double opacity)
{
    if (!(opacity < kOpaqueThreshold))
        return image;
    const double x = std::clamp(opacity, 0.0, 1.0);
    // For example, 0.5 halves colour and alpha alike.
    return image.colorMatrix({{{x, 0, 0, 0}, {0, x, 0, 0}, {0, 0, x, 0}, {0, 0, 0, x}}});
}

}  // namespace tv::compositor
