#pragma once
// One band of a cue's parametric equaliser: a peaking filter at `frequency`
// with `gain` and bandwidth `q`, which can be switched off. A band has no
// identity of its own; it is known by its place in the cue's list.
// Plain value; any thread.

#include "model/Result.h"

#include <QJsonValue>

#include <cstddef>

namespace tv::model {

struct ParametricEQBand {
    float frequency = 1000.0F;  // hertz, centre of the band
    float gain = 0.0F;          // decibels; positive boosts, negative cuts
    float q = 1.0F;             // quality factor: higher is narrower
    bool isEnabled = true;

    ParametricEQBand() = default;
    ParametricEQBand(float frequency, float gain, float q, bool isEnabled)
        : frequency(frequency), gain(gain), q(q), isEnabled(isEnabled)
    {
    }

    // Numbers compare as floats, so a gain of -0.0 equals 0.0.
    friend bool operator==(const ParametricEQBand&, const ParametricEQBand&) = default;

    // All four keys are required; the failure names the key.
    [[nodiscard]] static Result<ParametricEQBand> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

// Zeros of either sign hash alike, matching equality.
[[nodiscard]] size_t qHash(const ParametricEQBand& band, size_t seed = 0) noexcept;

}  // namespace tv::model
