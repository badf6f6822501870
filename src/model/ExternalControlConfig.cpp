/*
 * Codes the external-control settings, every one of them optional, to and from a JSON object.
 * fromJson reads all twelve keys into optionals that stay empty when a key is absent, and returns
 * the reader's failure if any present key had the wrong form. toJson writes back only the fields
 * that are set, so an absent key stays absent after a read and write. role() interprets the stored
 * role text separately and leaves the raw string untouched.
 */
#include "model/ExternalControlConfig.h"

#include "model/JsonCoding.h"

namespace tv::model {

namespace {

constexpr QLatin1StringView kOscServerPort("oscServerPort");
constexpr QLatin1StringView kOscServerEnabled("oscServerEnabled");
constexpr QLatin1StringView kExternalControlConfigIsTimecodeChaseEnabled("isTimecodeChaseEnabled");
constexpr QLatin1StringView kLtcEngineEnabled("ltcEngineEnabled");
constexpr QLatin1StringView kArtNetEnabled("artNetEnabled");
constexpr QLatin1StringView kArtNetUniverse("artNetUniverse");
constexpr QLatin1StringView kArtNetMappings("artNetMappings");
constexpr QLatin1StringView kMidiEnabled("midiEnabled");
constexpr QLatin1StringView kStageSyncRole("stageSyncRole");
constexpr QLatin1StringView kStageSyncPeerIPAddress("stageSyncPeerIPAddress");
constexpr QLatin1StringView kStageSyncPort("stageSyncPort");
constexpr QLatin1StringView kStageSyncAutoTakeoverEnabled("stageSyncAutoTakeoverEnabled");

}  // namespace

// Parses the stored role text on each call; an absent role and an unrecognised one both give no
// value, so callers cannot tell them apart here.
std::optional<SyncRedundancyRole> ExternalControlConfig::role() const
{
    if (!stageSyncRole)
        return std::nullopt;
    // The null pointer only selects the SyncRedundancyRole overload of fromString.
    return fromString(*stageSyncRole, static_cast<SyncRedundancyRole*>(nullptr));
}

Result<ExternalControlConfig> ExternalControlConfig::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    ExternalControlConfig config;
    config.oscServerPort = reader.optional<quint16>(kOscServerPort);
    config.oscServerEnabled = reader.optional<bool>(kOscServerEnabled);
    config.isTimecodeChaseEnabled = reader.optional<bool>(kExternalControlConfigIsTimecodeChaseEnabled);
    config.ltcEngineEnabled = reader.optional<bool>(kLtcEngineEnabled);
    config.artNetEnabled = reader.optional<bool>(kArtNetEnabled);
    // The universe is read as a 64-bit integer, with no range check here.
    config.artNetUniverse = reader.optional<qint64>(kArtNetUniverse);
    config.artNetMappings = reader.optional<std::vector<ArtNetDMXMapping>>(kArtNetMappings);
    config.midiEnabled = reader.optional<bool>(kMidiEnabled);
    // Kept as text rather than as a parsed role, so a role text that role() does not recognise is
    // still written back unchanged.
    config.stageSyncRole = reader.optional<QString>(kStageSyncRole);
    config.stageSyncPeerIPAddress = reader.optional<QString>(kStageSyncPeerIPAddress);
    config.stageSyncPort = reader.optional<quint16>(kStageSyncPort);
    config.stageSyncAutoTakeoverEnabled = reader.optional<bool>(kStageSyncAutoTakeoverEnabled);
    if (!reader.ok())
        return reader.failure();
    return config;
}

Result<QJsonValue> ExternalControlConfig::toJson() const
{
    json::ObjectWriter writer;
    writer.putOptional(kOscServerPort, oscServerPort);
    writer.putOptional(kOscServerEnabled, oscServerEnabled);
    writer.putOptional(kExternalControlConfigIsTimecodeChaseEnabled, isTimecodeChaseEnabled);
    writer.putOptional(kLtcEngineEnabled, ltcEngineEnabled);
    writer.putOptional(kArtNetEnabled, artNetEnabled);
    writer.putOptional(kArtNetUniverse, artNetUniverse);
    writer.putOptional(kArtNetMappings, artNetMappings);
    writer.putOptional(kMidiEnabled, midiEnabled);
    writer.putOptional(kStageSyncRole, stageSyncRole);
    writer.putOptional(kStageSyncPeerIPAddress, stageSyncPeerIPAddress);
    writer.putOptional(kStageSyncPort, stageSyncPort);
    writer.putOptional(kStageSyncAutoTakeoverEnabled, stageSyncAutoTakeoverEnabled);
    return writer.finish();
}

}  // namespace tv::model
