#pragma once
// CompositionProjectData: the root of a composition document: one stage
// composition with its canvas size and dates. Only `timeline` is required;
// a missing or null `version` reads as 1; the other fields are left out when
// absent. Dates are seconds since 2001-01-01 UTC, the only form read. Plain
// value, any thread.

#include "model/CompositionTimeline.h"
#include "model/ReferenceDate.h"
#include "model/Result.h"

#include <QJsonObject>

#include <optional>

namespace tv::model {

struct CompositionProjectData {
    static constexpr qint64 kCurrentVersion = 1;

    qint64 version = kCurrentVersion;
    CompositionTimeline timeline;
    std::optional<qint64> canvasWidth;   // pixels
    std::optional<qint64> canvasHeight;  // pixels
    std::optional<ReferenceDate> createdAt;
    std::optional<ReferenceDate> modifiedAt;

    friend bool operator==(const CompositionProjectData&, const CompositionProjectData&) = default;

    [[nodiscard]] static Result<CompositionProjectData> fromJson(const QJsonObject& object);
    [[nodiscard]] Result<QJsonObject> toJson() const;
};

}  // namespace tv::model
