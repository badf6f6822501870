#pragma once
// ExternalControlConfig: the external-control settings of a show
// (`externalControlSettings` of a project document): OSC, timecode, Art-Net,
// MIDI and stage sync. Every field is optional: a missing key or null reads
// as absent, and encoding leaves absent fields out. Absent differs from any
// present value, false included. The stage-sync shared secret is never part
// of it. Plain value, any thread.

#include "model/ArtNetDMXMapping.h"
#include "model/Result.h"
#include "model/SyncRedundancyRole.h"

#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace tv::model {

struct ExternalControlConfig {
    std::optional<quint16> oscServerPort;  // 0 is kept and ignored on apply
    std::optional<bool> oscServerEnabled;
    std::optional<bool> isTimecodeChaseEnabled;
    std::optional<bool> ltcEngineEnabled;
    std::optional<bool> artNetEnabled;
    std::optional<qint64> artNetUniverse;
    std::optional<std::vector<ArtNetDMXMapping>> artNetMappings;
    std::optional<bool> midiEnabled;
    std::optional<QString> stageSyncRole;  // a role's raw text; other texts are kept and ignored on apply
    std::optional<QString> stageSyncPeerIPAddress;
    std::optional<quint16> stageSyncPort;
    std::optional<bool> stageSyncAutoTakeoverEnabled;

    friend bool operator==(const ExternalControlConfig&, const ExternalControlConfig&) = default;

    // The stored role text read as a role; none when absent or unknown.
    [[nodiscard]] std::optional<SyncRedundancyRole> role() const;

    [[nodiscard]] static Result<ExternalControlConfig> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
