/*
 * Reads and writes the stage compositor's view state as one JSON object through the shared object
 * reader and writer. The unfolded-curves map, from layer identifier to curve names, is coded by
 * hand. That map is read either as an object keyed by UUID text or as a flat array of alternating
 * keys and values, and it is always written as the array. Failures carry the path of the key or
 * array index where they arose.
 */
#include "model/StageCompositorStateConfig.h"

#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tv::model {

namespace {

constexpr QLatin1StringView kIsCompositorMode("isCompositorMode");
constexpr QLatin1StringView kEditingItemID("editingItemID");
constexpr QLatin1StringView kTrackHeight("trackHeight");
constexpr QLatin1StringView kPixelsPerSecond("pixelsPerSecond");
constexpr QLatin1StringView kIsSnappingEnabled("isSnappingEnabled");
constexpr QLatin1StringView kStageCompositorStateConfigIsTimecodeChaseEnabled("isTimecodeChaseEnabled");
constexpr QLatin1StringView kTimecodeChaseOffset("timecodeChaseOffset");
constexpr QLatin1StringView kUnfoldedCurves("unfoldedCurves");
constexpr QLatin1StringView kSelectedLayerID("selectedLayerID");
constexpr QLatin1StringView kSelectedLayerIDs("selectedLayerIDs");
constexpr QLatin1StringView kScrubTime("scrubTime");

// Adds one layer's entry. A layer named twice (possible with keys that differ
// only in letter case) keeps its later entry, as a map decoder that assigns
// key by key would.
Result<void> insertCurves(StageCompositorStateConfig::UnfoldedCurves& curves, const QString& keyText,
                          const QJsonValue& names)
{
    // A key that is not a UUID fails before its value is decoded, and the quoted key text goes
    // into the reason.
    const auto id = json::parseUuid(keyText);
    if (!id)
        return fail(QStringLiteral("\"%1\" is not a valid UUID").arg(keyText));
    auto list = json::decode<std::vector<QString>>(names);
    if (!list)
        return list.failure();
    curves.insert_or_assign(*id, std::move(*list));
    return {};
}

Result<StageCompositorStateConfig::UnfoldedCurves> decodeCurvesObject(const QJsonObject& object)
{
    StageCompositorStateConfig::UnfoldedCurves curves;
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto inserted = insertCurves(curves, it.key(), it.value());
        if (!inserted)
            return inserted.failure().under(it.key());
    }
    return curves;
}

Result<StageCompositorStateConfig::UnfoldedCurves> decodeCurvesPairs(const QJsonArray& array)
{
    // An odd count leaves a key without a value, so an array of three elements fails before any
    // element is read.
    if (array.size() % 2 != 0)
        return fail(QStringLiteral("expected pairs of key and value but found %1 elements").arg(array.size()));
    StageCompositorStateConfig::UnfoldedCurves curves;
    for (qsizetype i = 0; i < array.size(); i += 2) {
        const QJsonValue key = array.at(i);
        // Keys sit at even indices and values at the odd index after them. A non-string key fails
        // at path "[i]", and a bad key text or value fails at "[i + 1]".
        if (!key.isString())
            return json::typeMismatch("UUID string", key).underIndex(i);
        auto inserted = insertCurves(curves, key.toString(), array.at(i + 1));
        if (!inserted)
            return inserted.failure().underIndex(i + 1);
    }
    return curves;
}

}  // namespace

Result<StageCompositorStateConfig::UnfoldedCurves> StageCompositorStateConfig::decodeUnfoldedCurves(
    const QJsonValue& value)
{
    // Both map shapes are accepted on read. Any other JSON type is reported as a mismatch against
    // "object".
    if (value.isObject())
        return decodeCurvesObject(value.toObject());
    if (value.isArray())
        return decodeCurvesPairs(value.toArray());
    return json::typeMismatch("object", value);
}

Result<QJsonValue> StageCompositorStateConfig::encodeUnfoldedCurves(const UnfoldedCurves& curves)
{
    // A map keyed by identifiers is written as the flat array of alternating
    // keys and values, the form documents of this kind have always had.
    QJsonArray pairs;
    for (const auto& [layerID, names] : curves) {
        auto list = json::encode(names);
        if (!list)
            return list.failure().under(json::uuidText(layerID));
        pairs.append(json::uuidText(layerID));
        pairs.append(*list);
    }
    return QJsonValue(pairs);
}

Result<StageCompositorStateConfig> StageCompositorStateConfig::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    StageCompositorStateConfig state;
    state.isCompositorMode = reader.required<bool>(kIsCompositorMode);
    state.editingItemID = reader.optional<QUuid>(kEditingItemID);
    state.trackHeight = reader.required<double>(kTrackHeight);
    state.pixelsPerSecond = reader.required<double>(kPixelsPerSecond);
    state.isSnappingEnabled = reader.required<bool>(kIsSnappingEnabled);
    state.isTimecodeChaseEnabled = reader.required<bool>(kStageCompositorStateConfigIsTimecodeChaseEnabled);
    state.timecodeChaseOffset = reader.required<double>(kTimecodeChaseOffset);
    // The curves are read by hand only while the reader has no failure. An absent key is recorded
    // as missing because the field is required, even though it is decoded outside reader.required.
    if (reader.ok()) {
        const QJsonValue curves = reader.raw(kUnfoldedCurves);
        if (json::isAbsent(curves)) {
            reader.failAt(kUnfoldedCurves, json::missingKey());
        } else if (auto decoded = decodeUnfoldedCurves(curves)) {
            state.unfoldedCurves = std::move(*decoded);
        } else {
            reader.failAt(kUnfoldedCurves, decoded.failure());
        }
    }
    state.selectedLayerID = reader.optional<QUuid>(kSelectedLayerID);
    state.selectedLayerIDs = reader.optional<std::vector<QUuid>>(kSelectedLayerIDs);
    state.scrubTime = reader.required<double>(kScrubTime);
    if (!reader.ok())
        return reader.failure();
    return state;
}

Result<QJsonValue> StageCompositorStateConfig::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kIsCompositorMode, isCompositorMode);
    writer.putOptional(kEditingItemID, editingItemID);
    writer.put(kTrackHeight, trackHeight);
    writer.put(kPixelsPerSecond, pixelsPerSecond);
    writer.put(kIsSnappingEnabled, isSnappingEnabled);
    writer.put(kStageCompositorStateConfigIsTimecodeChaseEnabled, isTimecodeChaseEnabled);
    writer.put(kTimecodeChaseOffset, timecodeChaseOffset);
    // The curves are written as a raw value because encodeUnfoldedCurves has already produced the
    // pair array. If that encoding fails, the failure is recorded on the writer under
    // unfoldedCurves instead.
    if (auto curves = encodeUnfoldedCurves(unfoldedCurves))
        writer.putRaw(kUnfoldedCurves, *curves);
    else
        writer.failAt(kUnfoldedCurves, curves.failure());
    writer.putOptional(kSelectedLayerID, selectedLayerID);
    writer.putOptional(kSelectedLayerIDs, selectedLayerIDs);
    writer.put(kScrubTime, scrubTime);
    return writer.finish();
}

}  // namespace tv::model
