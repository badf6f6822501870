#pragma once
// The rules of the keyframe curve lanes under a compositor clip: lane size,
// the mapping between times, values and lane points, the curve's line and
// area paths per easing, the dot and tangent-handle hit areas and drags,
// the header's hit areas and the read-outs. Pure functions over plain
// inputs; any thread. Lane coordinates: (0, 0) is the lane's top-left,
// x = 0 the clip's start, y growing downward.

#include "model/Keyframe.h"
#include "model/KeyframeProperty.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tv::model {
struct Layer;
}

namespace tv::ui {

inline constexpr double kCurveLaneHeight = 52.0;    // points, as the host builds them
inline constexpr double kCurveLaneBandInset = 7.0;  // points above and below the value band
inline constexpr double kCurveLaneMinWidth = 36.0;  // points
inline constexpr double kCurveLaneMinDuration = 0.1;  // seconds
inline constexpr double kCurveDotDiameter = 8.0;       // the white ring; the coloured core is 6
inline constexpr double kTangentHandleGrabDiameter = 16.0;
inline constexpr double kTangentHandleSide = 6.0;
// A dot or handle drag starts after this much movement.
inline constexpr double kCurveDragMinDistance = 1.0;  // points
// A partner keyframe (the other half of a waypoint or size pair) lies
// closer than this in time.
inline constexpr double kPartnerKeyframeTolerance = 0.05;  // seconds

// The value range a lane shows, bottom to top, and the value the property
// has without keyframes.
struct CurveLaneScale {
    double minimum = 0.0;
    double maximum = 1.0;
};

// The lane of one clip at one zoom and height.
struct CurveLaneGeometry {
    double pixelsPerSecond = 30.0;
    double laneHeight = kCurveLaneHeight;
    double duration = kCurveLaneMinDuration;  // D: seconds, at least 0.1
    CurveLaneScale scale;

    [[nodiscard]] double width() const;  // W: max(D x pixelsPerSecond, 36)
    // Lanes of 14 points or less leave no value band: nothing is drawn on
    // it and no value can be taken from the pointer.
    [[nodiscard]] bool hasValueBand() const;
    // Points of lane height per value unit (k), positive; 0 without a band.
    [[nodiscard]] double pointsPerValueUnit() const;
    [[nodiscard]] double xForTime(double timeOffset) const;
    [[nodiscard]] double yForValue(double value) const;
    // The pointer's time within 0...D; a pointer that is no number is 0.
    [[nodiscard]] double timeAt(double x) const;
    // The pointer's value within the scale; none without a value band.
    [[nodiscard]] std::optional<double> valueAt(double y) const;
};

// max(out - in, 0.1), also for bounds that are no numbers.
[[nodiscard]] double curveLaneDuration(double timelineIn, double timelineOut);
[[nodiscard]] CurveLaneGeometry curveLaneGeometry(const model::Layer& layer, double pixelsPerSecond,
                                                  double laneHeight, CurveLaneScale scale);

// The range of each property's lane: opacity 0...1, volume 0...2, positions
// -0.5...1.5, sizes 0...2, rotation -180...180.
[[nodiscard]] CurveLaneScale curveLaneScale(model::KeyframeProperty property);
// The other half of a keyframe pair edited together: positionX and
// positionY, scaleX and scaleY; none for the rest.
[[nodiscard]] std::optional<model::KeyframeProperty> partnerProperty(model::KeyframeProperty property);

// The line and the closed area of a lane's curve, in lane coordinates.
// Segments that lie wholly outside `exposedX` (lane x from...to) are left
// out and the flat runs are cut to it, so a clip hours long costs what its
// visible part costs; the picture inside the span is the same.
struct CurvePaths {
    QPainterPath line;
    QPainterPath area;
};
[[nodiscard]] CurvePaths curvePaths(const std::vector<model::Keyframe>& keyframes, double staticValue,
                                    const CurveLaneGeometry& geometry, double exposedFromX, double exposedToX);

// A keyframe's dot centre.
[[nodiscard]] QPointF dotCentre(const model::Keyframe& keyframe, const CurveLaneGeometry& geometry);
// The dot under the pointer: the topmost (last drawn) whose circle holds it.
[[nodiscard]] std::optional<QUuid> dotAt(const std::vector<model::Keyframe>& keyframes,
                                         const CurveLaneGeometry& geometry, QPointF point);

// ---- changes of the layer, run inside the model's edits ----
// Moves the keyframe to `timeOffset` and `value`, taking the partner along
// in time when one is given (found by the caller), then sorts the keyframes
// by time, keeping the order of equal times. False when no keyframe has the id.
bool moveKeyframe(model::Layer& layer, const QUuid& keyframeID, double timeOffset, double value,
                  const std::optional<QUuid>& partnerID = std::nullopt);
// The first keyframe of the partner property lying closer than 0.05 s to
// the keyframe's time.
[[nodiscard]] std::optional<QUuid> partnerKeyframe(const model::Layer& layer, const QUuid& keyframeID);

// ---- header ----
// The header row's hit areas: badge (the property menu in the animation
// lane), add and reset buttons, laid out from the lane's width and the
// widths their texts take.
struct CurveLaneHeaderLayout {
    QRectF badge;
    QRectF addButton;
    QRectF resetButton;
};
[[nodiscard]] CurveLaneHeaderLayout curveLaneHeaderLayout(double laneWidth, double badgeWidth, double badgeHeight,
                                                          double addWidth, double resetWidth, double buttonHeight);

// ---- texts ----
// The integer part of value x 100 and "%": 0.999 reads "99%"; "--" for a
// value that is no number; saturated past 64 bits.
[[nodiscard]] QString percentReadout(double value);
// "%.2f"; "--" for a value that is no number.
[[nodiscard]] QString decimalReadout(double value);
// "Opacity Keyframe: 50% @ 1.25s".
[[nodiscard]] QString percentKeyframeTitle(const QString& prefix, const model::Keyframe& keyframe);
// "Rotation: 12.00 @ 1.50s".
[[nodiscard]] QString animationKeyframeTitle(const model::Keyframe& keyframe);
// "Easing Curve (Ease In / Out)".
[[nodiscard]] QString easingSubmenuTitle(model::KeyframeEasing easing);
// The double-click's easing: bezier keyframes go to easeInOut, the rest to bezier.
[[nodiscard]] model::KeyframeEasing toggledEasing(model::KeyframeEasing easing);

}  // namespace tv::ui
