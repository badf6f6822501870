/*
 * Reads and writes one MIDI note mapping as a JSON object; fromJson and toJson share the five key
 * constants, so toJson's output has every key fromJson requires.
 */
#include "model/MIDINoteMapping.h"

#include "model/JsonCoding.h"

namespace tv::model {

namespace {

constexpr QLatin1StringView kMIDINoteMappingId("id");
constexpr QLatin1StringView kNote("note");
constexpr QLatin1StringView kMIDINoteMappingChannel("channel");
constexpr QLatin1StringView kMIDINoteMappingActionType("actionType");
constexpr QLatin1StringView kMIDINoteMappingTargetIdentifier("targetIdentifier");

}  // namespace

// A non-object value fails immediately; otherwise all five fields are read before the reader is
// checked once, and any failure it holds replaces the mapping rather than returning one filled
// only in part.
Result<MIDINoteMapping> MIDINoteMapping::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    MIDINoteMapping mapping;
    mapping.id = reader.required<QUuid>(kMIDINoteMappingId);
    mapping.note = reader.required<quint8>(kNote);
    // Taken as any qint64, so -1 (kAnyChannel) or any other number stays exactly as stored.
    mapping.channel = reader.required<qint64>(kMIDINoteMappingChannel);
    mapping.actionType = reader.required<MIDIActionType>(kMIDINoteMappingActionType);
    mapping.targetIdentifier = reader.required<QString>(kMIDINoteMappingTargetIdentifier);
    if (!reader.ok())
        return reader.failure();
    return mapping;
}

// All five keys are written every time, an empty targetIdentifier included, so the result reads
// back through fromJson.
Result<QJsonValue> MIDINoteMapping::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kMIDINoteMappingId, id);
    writer.put(kNote, note);
    writer.put(kMIDINoteMappingChannel, channel);
    writer.put(kMIDINoteMappingActionType, actionType);
    writer.put(kMIDINoteMappingTargetIdentifier, targetIdentifier);
    return writer.finish();
}

}  // namespace tv::model
