#pragma once
// MIDINoteMapping: one user rule binding a MIDI note, on one channel or on
// any channel, to an action. Stored by the MIDI engine as a JSON array in the
// user defaults; all five keys are required. Plain value, any thread.

#include "model/MIDIActionType.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

namespace tv::model {

struct MIDINoteMapping {
    // Channel value that matches every channel.
    static constexpr qint64 kAnyChannel = -1;

    QUuid id;
    quint8 note = 0;
    qint64 channel = kAnyChannel;  // 0 ... 15, or kAnyChannel
    MIDIActionType actionType = MIDIActionType::take;
    QString targetIdentifier;  // the cue reference of goCue; empty otherwise

    friend bool operator==(const MIDINoteMapping&, const MIDINoteMapping&) = default;

    [[nodiscard]] static Result<MIDINoteMapping> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
