#pragma once
// Numbers the filter passes share between the CPU and GL evaluators, worked
// out once per node on the CPU (in double precision, handed to the passes
// as floats) so that both evaluators use the same values. Any thread.

#include <array>

namespace tv::compositor::coefficients {

// Rec. 709 luma weights of R, G, B (saturation mixes towards this grey).
inline constexpr std::array<float, 3> kRec709Luma = {0.2126f, 0.7152f, 0.0722f};

// The rotation by `radians` about the grey axis (1, 1, 1) / sqrt 3,
// row-major, from Rodrigues' formula: R = cos I + (1 - cos) k k^T + sin [k]x.
// Positive angles turn red towards green (120 degrees take red to green).
[[nodiscard]] std::array<float, 9> hueRotation(double radians);

// White-balance gains on linear R, G, B taking a picture lit at `neutral`
// (kelvin, tint) to one seen at `target`: gain = white(neutral) /
// white(target), scaled so that their Rec. 709 luma is 1 (grey keeps its
// level). A target above the neutral temperature warms (red up, blue
// down); a target tint above the neutral's moves the picture towards
// magenta. The white of a temperature is the Planckian locus point of
// Kang et al. (2002) in CIE xy, turned into linear sRGB; the tint scales
// its green by 1 + tint / 1000. Kelvin are clamped to 1667...25000.
[[nodiscard]] std::array<float, 3> whiteBalanceGains(std::array<double, 2> neutral, std::array<double, 2> target);

// 1 / the sum of exp(-k^2 / (2 sigma^2)) over k = -reach...reach: the
// factor that makes a Gaussian kernel's taps sum to 1.
[[nodiscard]] float gaussianNormalisation(double sigma, int reach);

// The sRGB transfer functions on one component (0...1).
[[nodiscard]] float srgbToLinear(float encoded);
[[nodiscard]] float linearToSrgb(float linear);

}  // namespace tv::compositor::coefficients
