#pragma once
// How one output renders the cue that plays on it alone: the output's size
// and the cue's gravity, custom scales and colour controls. Plain value;
// any thread.

#include <QString>

#include <cstdint>

namespace tv::compositor {

struct IndependentOutputSnapshot {
    std::int64_t targetW = 0;  // pixels; 0 or less drops every frame
    std::int64_t targetH = 0;  // pixels
    QString videoGravity;      // "stretch", "fill", "custom"; anything else fits
    double customScaleX = 1.0;
    double customScaleY = 1.0;
    double brightness = 0.0;
    double contrast = 1.0;
    double saturation = 1.0;

    friend bool operator==(const IndependentOutputSnapshot&, const IndependentOutputSnapshot&) = default;
};

}  // namespace tv::compositor
