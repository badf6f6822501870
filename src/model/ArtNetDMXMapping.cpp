/*
 * Reads and writes one mapping as a JSON object with the four named keys, reporting the first
 * failure the JSON helpers record.
 */
#include "model/ArtNetDMXMapping.h"

#include "model/JsonCoding.h"

namespace tv::model {

namespace {

constexpr QLatin1StringView kArtNetDMXMappingId("id");
constexpr QLatin1StringView kArtNetDMXMappingChannel("channel");
constexpr QLatin1StringView kArtNetDMXMappingActionType("actionType");
constexpr QLatin1StringView kArtNetDMXMappingTargetIdentifier("targetIdentifier");

}  // namespace

Result<ArtNetDMXMapping> ArtNetDMXMapping::fromJson(const QJsonValue& value)
{
    // A value that is not an object fails before any key is read.
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    ArtNetDMXMapping mapping;
    mapping.id = reader.required<QUuid>(kArtNetDMXMappingId);
    mapping.channel = reader.required<qint64>(kArtNetDMXMappingChannel);
    mapping.actionType = reader.required<MIDIActionType>(kArtNetDMXMappingActionType);
    mapping.targetIdentifier = reader.required<QString>(kArtNetDMXMappingTargetIdentifier);
    // All four required reads run before this check, and the mapping is returned only when every
    // one of them succeeded.
    if (!reader.ok())
        return reader.failure();
    return mapping;
}

Result<QJsonValue> ArtNetDMXMapping::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kArtNetDMXMappingId, id);
    writer.put(kArtNetDMXMappingChannel, channel);
    writer.put(kArtNetDMXMappingActionType, actionType);
    writer.put(kArtNetDMXMappingTargetIdentifier, targetIdentifier);
    // finish gives the object, or the failure of any put above.
    return writer.finish();
}

}  // namespace tv::model
