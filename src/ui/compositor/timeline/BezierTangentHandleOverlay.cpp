#include "ui/compositor/timeline/BezierTangentHandleOverlay.h"

#include "model/Layer.h"
#include "ui/compositor/timeline/CurveLaneRules.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tv::ui {

namespace {
double finiteTangentPart(double value, double fallback) { return std::isfinite(value) ? value : fallback; }
}  // namespace

QPointF BezierTangentHandleOverlay::handlePoint(TangentHandle handle) const
{
    const double dx = endPoint.x() - startPoint.x();
    const double k = pixelsPerValueUnit;
    if (handle == TangentHandle::out)
        return {startPoint.x() + finiteTangentPart(outTangent.dt, 0.0) * dx,
                startPoint.y() + finiteTangentPart(outTangent.dv, 0.0) * k};
    return {endPoint.x() - finiteTangentPart(inTangent.dt, 0.0) * dx, endPoint.y() - finiteTangentPart(inTangent.dv, 0.0) * k};
}

bool BezierTangentHandleOverlay::grabs(TangentHandle handle, QPointF point) const
{
    constexpr double kRadius = kTangentHandleGrabDiameter / 2.0;
    const QPointF d = handlePoint(handle) - point;
    return d.x() * d.x() + d.y() * d.y() <= kRadius * kRadius;
}

std::optional<model::KeyframeTangent> BezierTangentHandleOverlay::draggedTangent(TangentHandle handle,
                                                                                 QPointF pointer) const
{
    const double span = endPoint.x() - startPoint.x();
    // Both keyframes at one time leave no time to share out; a lane without
    // a band has no value per point.
    if (span == 0.0 || !std::isfinite(span) || pixelsPerValueUnit == 0.0)
        return std::nullopt;
    double dt = 0.0;
    double dv = 0.0;
    if (handle == TangentHandle::out) {
        dt = (pointer.x() - startPoint.x()) / span;
        dv = (pointer.y() - startPoint.y()) / pixelsPerValueUnit;
    } else {
        dt = (endPoint.x() - pointer.x()) / span;
        dv = (endPoint.y() - pointer.y()) / pixelsPerValueUnit;
    }
    if (!std::isfinite(dt) || !std::isfinite(dv))
        return std::nullopt;
    return model::KeyframeTangent{std::clamp(dt, 0.0, 1.0), dv};
}

void BezierTangentHandleOverlay::paint(QPainter& painter) const
{
    const QPointF out = handlePoint(TangentHandle::out);
    const QPointF in = handlePoint(TangentHandle::in);
    QColor lineColor = color;
    lineColor.setAlphaF(0.55f);
    QPen dashed(lineColor, 1.0);
    dashed.setDashPattern({2.0, 2.0});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(startPoint, out);
    painter.drawLine(endPoint, in);
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(color);
    constexpr double kHalfDiagonal = kTangentHandleSide * 0.70710678118654752;  // the square turned by 45°
    for (const QPointF& centre : {out, in}) {
        const QPointF diamond[] = {centre + QPointF(0, -kHalfDiagonal), centre + QPointF(kHalfDiagonal, 0),
                                   centre + QPointF(0, kHalfDiagonal), centre + QPointF(-kHalfDiagonal, 0)};
        painter.drawPolygon(diamond, 4);
    }
}

std::vector<BezierTangentHandleOverlay> bezierTangentOverlays(const QUuid& layerID,
                                                              const std::vector<model::Keyframe>& keyframes,
                                                              const CurveLaneGeometry& geometry)
{
    std::vector<BezierTangentHandleOverlay> overlays;
    for (std::size_t i = 0; i + 1 < keyframes.size(); ++i) {
        const model::Keyframe& a = keyframes[i];
        if (a.easing != model::KeyframeEasing::bezier)
            continue;
        const model::Keyframe& b = keyframes[i + 1];
        BezierTangentHandleOverlay overlay;
        overlay.layerID = layerID;
        overlay.startKeyframeID = a.id;
        overlay.endKeyframeID = b.id;
        overlay.startPoint = dotCentre(a, geometry);
        overlay.endPoint = dotCentre(b, geometry);
        overlay.outTangent = a.outTangent;
        overlay.inTangent = b.inTangent;
        overlay.pixelsPerValueUnit = -geometry.pointsPerValueUnit();
        overlays.push_back(overlay);
    }
    return overlays;
}

std::optional<TangentHandleHit> tangentHandleAt(const std::vector<BezierTangentHandleOverlay>& overlays,
                                                QPointF point)
{
    for (std::size_t i = overlays.size(); i-- > 0;) {
        if (overlays[i].grabs(TangentHandle::in, point))
            return TangentHandleHit{i, TangentHandle::in};
        if (overlays[i].grabs(TangentHandle::out, point))
            return TangentHandleHit{i, TangentHandle::out};
    }
    return std::nullopt;
}

bool setKeyframeTangent(model::Layer& layer, const QUuid& keyframeID, TangentHandle handle,
                        model::KeyframeTangent tangent)
{
    for (model::Keyframe& keyframe : layer.keyframes) {
        if (keyframe.id != keyframeID)
            continue;
        (handle == TangentHandle::out ? keyframe.outTangent : keyframe.inTangent) = tangent;
        return true;
    }
    return false;
}

}  // namespace tv::ui
