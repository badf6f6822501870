#pragma once
// SliceFit: how an output's slice of the canvas is fitted to the output's
// size (its screen-fit mode): an output texture coordinate u samples the
// slice at u x scale + offset on each axis; results outside 0...1 fall
// outside the slice and show nothing. Plain value; any thread.

#include <QString>

#include <cstdint>
#include <optional>

namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::compositor {

struct SliceFit {
    double scaleX = 1.0;
    double offsetX = 0.0;
    double scaleY = 1.0;
    double offsetY = 0.0;

    // A custom zoom factor this small in magnitude (or absent, or not
    // finite) counts as 1.
    static constexpr double kSmallestCustomScale = 1e-4;

    // The fit of `display`'s slice of a canvas of `canvasWidth` x
    // `canvasHeight` pixels onto an output of `outputWidth` x
    // `outputHeight`: "fit" letterboxes or pillarboxes, "fill" crops,
    // "custom" zooms about the centre, "stretch" and every other text (or
    // none) maps the slice onto the whole output.
    [[nodiscard]] static SliceFit of(const model::CanvasDisplayConfig& display, std::int64_t canvasWidth,
                                     std::int64_t canvasHeight, std::int64_t outputWidth, std::int64_t outputHeight);

    friend bool operator==(const SliceFit&, const SliceFit&) = default;
};

}  // namespace tv::compositor
