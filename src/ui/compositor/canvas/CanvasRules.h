#pragma once
// The stage canvas's rules as plain functions: where the page sits in the
// view, the zoom and pan steps, which layers get a frame, a frame's
// rectangle, the moves, resizes and turns of its handles, the centre
// guides and the read-outs. The views only paint and route pointers
// through them. Pure; any thread.

#include "model/Layer.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace tv::model {
struct CompositionTimeline;
}

namespace tv::ui::canvas {

inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 4.0;
inline constexpr double kZoomButtonStep = 0.25;
inline constexpr double kWheelNotchFactor = 1.1;  // per 15 degree notch
inline constexpr double kClickSlop = 2.0;         // points: a pan shorter than this is a click
inline constexpr double kMinFrameSide = 8.0;      // points a frame is never drawn below
inline constexpr double kMinLayerSide = 0.02;     // canvas fraction a resize stops at
inline constexpr double kGuideTolerance = 0.02;   // canvas fraction around the centre
inline constexpr double kHandleSide = 9.0;
inline constexpr double kHandleReach = 10.0;      // hit area beyond the handle square
inline constexpr double kRotationHandleY = -9.0;  // the handle's centre above the top edge
inline constexpr double kRotationHandleHeight = 25.0;
inline constexpr double kGridStep = 30.0;
inline constexpr double kPageCornerRadius = 8.0;

// The page inside a W x H view for a canvas of the given pixel size.
[[nodiscard]] QRectF pageRect(QSizeF view, int canvasWidth, int canvasHeight);

[[nodiscard]] double clampZoom(double zoom);
[[nodiscard]] double zoomedOut(double zoom);
[[nodiscard]] double zoomedIn(double zoom);
// Ctrl+wheel: x1.1 per 120 eighths of a degree, either way.
[[nodiscard]] double wheelZoom(double zoom, int angleDeltaY);
// "125%": the zoom in percent, truncated toward zero.
[[nodiscard]] QString zoomLabel(double zoom);
// The pan after a drag of `translation` from `start` in a view of `view`.
[[nodiscard]] QSizeF pannedOffset(QSizeF start, QPointF translation, QSizeF view);
[[nodiscard]] bool isClick(QPointF translation);

// Stable sorts by ascending zIndex and by ascending timeOffset.
void sortByZIndex(std::vector<model::Layer>& layers);
void sortByTimeOffset(std::vector<model::Keyframe>& keyframes);

// The layers that get a frame, back to front: every layer of a composition
// without duration, else those active at `time`; never audio, wait or group.
[[nodiscard]] std::vector<model::Layer> shownLayers(const model::CompositionTimeline& timeline, double time);
// Whether the selected layer's motion path is drawn.
[[nodiscard]] bool showsMotionPath(const model::Layer& layer);

// The layer's animated frame at `time`, in canvas fractions.
struct FrameValues {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double rotation = 0;
};
[[nodiscard]] FrameValues animatedFrame(const model::Layer& layer, double time);
// The unrotated frame rectangle in page points, at least 8 points a side.
[[nodiscard]] QRectF frameRect(const FrameValues& frame, QSizeF page);

// A window translation as canvas fractions at `zoom` over a page of `page`.
[[nodiscard]] QPointF fractionDelta(QPointF translation, double zoom, QSizeF page);
// The centre guides (0.5 or none) for a layer of stored size moved to (x, y).
struct Guides {
    std::optional<double> x;
    std::optional<double> y;
    friend bool operator==(const Guides&, const Guides&) = default;
};
[[nodiscard]] Guides centreGuides(double x, double y, double storedWidth, double storedHeight);

enum class ResizeCorner { topLeft, topRight, bottomLeft, bottomRight };
inline constexpr ResizeCorner kResizeCorners[] = {ResizeCorner::topLeft, ResizeCorner::topRight,
                                                  ResizeCorner::bottomLeft, ResizeCorner::bottomRight};
// The corner's point in the frame's own coordinates.
[[nodiscard]] QPointF cornerPoint(ResizeCorner corner, QSizeF frame);
// The frame after the corner moved by `delta` (fractions) from `base`.
[[nodiscard]] QRectF resizedFrame(ResizeCorner corner, QRectF base, QPointF delta);
// The rotation (degrees in [0, 360)) after the rotation handle of a frame of
// `frame` points turned to `startRotation` moved by `translation` window
// points at `zoom`. The drag starts where the handle is drawn, so a grab
// without movement keeps the rotation.
[[nodiscard]] double draggedRotation(QSizeF frame, double startRotation, QPointF translation, double zoom);
// "-12°": the rotation truncated toward zero; none at 0.1 degree or less; "--" when not a number.
[[nodiscard]] std::optional<QString> rotationReadout(double rotation);

}  // namespace tv::ui::canvas
