#pragma once
// StageCompositorStateConfig: where the stage compositor's editor stood when
// a show was saved (`stageCompositorState` of a project document). Eight keys
// are required; `editingItemID`, `selectedLayerID` and `selectedLayerIDs` are
// optional and left out when absent. Values are stored as found; the editing
// model decides which it accepts (track heights, zoom range, curve names).
// Plain value, any thread.

#include "model/Result.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

namespace tv::model {

struct StageCompositorStateConfig {
    // Open keyframe curve lanes per layer: names such as "opacity", "volume",
    // "animation".
    using UnfoldedCurves = std::map<QUuid, std::vector<QString>>;

    bool isCompositorMode = false;
    std::optional<QUuid> editingItemID;
    double trackHeight = 0.0;      // points: 44, 68 or 96 when written by the editor
    double pixelsPerSecond = 0.0;  // timeline zoom
    bool isSnappingEnabled = false;
    bool isTimecodeChaseEnabled = false;
    double timecodeChaseOffset = 0.0;  // seconds
    UnfoldedCurves unfoldedCurves;
    std::optional<QUuid> selectedLayerID;
    std::optional<std::vector<QUuid>> selectedLayerIDs;
    double scrubTime = 0.0;  // seconds on the composition timeline

    friend bool operator==(const StageCompositorStateConfig&, const StageCompositorStateConfig&) = default;

    [[nodiscard]] static Result<StageCompositorStateConfig> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;

    // `unfoldedCurves` is written as the flat array of alternating layer UUID
    // texts and name lists; an object keyed by UUID text is read as well.
    [[nodiscard]] static Result<UnfoldedCurves> decodeUnfoldedCurves(const QJsonValue& value);
    [[nodiscard]] static Result<QJsonValue> encodeUnfoldedCurves(const UnfoldedCurves& curves);
};

}  // namespace tv::model
