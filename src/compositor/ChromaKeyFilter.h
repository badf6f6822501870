#pragma once
// ChromaKeyFilter: keys a colour out of a compositor layer's picture through
// a colour cube, a 64 x 64 x 64 lookup from straight sRGB colour to
// premultiplied RGBA whose alpha is 0 on the key colour, 1 away from it and
// ramps in between; green and blue keys also pull the key colour's spill out
// of the kept pixels. A cube costs 262,144 evaluations, so cubes are kept in
// a small least-recently-used cache keyed by the settings in fiftieths.
//
// Applying a cube to a picture is the image graph's colour-cube node
// (trilinear on unpremultiplied colour, times the source's alpha).
// apply(image, fx) is added here once compositor::ImageGraph exists: it
// wraps the layer picture in that node with prewarm(fx)'s cube, or returns
// the picture itself when prewarm gives none.
//
// Threads: any; render threads share the one filter. The lock is held only
// for cache look-ups and updates, never while a cube is built; two threads
// that miss the same key at once may both build it, and the later one
// returns the cube stored first. Cubes are immutable once built.

#include "model/ChromaKeyColor.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tv::model {
struct LayerFX;
}

namespace tv::compositor {

class ChromaKeyFilter {
public:
    // Entries per side of the cubes the filter uses.
    static constexpr int kCubeDimension = 64;
    static constexpr std::int64_t kDefaultMaxCapacity = 32;  // cubes: 128 MiB at most
    // Settings are keyed in steps of 1/50 (0.02 per slider step).
    static constexpr double kKeySteps = 50.0;
    // The narrowest ramp a cube is built with; softness 0 keys as itself.
    static constexpr double kMinimumSoftness = 0.01;

    // dimension^3 entries of four floats (red, green, blue, alpha;
    // premultiplied), red varying fastest, then green, then blue: red index
    // i, green j, blue k is entry i + dimension * j + dimension^2 * k. Index n
    // stands for the channel value n / (dimension - 1).
    struct Cube {
        int dimension = 0;
        std::vector<float> entries;  // 4 * dimension^3

        [[nodiscard]] std::size_t byteSize() const { return entries.size() * sizeof(float); }
    };
    using CubeData = std::shared_ptr<const Cube>;

    // The cache key: the key colour and the three settings times 50, rounded
    // half away from zero.
    struct CacheKey {
        model::ChromaKeyColor keyType;
        std::int64_t tolerance = 0;
        std::int64_t softness = 0;
        std::int64_t spill = 0;

        friend bool operator==(const CacheKey&, const CacheKey&) = default;
    };

    // The process's filter, made on first use with kDefaultMaxCapacity.
    [[nodiscard]] static ChromaKeyFilter& shared();

    // An empty cache holding at most `maxCapacity` cubes (at least 1).
    explicit ChromaKeyFilter(std::int64_t maxCapacity = kDefaultMaxCapacity);
    ChromaKeyFilter(const ChromaKeyFilter&) = delete;
    ChromaKeyFilter& operator=(const ChromaKeyFilter&) = delete;

    [[nodiscard]] std::int64_t maxCapacity() const { return maxCapacity_; }

    // The cube for these settings (tolerance, softness and spill as stored
    // in LayerFX), from the cache or built and cached. Settings the key
    // cannot hold are first made keyable: a non-finite one takes LayerFX's
    // default, one whose value times 50 is 2^63 or more in size the largest
    // value of its sign whose product is below that. Never null.
    [[nodiscard]] CubeData cubeData(const model::ChromaKeyColor& colour, double tolerance, double softness,
                                    double spill);
    // The cube a layer keys with: cubeData of its chroma settings when its
    // chroma key is on, else null (and nothing is built).
    [[nodiscard]] CubeData prewarm(const model::LayerFX& fx);

    // Builds a cube, in 32-bit float arithmetic, without the cache. Null for
    // a dimension outside 2 ... kCubeDimension.
    [[nodiscard]] static CubeData buildCube(int dimension, const model::ChromaKeyColor& colour, float tolerance,
                                            float softness, float spill);

private:
    struct CacheKeyHash {
        [[nodiscard]] std::size_t operator()(const CacheKey& key) const noexcept;
    };

    // Under lock_: moves `key` to the most recently used end.
    void touch(const CacheKey& key);

    const std::int64_t maxCapacity_;
    std::mutex lock_;
    std::unordered_map<CacheKey, CubeData, CacheKeyHash> cubeCache_;  // guarded by lock_
    std::deque<CacheKey> lruKeys_;  // guarded by lock_; least recently used first
};

}  // namespace tv::compositor
