/*
 * Reads and writes a WatchfolderConfig as one JSON object keyed by the constants below, and hashes
 * it over every field. fromJson passes each key to an ObjectReader, then checks the reader once at
 * the end and returns its failure if any read went wrong. toJson writes the same keys in the same
 * order through an ObjectWriter. The target action, colour tag and date are coded by their own
 * readers and writers. The hash adds presence flags for the two optional fields and folds the sign
 * of zero in the doubles.
 */
#include "model/WatchfolderConfig.h"

#include "model/DateCoding.h"
#include "model/JsonCoding.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

// These texts are the stored JSON keys, so renaming one makes fromJson fail on existing user
// defaults and projects that still carry the old key.
constexpr QLatin1StringView kWatchfolderConfigId("id");
constexpr QLatin1StringView kWatchfolderConfigName("name");
constexpr QLatin1StringView kUrl("url");
constexpr QLatin1StringView kBookmarkData("bookmarkData");
constexpr QLatin1StringView kWatchfolderConfigIsEnabled("isEnabled");
constexpr QLatin1StringView kRecursive("recursive");
constexpr QLatin1StringView kTargetAction("targetAction");
constexpr QLatin1StringView kAutoRelinkMissingCues("autoRelinkMissingCues");
constexpr QLatin1StringView kColorTag("colorTag");
constexpr QLatin1StringView kStabilizationDelaySeconds("stabilizationDelaySeconds");
constexpr QLatin1StringView kLastScanned("lastScanned");
constexpr QLatin1StringView kDetectedFileCount("detectedFileCount");
constexpr QLatin1StringView kImportedFileCount("importedFileCount");

}  // namespace

Result<WatchfolderConfig> WatchfolderConfig::fromJson(const QJsonValue& value)
{
    // A value that is not an object fails here, before any key is read.
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    WatchfolderConfig config;
    config.id = reader.required<QUuid>(kWatchfolderConfigId);
    config.name = reader.required<QString>(kWatchfolderConfigName);
    config.url = reader.required<QUrl>(kUrl);
    config.bookmarkData = reader.optional<QByteArray>(kBookmarkData);
    config.isEnabled = reader.required<bool>(kWatchfolderConfigIsEnabled);
    config.recursive = reader.required<bool>(kRecursive);
    config.targetAction = reader.required<WatchfolderTargetAction>(kTargetAction);
    config.autoRelinkMissingCues = reader.required<bool>(kAutoRelinkMissingCues);
    config.colorTag = reader.required<CueColor>(kColorTag);
    config.stabilizationDelaySeconds = reader.required<double>(kStabilizationDelaySeconds);
    // lastScanned goes through the shared date helper instead of reader.optional.
    config.lastScanned = json::readOptionalDate(reader, kLastScanned);
    config.detectedFileCount = reader.required<qint64>(kDetectedFileCount);
    config.importedFileCount = reader.required<qint64>(kImportedFileCount);
    // Because the reader is checked only after all thirteen reads, one missing or mistyped key
    // still yields a failure, never a half-filled config.
    if (!reader.ok())
        return reader.failure();
    return config;
}

Result<QJsonValue> WatchfolderConfig::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kWatchfolderConfigId, id);
    writer.put(kWatchfolderConfigName, name);
    writer.put(kUrl, url);
    writer.putOptional(kBookmarkData, bookmarkData);
    writer.put(kWatchfolderConfigIsEnabled, isEnabled);
    writer.put(kRecursive, recursive);
    writer.put(kTargetAction, targetAction);
    writer.put(kAutoRelinkMissingCues, autoRelinkMissingCues);
    writer.put(kColorTag, colorTag);
    writer.put(kStabilizationDelaySeconds, stabilizationDelaySeconds);
    json::writeOptionalDate(writer, kLastScanned, lastScanned);
    writer.put(kDetectedFileCount, detectedFileCount);
    writer.put(kImportedFileCount, importedFileCount);
    return writer.finish();
}

size_t qHash(const WatchfolderConfig& config, size_t seed) noexcept
{
    // 0.0 and -0.0 compare equal, so they must hash alike.
    const auto zeroSigned = [](double value) { return value == 0.0 ? 0.0 : value; };
    // The has_value flag is hashed next to value_or(empty), so an absent bookmark and a present
    // empty one hash differently. targetAction goes through its own qHash, which follows its
    // operator==.
    seed = qHashMulti(seed, config.id, config.name, config.url, config.bookmarkData.has_value(),
                      config.bookmarkData.value_or(QByteArray()), config.isEnabled, config.recursive,
                      qHash(config.targetAction), config.autoRelinkMissingCues, config.colorTag);
    // The first qHashMulti result seeds this one. An absent lastScanned hashes the seconds of a
    // default ReferenceDate and is told apart by the presence flag. A -0.0 delay hashes like 0.0.
    return qHashMulti(seed, zeroSigned(config.stabilizationDelaySeconds), config.lastScanned.has_value(),
                      zeroSigned(config.lastScanned.value_or(ReferenceDate{}).secondsSinceReference),
                      config.detectedFileCount, config.importedFileCount);
}

}  // namespace tv::model
