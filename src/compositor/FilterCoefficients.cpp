/*
 * Works out in double precision the numbers the filters share: a hue rotation matrix about the
 * grey axis, white-balance gains between two (kelvin, tint) whites, a Gaussian kernel's
 * normalising factor and the sRGB transfer pair. For the gains, planckianXY takes a temperature to
 * a chromaticity, white turns that into linear sRGB with the tint applied, and whiteBalanceGains
 * divides the two whites and renormalises them by luma.
 */
#include "compositor/FilterCoefficients.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor::coefficients {

namespace {

constexpr double kMinimumKelvin = 1667.0;
constexpr double kMaximumKelvin = 25000.0;
constexpr double kTintPerUnit = 1.0 / 1000.0;
constexpr double kMinimumGreenScale = 0.01;

// CIE xy of the Planckian radiator at `kelvin` (Kang et al. 2002).
std::array<double, 2> planckianXY(double kelvin)
{
    // A temperature outside the fitted range takes the nearest end of the locus.
    const double t = std::clamp(kelvin, kMinimumKelvin, kMaximumKelvin);
    const double t2 = t * t;
    const double t3 = t2 * t;
    // x is one cubic in 1 / T up to 4000 K and another cubic above it. y is a cubic in x with
    // three pieces, split at 2222 K and 4000 K.
    const double x = t <= 4000.0 ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
                                 : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
    const double x2 = x * x;
    const double x3 = x2 * x;
    double y = 0;
    if (t <= 2222.0)
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    else if (t <= 4000.0)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    return {x, y};
}

// Linear sRGB of the white at (kelvin, tint), luminance 1.
std::array<double, 3> white(std::array<double, 2> point)
{
    const auto [x, y] = planckianXY(point[0]);
    // XYZ with Y fixed at 1: X = x / y and Z = (1 − x − y) / y.
    const double capitalX = x / y;
    const double capitalZ = (1.0 - x - y) / y;
    // These are the rows of the XYZ-to-linear-sRGB matrix, with the Y column left as a bare
    // coefficient because Y is 1.
    const double red = 3.2406 * capitalX - 1.5372 - 0.4986 * capitalZ;
    // Only green carries the tint. A tint of −1000 or lower would zero or negate green, so the
    // factor stops at 0.01.
    const double green = (-0.9689 * capitalX + 1.8758 + 0.0415 * capitalZ)
                         * std::max(1.0 + point[1] * kTintPerUnit, kMinimumGreenScale);
    const double blue = 0.0557 * capitalX - 0.2040 + 1.0570 * capitalZ;
    return {red, green, blue};
}

}  // namespace

std::array<float, 9> hueRotation(double radians)
{
    const double cosine = std::cos(radians);
    // Each component of the unit axis is 1 / sqrt 3, which scales the sine term. (1 − cos) / 3 is
    // the k kᵀ term, the same in every entry. Example: radians 0 gives cos 1, shared 0, sine 0:
    // the identity.
    const double sine = std::sin(radians) / std::sqrt(3.0);
    const double shared = (1.0 - cosine) / 3.0;
    const auto f = [](double value) { return static_cast<float>(value); };
    return {f(cosine + shared), f(shared - sine),    f(shared + sine),
            f(shared + sine),   f(cosine + shared),  f(shared - sine),
            f(shared - sine),   f(shared + sine),    f(cosine + shared)};
}

std::array<float, 3> whiteBalanceGains(std::array<double, 2> neutral, std::array<double, 2> target)
{
    const std::array<double, 3> from = white(neutral);
    const std::array<double, 3> to = white(target);
    std::array<double, 3> gains{};
    double luma = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        // A target component of 0 or below would divide by zero or flip the sign, so that channel
        // gets gain 1.
        gains[c] = to[c] > 0 ? from[c] / to[c] : 1.0;
        luma += kRec709Luma[c] * gains[c];
    }
    std::array<float, 3> scaled{};
    for (std::size_t c = 0; c < 3; ++c)
        scaled[c] = static_cast<float>(luma > 0 ? gains[c] / luma : 1.0);
    return scaled;
}

float gaussianNormalisation(double sigma, int reach)
{
    double sum = 0;
    // Example: reach 0 has the single tap exp(0) = 1, so the factor is 1.
    for (int k = -reach; k <= reach; ++k)
        sum += std::exp(-(k * k) / (2 * sigma * sigma));
    return static_cast<float>(1.0 / sum);
}

float srgbToLinear(float encoded)
{
    return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float linear)
{
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

}  // namespace tv::compositor::coefficients
