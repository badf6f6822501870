#pragma once
// BezierTangentHandleOverlay: the two tangent handles of one bezier segment
// of a curve lane, from a bezier keyframe to the next keyframe of its
// property: where they sit, what they hit, what a drag stores and how they
// are drawn. The lane hands it the segment's ends in lane coordinates and
// a signed scale between values and points, so it knows nothing of the
// lane's range. Pure, except paint; main thread for paint.

#include "model/Keyframe.h"

#include <QColor>
#include <QPointF>
#include <QUuid>

#include <optional>
#include <vector>

class QPainter;

namespace tv::model {
struct Layer;
}

namespace tv::ui {

struct CurveLaneGeometry;

enum class TangentHandle { out, in };

struct BezierTangentHandleOverlay {
    QUuid layerID;
    QUuid startKeyframeID;  // the bezier keyframe; its outTangent
    QUuid endKeyframeID;    // the next keyframe of the property; its inTangent
    QPointF startPoint;
    QPointF endPoint;
    model::KeyframeTangent outTangent;
    model::KeyframeTangent inTangent;
    // Negative: y grows downward while values grow upward; 0 without a band.
    double pixelsPerValueUnit = 0.0;
    QColor color = Qt::white;

    [[nodiscard]] QPointF handlePoint(TangentHandle handle) const;
    // Within the 16-point grab circle.
    [[nodiscard]] bool grabs(TangentHandle handle, QPointF point) const;
    // The tangent a handle dragged to `pointer` stores: dt within 0...1, dv
    // as it comes. None when both keyframes share a time or the lane has no band.
    [[nodiscard]] std::optional<model::KeyframeTangent> draggedTangent(TangentHandle handle, QPointF pointer) const;
    // Dashed lines from the ends to the handles, then the diamonds.
    void paint(QPainter& painter) const;
};

// One overlay per pair of consecutive keyframes (time order) whose first is
// a bezier keyframe.
[[nodiscard]] std::vector<BezierTangentHandleOverlay> bezierTangentOverlays(
    const QUuid& layerID, const std::vector<model::Keyframe>& keyframes, const CurveLaneGeometry& geometry);

struct TangentHandleHit {
    std::size_t overlay = 0;
    TangentHandle handle = TangentHandle::out;
};
// The handle under the pointer, topmost first (later overlays; the in
// handle is drawn above the out handle).
[[nodiscard]] std::optional<TangentHandleHit> tangentHandleAt(const std::vector<BezierTangentHandleOverlay>& overlays,
                                                              QPointF point);

// Stores a dragged tangent: the out handle's on its start keyframe, the in
// handle's on its end keyframe. False when no keyframe has the id.
bool setKeyframeTangent(model::Layer& layer, const QUuid& keyframeID, TangentHandle handle,
                        model::KeyframeTangent tangent);

}  // namespace tv::ui
