#include "model/MIDINoteMapping.h"

#include "model/JsonCoding.h"

namespace tv::model {

namespace {

constexpr QLatin1StringView kId("id");
constexpr QLatin1StringView kNote("note");
constexpr QLatin1StringView kChannel("channel");
constexpr QLatin1StringView kActionType("actionType");
constexpr QLatin1StringView kTargetIdentifier("targetIdentifier");

}  // namespace

Result<MIDINoteMapping> MIDINoteMapping::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    MIDINoteMapping mapping;
    mapping.id = reader.required<QUuid>(kId);
    mapping.note = reader.required<quint8>(kNote);
    mapping.channel = reader.required<qint64>(kChannel);
    mapping.actionType = reader.required<MIDIActionType>(kActionType);
    mapping.targetIdentifier = reader.required<QString>(kTargetIdentifier);
    if (!reader.ok())
        return reader.failure();
    return mapping;
}

Result<QJsonValue> MIDINoteMapping::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kId, id);
    writer.put(kNote, note);
    writer.put(kChannel, channel);
    writer.put(kActionType, actionType);
    writer.put(kTargetIdentifier, targetIdentifier);
    return writer.finish();
}

}  // namespace tv::model
