#pragma once
// A named flag on a composition's timeline ruler. Plain value; any thread.

#include "model/CueColor.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

namespace tv::model {

struct CompositionMarker {
    QUuid id;
    QString name = QStringLiteral("Cue");
    double time = 0.0;  // seconds on the composition timeline
    CueColor color = CueColor::blue;

    friend bool operator==(const CompositionMarker&, const CompositionMarker&) = default;

    // Every key is tolerant; a missing "id" gives a new one.
    [[nodiscard]] static Result<CompositionMarker> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
