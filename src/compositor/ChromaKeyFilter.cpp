#include "compositor/ChromaKeyFilter.h"

#include "model/LayerFX.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace tv::compositor {

namespace {

// 2^63: a setting times kKeySteps must stay below this in size to round
// into the key's 64-bit integers.
constexpr double kKeyLimit = 9223372036854775808.0;

// The largest setting whose product with kKeySteps is below kKeyLimit.
double largestKeyableSetting()
{
    static const double largest = [] {
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        // The quotient is rounded, so its product may land on either side.
        double value = kKeyLimit / ChromaKeyFilter::kKeySteps;
        while (value * ChromaKeyFilter::kKeySteps >= kKeyLimit)
            value = std::nextafter(value, 0.0);
        while (std::nextafter(value, kInfinity) * ChromaKeyFilter::kKeySteps < kKeyLimit)
            value = std::nextafter(value, kInfinity);
        return value;
    }();
    return largest;
}

// A setting the key can hold: non-finite takes `fallback`, too large in size
// is clamped (keeping its sign); every other value is kept as it is.
double keyableSetting(double value, double fallback)
{
    if (!std::isfinite(value))
        return fallback;
    if (std::fabs(value * ChromaKeyFilter::kKeySteps) < kKeyLimit)
        return value;
    return std::copysign(largestKeyableSetting(), value);
}

// Half away from zero; the value is keyable, so the result fits.
std::int64_t keyStep(double keyable)
{
    return static_cast<std::int64_t>(std::llround(keyable * ChromaKeyFilter::kKeySteps));
}

// A custom key component in float range (a double beyond it has no float).
float keyComponent(double component)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(component, -kLargest, kLargest));
}

// The ramp of the green and blue keys: dom is how far the key channel rises
// above the larger of the other two; half the tolerance is the threshold.
float dominanceAlpha(float dom, float tolerance, float softness)
{
    const float m = tolerance * 0.5f;
    const float o = m + softness;
    if (dom > o)
        return 0.0f;
    if (dom > m)
        return 1.0f - (dom - m) / (o - m);
    return 1.0f;
}

}  // namespace

ChromaKeyFilter& ChromaKeyFilter::shared()
{
    static ChromaKeyFilter filter(kDefaultMaxCapacity);
    return filter;
}

ChromaKeyFilter::ChromaKeyFilter(std::int64_t maxCapacity) : maxCapacity_(std::max<std::int64_t>(maxCapacity, 1)) {}

std::size_t ChromaKeyFilter::CacheKeyHash::operator()(const CacheKey& key) const noexcept
{
    std::size_t seed = std::hash<int>()(static_cast<int>(key.keyType.kind()));
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    if (key.keyType.kind() == model::ChromaKeyColor::Kind::custom) {
        // std::hash<double> hashes 0.0 and -0.0 alike, as == compares them.
        const model::RgbaColor rgb = key.keyType.rgb();
        combine(std::hash<double>()(rgb.red));
        combine(std::hash<double>()(rgb.green));
        combine(std::hash<double>()(rgb.blue));
    }
    combine(std::hash<std::int64_t>()(key.tolerance));
    combine(std::hash<std::int64_t>()(key.softness));
    combine(std::hash<std::int64_t>()(key.spill));
    return seed;
}

void ChromaKeyFilter::touch(const CacheKey& key)
{
    const auto it = std::find(lruKeys_.begin(), lruKeys_.end(), key);
    if (it == lruKeys_.end())
        return;
    lruKeys_.erase(it);
    lruKeys_.push_back(key);
}

ChromaKeyFilter::CubeData ChromaKeyFilter::cubeData(const model::ChromaKeyColor& colour, double tolerance,
                                                    double softness, double spill)
{
    const model::LayerFX defaults;
    tolerance = keyableSetting(tolerance, defaults.chromaTolerance);
    softness = keyableSetting(softness, defaults.chromaSoftness);
    spill = keyableSetting(spill, defaults.spillSuppression);
    const CacheKey key{colour, keyStep(tolerance), keyStep(softness), keyStep(spill)};
    {
        std::lock_guard lock(lock_);
        if (const auto found = cubeCache_.find(key); found != cubeCache_.end()) {
            touch(key);
            return found->second;
        }
    }
    // Built from the settings themselves, not their key.
    CubeData built = buildCube(kCubeDimension, colour, static_cast<float>(tolerance),
                               static_cast<float>(std::max(softness, kMinimumSoftness)), static_cast<float>(spill));
    CubeData evicted;  // freed outside the lock
    std::lock_guard lock(lock_);
    if (const auto found = cubeCache_.find(key); found != cubeCache_.end())
        return found->second;  // another thread stored it meanwhile
    while (static_cast<std::int64_t>(lruKeys_.size()) >= maxCapacity_) {
        const auto oldest = cubeCache_.find(lruKeys_.front());
        if (oldest != cubeCache_.end()) {
            evicted = std::move(oldest->second);
            cubeCache_.erase(oldest);
        }
        lruKeys_.pop_front();
    }
    cubeCache_.emplace(key, built);
    lruKeys_.push_back(key);
    return built;
}

ChromaKeyFilter::CubeData ChromaKeyFilter::prewarm(const model::LayerFX& fx)
{
    if (!fx.isChromaKeyEnabled)
        return nullptr;
    return cubeData(fx.chromaKeyColor, fx.chromaTolerance, fx.chromaSoftness, fx.spillSuppression);
}

ChromaKeyFilter::CubeData ChromaKeyFilter::buildCube(int dimension, const model::ChromaKeyColor& colour,
                                                     float tolerance, float softness, float spill)
{
    if (dimension < 2 || dimension > kCubeDimension)
        return nullptr;
    auto cube = std::make_shared<Cube>();
    cube->dimension = dimension;
    const auto side = static_cast<std::size_t>(dimension);
    cube->entries.resize(4 * side * side * side);
    const model::RgbaColor key = colour.rgb();
    const float keyRed = keyComponent(key.red);
    const float keyGreen = keyComponent(key.green);
    const float keyBlue = keyComponent(key.blue);
    const model::ChromaKeyColor::Kind kind = colour.kind();
    const auto last = static_cast<float>(dimension - 1);
    float* entry = cube->entries.data();
    // Storage order: blue outermost, red innermost.
    for (int k = 0; k < dimension; ++k) {
        for (int j = 0; j < dimension; ++j) {
            for (int i = 0; i < dimension; ++i, entry += 4) {
                const float r = static_cast<float>(i) / last;
                float g = static_cast<float>(j) / last;
                float b = static_cast<float>(k) / last;
                float alpha = 1.0f;
                switch (kind) {
                case model::ChromaKeyColor::Kind::custom: {
                    const float dist = std::sqrt((b - keyBlue) * (b - keyBlue) + (g - keyGreen) * (g - keyGreen)
                                                 + (r - keyRed) * (r - keyRed));
                    if (dist < tolerance)
                        alpha = 0.0f;
                    else if (dist >= tolerance + softness)
                        alpha = 1.0f;
                    else
                        alpha = (dist - tolerance) / ((tolerance + softness) - tolerance);
                    break;
                }
                case model::ChromaKeyColor::Kind::green: {
                    const float others = std::max(r, b);
                    const float dom = g - others;
                    alpha = dominanceAlpha(dom, tolerance, softness);
                    if (spill > 0.0f && g > others)
                        g = others + (1.0f - spill) * dom;
                    break;
                }
                case model::ChromaKeyColor::Kind::blue: {
                    const float others = std::max(r, g);
                    const float dom = b - others;
                    alpha = dominanceAlpha(dom, tolerance, softness);
                    if (spill > 0.0f && b > others)
                        b = others + (1.0f - spill) * dom;
                    break;
                }
                }
                entry[0] = r * alpha;
                entry[1] = g * alpha;
                entry[2] = b * alpha;
                entry[3] = alpha;
            }
        }
    }
    return cube;
}

}  // namespace tv::compositor
