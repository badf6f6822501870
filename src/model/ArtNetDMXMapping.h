#pragma once
// ArtNetDMXMapping: one DMX channel of the watched universe bound to an
// action. Stored by the Art-Net engine in the user defaults and carried in a
// project's external-control block; all four keys are required. Plain value,
// any thread.

#include "model/MIDIActionType.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

namespace tv::model {

struct ArtNetDMXMapping {
    QUuid id;
    qint64 channel = 1;  // 1-based DMX channel; stored as given, never range-checked here
    MIDIActionType actionType = MIDIActionType::take;
    QString targetIdentifier;  // passed on unchanged (a cue id or number for goCue)

    friend bool operator==(const ArtNetDMXMapping&, const ArtNetDMXMapping&) = default;

    [[nodiscard]] static Result<ArtNetDMXMapping> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
