#pragma once
// MIDICCMapping: one user rule binding a MIDI controller (control change),
// on one channel or on any channel, to an action. Stored by the MIDI engine
// as a JSON array in the user defaults; all five keys are required. Plain
// value, any thread.

#include "model/MIDIActionType.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

namespace tv::model {

struct MIDICCMapping {
    // Channel value that matches every channel.
    static constexpr qint64 kAnyChannel = -1;

    QUuid id;
    quint8 controller = 0;
    qint64 channel = kAnyChannel;  // 0 ... 15, or kAnyChannel
    MIDIActionType actionType = MIDIActionType::take;
    QString targetIdentifier;  // the cue reference of goCue; empty otherwise

    friend bool operator==(const MIDICCMapping&, const MIDICCMapping&) = default;

    [[nodiscard]] static Result<MIDICCMapping> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
