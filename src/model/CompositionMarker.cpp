#include "model/CompositionMarker.h"

#include "model/JsonCoding.h"

#include <QLatin1StringView>

namespace tv::model {

namespace {

constexpr QLatin1StringView kIdKey("id");
constexpr QLatin1StringView kNameKey("name");
constexpr QLatin1StringView kTimeKey("time");
constexpr QLatin1StringView kColorKey("color");

}  // namespace

Result<CompositionMarker> CompositionMarker::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    CompositionMarker marker;
    const std::optional<QUuid> id = reader.optional<QUuid>(kIdKey);
    marker.id = id ? *id : QUuid::createUuid();
    marker.name = reader.value<QString>(kNameKey, marker.name);
    marker.time = reader.value<double>(kTimeKey, marker.time);
    marker.color = reader.value<CueColor>(kColorKey, marker.color);
    if (!reader.ok())
        return reader.failure();
    return marker;
}

Result<QJsonValue> CompositionMarker::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kIdKey, id);
    writer.put(kNameKey, name);
    writer.put(kTimeKey, time);
    writer.put(kColorKey, color);
    return writer.finish();
}

}  // namespace tv::model
