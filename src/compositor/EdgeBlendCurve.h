#pragma once
// EdgeBlendCurve: how much of the picture an output shows across an
// edge-blend zone, where two projectors overlap. x is the distance from the
// output's edge divided by the zone's width (0 at the edge, 1 where the
// zone ends); the weight rises from 0 to 1 along an S-curve of two power
// segments that meet at (0.5, midpoint):
//   x < 0.5:  midpoint (2x)^exponent
//   x >= 0.5: 1 - (1 - midpoint) (2 (1 - x))^exponent,
// then is gamma-encoded (^(1 / gamma), as the picture is) and lifted
// (lift + (1 - lift) weight, to raise the blacks of the zone).
// For midpoint 0.5, gamma 1 and lift 0 the weights of two overlapping
// outputs at x and 1 - x add up to exactly 1 whatever the exponent, and
// exponent 1 is the straight ramp x.
//
// The region fragment shader (src/shaders/stageRegionFragment.glsl)
// computes the same curve; keep the two together. Plain value; any thread.

namespace tv::compositor {

struct EdgeBlendCurve {
    // The callers' curve: the straight ramp.
    static constexpr float kMidpoint = 0.5f;
    static constexpr float kDefaultLift = 0.0f;
    static constexpr float kDefaultGamma = 1.0f;
    static constexpr float kDefaultExponent = 1.0f;

    float midpoint = kMidpoint;
    float lift = kDefaultLift;
    float gamma = kDefaultGamma;        // not above 0, or not finite: 1
    float exponent = kDefaultExponent;  // not above 0, or not finite: 1

    // The weight at x (clamped to 0...1).
    [[nodiscard]] double weight(double x) const;
    // The product of the four edges' weights at output texture coordinate
    // (s, t) (origin top left), for zone widths in fractions of the output
    // (a width not above 0 has no zone).
    [[nodiscard]] double weightAt(double s, double t, double left, double right, double top, double bottom) const;
};

}  // namespace tv::compositor
