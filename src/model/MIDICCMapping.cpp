/*
 * Reads and writes one MIDI controller mapping as a JSON object; the same five key constants serve
 * fromJson and toJson, so what toJson writes carries every key fromJson requires.
 */
#include "model/MIDICCMapping.h"

#include "model/JsonCoding.h"

namespace tv::model {

namespace {

constexpr QLatin1StringView kMIDICCMappingId("id");
constexpr QLatin1StringView kController("controller");
constexpr QLatin1StringView kMIDICCMappingChannel("channel");
constexpr QLatin1StringView kMIDICCMappingActionType("actionType");
constexpr QLatin1StringView kMIDICCMappingTargetIdentifier("targetIdentifier");

}  // namespace

// A value that is not an object fails at once; otherwise all five fields are read first and the
// reader is asked only once, at the end, and any failure it holds is returned instead of a partly
// filled mapping.
Result<MIDICCMapping> MIDICCMapping::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    MIDICCMapping mapping;
    mapping.id = reader.required<QUuid>(kMIDICCMappingId);
    mapping.controller = reader.required<quint8>(kController);
    // Taken as any qint64, so -1 (kAnyChannel) and every other number come through exactly as
    // stored.
    mapping.channel = reader.required<qint64>(kMIDICCMappingChannel);
    mapping.actionType = reader.required<MIDIActionType>(kMIDICCMappingActionType);
    mapping.targetIdentifier = reader.required<QString>(kMIDICCMappingTargetIdentifier);
    if (!reader.ok())
        return reader.failure();
    return mapping;
}

// Writes all five keys every time, including an empty targetIdentifier, so the result reads back
// through fromJson.
Result<QJsonValue> MIDICCMapping::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kMIDICCMappingId, id);
    writer.put(kController, controller);
    writer.put(kMIDICCMappingChannel, channel);
    writer.put(kMIDICCMappingActionType, actionType);
    writer.put(kMIDICCMappingTargetIdentifier, targetIdentifier);
    return writer.finish();
}

}  // namespace tv::model
