/*
 * Reads and writes one equaliser band as a JSON object with four required keys, and hashes a band
 * from the bit patterns of its three floats plus its enabled flag.
 */
#include "model/ParametricEQBand.h"

#include "model/JsonCoding.h"

#include <QHashFunctions>

#include <bit>
#include <cstdint>

namespace tv::model {

namespace {

constexpr QLatin1StringView kFrequencyKey("frequency");
constexpr QLatin1StringView kGainKey("gain");
constexpr QLatin1StringView kQKey("q");
constexpr QLatin1StringView kIsEnabledKey("isEnabled");

// Hashing the raw bits makes equal floats hash alike; -0.0 is first turned into 0.0 so that both
// zeros give one hash.
std::uint32_t hashBits(float value)
{
    // -0.0 == 0.0 but their bit patterns differ.
    return std::bit_cast<std::uint32_t>(value == 0.0F ? 0.0F : value);
}

}  // namespace

// All four keys are required; when any is missing or unreadable, the whole band fails and no
// partial band is returned.
Result<ParametricEQBand> ParametricEQBand::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    ParametricEQBand band;
    band.frequency = reader.required<float>(kFrequencyKey);
    band.gain = reader.required<float>(kGainKey);
    band.q = reader.required<float>(kQKey);
    band.isEnabled = reader.required<bool>(kIsEnabledKey);
    if (!reader.ok())
        return reader.failure();
    return band;
}

Result<QJsonValue> ParametricEQBand::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kFrequencyKey, frequency);
    writer.put(kGainKey, gain);
    writer.put(kQKey, q);
    writer.put(kIsEnabledKey, isEnabled);
    return writer.finish();
}

// A gain of -0.0 and one of 0.0 give the same hash, since hashBits maps both to the bits of 0.0;
// the seed is passed through qHashMulti.
size_t qHash(const ParametricEQBand& band, size_t seed) noexcept
{
    return qHashMulti(seed, hashBits(band.frequency), hashBits(band.gain), hashBits(band.q), band.isEnabled);
}

}  // namespace tv::model
