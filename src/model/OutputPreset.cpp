/*
 * Reads and writes output presets and turns whatever is stored for the preset list into a usable
 * list. fromJson is strict, requiring id, name and icon; when a stored list fails that strict
 * decoding, readLegacyEntry reads each object entry leniently, with textAt preferring the current
 * key over an older one. When no preset remains, defaultPresets supplies the five built-in ones,
 * each with a new UUID.
 */
#include "model/OutputPreset.h"

#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <optional>

namespace tv::model {

namespace {

constexpr QLatin1StringView kOutputPresetId("id");
constexpr QLatin1StringView kOutputPresetName("name");
constexpr QLatin1StringView kIcon("icon");
// Key names of older stored entries.
constexpr QLatin1StringView kLegacyName("presetName");
constexpr QLatin1StringView kLegacyIcon("iconName");

// Icon for an older entry that has neither "icon" nor "iconName"; also the icon of the "Default
// (Single)" preset.
constexpr QLatin1StringView kFallbackIcon("display");

struct DefaultPreset {
    QLatin1StringView name;
    QLatin1StringView icon;
};

// Rows appear in this order in the list that defaultPresets returns.
constexpr DefaultPreset kDefaultPresets[] = {
    {QLatin1StringView("Multi-Stage Triple"), QLatin1StringView("display.3")},
    {QLatin1StringView("Vertical Duplex"), QLatin1StringView("rectangle.split.2x1")},
    {QLatin1StringView("Portrait Focus"), QLatin1StringView("rectangle.portrait")},
    {QLatin1StringView("Edge Blending Master"), QLatin1StringView("squareshape.split.2x2")},
    {QLatin1StringView("Default (Single)"), QLatin1StringView("display")},
};

// The text under `key`, else under `olderKey`, else none.
std::optional<QString> textAt(const QJsonObject& entry, QLatin1StringView key, QLatin1StringView olderKey = {})
{
    // The current key is tried first, so an entry holding both "name" and "presetName" takes
    // "name"; an empty olderKey is skipped, and a value that is not a string counts as missing.
    for (const QLatin1StringView name : {key, olderKey}) {
        if (name.isEmpty())
            continue;
        if (const QJsonValue v = entry.value(name); v.isString())
            return v.toString();
    }
    return std::nullopt;
}

OutputPreset readLegacyEntry(const QJsonObject& entry, qsizetype position)
{
    OutputPreset preset;
    // The id is read as text and parsed; when it is missing or does not parse, a new UUID is made,
    // so the same stored entry gets a different id on each read.
    const std::optional<QString> idText = textAt(entry, kOutputPresetId);
    const std::optional<QUuid> id = idText ? json::parseUuid(*idText) : std::nullopt;
    preset.id = id.value_or(QUuid::createUuid());
    // position is 1-based array index from the caller, so a nameless third element becomes "Custom
    // Preset 3" even when earlier elements were skipped.
    preset.name = textAt(entry, kOutputPresetName, kLegacyName).value_or(QStringLiteral("Custom Preset %1").arg(position));
    preset.icon = textAt(entry, kIcon, kLegacyIcon).value_or(kFallbackIcon);
    return preset;
}

}  // namespace

Result<OutputPreset> OutputPreset::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    OutputPreset preset;
    preset.id = reader.required<QUuid>(kOutputPresetId);
    preset.name = reader.required<QString>(kOutputPresetName);
    preset.icon = reader.required<QString>(kIcon);
    if (!reader.ok())
        return reader.failure();
    return preset;
}

Result<QJsonValue> OutputPreset::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kOutputPresetId, id);
    writer.put(kOutputPresetName, name);
    writer.put(kIcon, icon);
    return writer.finish();
}

// New UUIDs on every call, so two calls give presets whose names and icons match but whose ids
// differ.
std::vector<OutputPreset> OutputPreset::defaultPresets()
{
    std::vector<OutputPreset> presets;
    for (const auto& entry : kDefaultPresets)
        presets.push_back({QUuid::createUuid(), entry.name, entry.icon});
    return presets;
}

std::vector<OutputPreset> OutputPreset::readStoredList(const QJsonValue& stored)
{
    if (!stored.isArray())
        return defaultPresets();
    std::vector<OutputPreset> presets;
    // Strict decoding of the whole list comes first; only when it fails does every entry go
    // through the lenient path below.
    if (auto decoded = json::decode<std::vector<OutputPreset>>(stored)) {
        presets = std::move(*decoded);
    } else {
        const QJsonArray entries = stored.toArray();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // Entries that are not objects are dropped but still advance i, keeping positions tied
            // to the array.
            if (entries.at(i).isObject())
                presets.push_back(readLegacyEntry(entries.at(i).toObject(), i + 1));
        }
    }
    // An empty array, or one with no object entries, gives the defaults rather than an empty list.
    if (presets.empty())
        return defaultPresets();
    return presets;
}

std::vector<OutputPreset> OutputPreset::readStoredList(const QByteArray& storedJson)
{
    // A parse error or a top-level value that is not an array is handled like nothing stored: the
    // defaults.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(storedJson, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return defaultPresets();
    return readStoredList(QJsonValue(document.array()));
}

}  // namespace tv::model
