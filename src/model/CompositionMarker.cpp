/*
 * Reads and writes one composition marker as a JSON object with the keys id, name, time and color.
 * fromJson starts from a default-constructed marker, so each absent key keeps that default, and it
 * checks the reader once, after all four keys have been tried. toJson writes all four keys every
 * time.
 */
#include "model/CompositionMarker.h"

#include "model/JsonCoding.h"

#include <QLatin1StringView>

namespace tv::model {

namespace {

constexpr QLatin1StringView kCompositionMarkerIdKey("id");
constexpr QLatin1StringView kCompositionMarkerNameKey("name");
constexpr QLatin1StringView kTimeKey("time");
constexpr QLatin1StringView kCompositionMarkerColorKey("color");

}  // namespace

Result<CompositionMarker> CompositionMarker::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    CompositionMarker marker;
    const std::optional<QUuid> id = reader.optional<QUuid>(kCompositionMarkerIdKey);
    // A missing id gets a fresh random one, so two reads of the same id-less JSON give markers
    // that compare unequal.
    marker.id = id ? *id : QUuid::createUuid();
    marker.name = reader.value<QString>(kCompositionMarkerNameKey, marker.name);
    marker.time = reader.value<double>(kTimeKey, marker.time);
    marker.color = reader.value<CueColor>(kCompositionMarkerColorKey, marker.color);
    if (!reader.ok())
        return reader.failure();
    return marker;
}

Result<QJsonValue> CompositionMarker::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kCompositionMarkerIdKey, id);
    writer.put(kCompositionMarkerNameKey, name);
    writer.put(kTimeKey, time);
    writer.put(kCompositionMarkerColorKey, color);
    return writer.finish();
}

}  // namespace tv::model
