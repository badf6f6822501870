/*
 * Pure helpers for the stage canvas: fitting the page into the view, clamping and labelling zoom,
 * pan and click tests, choosing and ordering the layers to show, turning animated values into a
 * frame rectangle, and the resize, rotation and centre-guide rules used while dragging. Nothing
 * here holds state, so each function depends only on its arguments and the order of calls does not
 * matter. Non-finite inputs are mapped to a fallback rather than passed on.
 */
#include "ui/compositor/canvas/CanvasRules.h"

#include "model/CompositionTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tv::ui::canvas {

QRectF pageRect(QSizeF view, int canvasWidth, int canvasHeight)
{
    const double w = view.width();
    const double h = view.height();
    const double m = 0.12 * std::min(w, h);
    // The margin is 180 once m reaches 90; otherwise it is 2 * max(m, 24), so at least 48. For a
    // 1000x600 view, m is 72, the margin is 144 and the space is 856x456; a 16:9 canvas is taller
    // than 456 at width 856 (481.5), so the page is 810.7x456 at (94.7, 72).
    const double margin = m >= 90.0 ? 180.0 : 2.0 * std::max(m, 24.0);
    const double availableWidth = std::max(w - margin, 1.0);
    const double availableHeight = std::max(h - margin, 1.0);
    // Zero or negative canvas sides count as 1, which keeps the aspect finite and positive.
    const double aspect = static_cast<double>(std::max(canvasWidth, 1)) / static_cast<double>(std::max(canvasHeight, 1));
    QSizeF page;
    if (availableWidth / aspect <= availableHeight)
        page = QSizeF(availableWidth, availableWidth / aspect);
    else
        page = QSizeF(aspect * availableHeight, availableHeight);
    return QRectF(QPointF((w - page.width()) * 0.5, (h - page.height()) * 0.5), page);
}

double clampZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return 1.0;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

double zoomedOut(double zoom) { return clampZoom(zoom - kZoomButtonStep); }
double zoomedIn(double zoom) { return clampZoom(zoom + kZoomButtonStep); }

double wheelZoom(double zoom, int angleDeltaY)
{
    // One wheel notch is 120 units of angle delta, so each notch multiplies by kWheelNotchFactor,
    // and scrolling the other way divides by it.
    return clampZoom(zoom * std::pow(kWheelNotchFactor, static_cast<double>(angleDeltaY) / 120.0));
}

QString zoomLabel(double zoom)
{
    if (!std::isfinite(zoom))
        return QStringLiteral("--");
    // Truncation, not rounding: 1.999 reads as 199%.
    return QString::number(static_cast<long long>(std::trunc(zoom * 100.0))) + QLatin1Char('%');
}

QSizeF pannedOffset(QSizeF start, QPointF translation, QSizeF view)
{
    const double w = std::max(view.width(), 0.0);
    const double h = std::max(view.height(), 0.0);
    // Each axis is clamped to plus or minus the view's size, so one drag moves the offset by at
    // most one view width or height.
    return QSizeF(start.width() + std::clamp(translation.x(), -w, w),
                  start.height() + std::clamp(translation.y(), -h, h));
}

bool isClick(QPointF translation)
{
    return std::abs(translation.x()) < kClickSlop && std::abs(translation.y()) < kClickSlop;
}

void sortByZIndex(std::vector<model::Layer>& layers)
{
    // The sort is stable, so layers with equal zIndex keep the order the timeline gave them.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const model::Layer& a, const model::Layer& b) { return a.zIndex < b.zIndex; });
}

void sortByTimeOffset(std::vector<model::Keyframe>& keyframes)
{
    std::stable_sort(keyframes.begin(), keyframes.end(),
                     [](const model::Keyframe& a, const model::Keyframe& b) { return a.timeOffset < b.timeOffset; });
}

std::vector<model::Layer> shownLayers(const model::CompositionTimeline& timeline, double time)
{
    std::vector<model::Layer> layers;
    // A timeline with no duration shows every layer in z order. Otherwise the layers active at
    // `time` are kept in the order activeLayers returns.
    if (timeline.duration() <= 0.0) {
        layers = timeline.allLayers();
        sortByZIndex(layers);
    } else {
        layers = timeline.activeLayers(time);
    }
    std::erase_if(layers, [](const model::Layer& layer) { return !layer.hasVisual(); });
    return layers;
}

bool showsMotionPath(const model::Layer& layer)
{
    if (!layer.hasVisual())
        return false;
    // A path is drawn when either position axis is animated, or when the layer has two or more
    // keyframes of any property.
    return layer.hasKeyframes(model::KeyframeProperty::positionX) ||
           layer.hasKeyframes(model::KeyframeProperty::positionY) || layer.keyframes.size() >= 2;
}

FrameValues animatedFrame(const model::Layer& layer, double time)
{
    using P = model::KeyframeProperty;
    return FrameValues{layer.animatedValue(P::positionX, time), layer.animatedValue(P::positionY, time),
                       layer.animatedValue(P::scaleX, time), layer.animatedValue(P::scaleY, time),
                       layer.animatedValue(P::rotation, time)};
}

QRectF frameRect(const FrameValues& frame, QSizeF page)
{
    // Non-finite fractions become 0. Sides are floored at kMinFrameSide in view units, so a
    // zero-size layer still has a frame.
    const auto finite = [](double value) { return std::isfinite(value) ? value : 0.0; };
    return QRectF(finite(frame.x) * page.width(), finite(frame.y) * page.height(),
                  std::max(finite(frame.width) * page.width(), kMinFrameSide),
                  std::max(finite(frame.height) * page.height(), kMinFrameSide));
}

QPointF fractionDelta(QPointF translation, double zoom, QSizeF page)
{
    // A non-finite zoom counts as 1 and is floored at 0.01. Each divisor is at least 1, so a tiny
    // page cannot blow up the delta.
    const double z = std::max(std::isfinite(zoom) ? zoom : 1.0, 0.01);
    return QPointF(translation.x() / std::max(z * page.width(), 1.0),
                   translation.y() / std::max(z * page.height(), 1.0));
}

Guides centreGuides(double x, double y, double storedWidth, double storedHeight)
{
    Guides guides;
    // The guide shows when the layer's centre is within kGuideTolerance of the page's centre, 0.5.
    if (std::abs(x + storedWidth / 2.0 - 0.5) < kGuideTolerance)
        guides.x = 0.5;
    if (std::abs(y + storedHeight / 2.0 - 0.5) < kGuideTolerance)
        guides.y = 0.5;
    return guides;
}

QPointF cornerPoint(ResizeCorner corner, QSizeF frame)
{
    switch (corner) {
    case ResizeCorner::topLeft: return {0, 0};
    case ResizeCorner::topRight: return {frame.width(), 0};
    case ResizeCorner::bottomLeft: return {0, frame.height()};
    case ResizeCorner::bottomRight: return {frame.width(), frame.height()};
    }
    // Reached only for a value outside the enumeration.
    return {};
}

QRectF resizedFrame(ResizeCorner corner, QRectF base, QPointF delta)
{
    const double bx = base.x();
    const double by = base.y();
    const double bw = base.width();
    const double bh = base.height();
    const double dx = delta.x();
    const double dy = delta.y();
    // The dragged corner follows `delta` while the opposite corner stays put. Each side is floored
    // at kMinLayerSide.
    switch (corner) {
    case ResizeCorner::topLeft:
        return {bx + dx, by + dy, std::max(bw - dx, kMinLayerSide), std::max(bh - dy, kMinLayerSide)};
    case ResizeCorner::topRight:
        return {bx, by + dy, std::max(bw + dx, kMinLayerSide), std::max(bh - dy, kMinLayerSide)};
    case ResizeCorner::bottomLeft:
        return {bx + dx, by, std::max(bw - dx, kMinLayerSide), std::max(bh + dy, kMinLayerSide)};
    case ResizeCorner::bottomRight:
        return {bx, by, std::max(bw + dx, kMinLayerSide), std::max(bh + dy, kMinLayerSide)};
    }
    return base;
}

double draggedRotation(QSizeF frame, double startRotation, QPointF translation, double zoom)
{
    const double z = std::max(std::isfinite(zoom) ? zoom : 1.0, 0.01);
    const double rest = std::isfinite(startRotation) ? startRotation : 0.0;
    // The handle's rest point, relative to the centre, turned to where it is drawn.
    const double radians = rest * std::numbers::pi / 180.0;
    const double armX = 0.0;
    const double armY = kRotationHandleY - frame.height() / 2.0;
    const double handleX = armX * std::cos(radians) - armY * std::sin(radians);
    const double handleY = armX * std::sin(radians) + armY * std::cos(radians);
    // The pointer sits where the handle was drawn, plus the drag translation scaled back to
    // unzoomed units.
    const double px = handleX + translation.x() / z;
    const double py = handleY + translation.y() / z;
    // A pointer exactly at the centre has no angle, so the start rotation is kept, wrapped into
    // [0, 360): -30 gives 330.
    if (px == 0.0 && py == 0.0)
        return std::fmod(std::fmod(rest, 360.0) + 360.0, 360.0);
    // The +90 makes a pointer straight above the centre read 0 degrees. With y pointing down, a
    // pointer to the right reads atan2 of 0 plus 90, which is 90.
    double degrees = std::atan2(py, px) * 180.0 / std::numbers::pi + 90.0;
    if (degrees < 0.0)
        degrees += 360.0;
    if (degrees >= 360.0)
        degrees -= 360.0;
    return degrees;
}

std::optional<QString> rotationReadout(double rotation)
{
    if (!std::isfinite(rotation))
        return QStringLiteral("--");
    // Rotations within 0.1 degree of zero show no readout.
    if (std::abs(rotation) <= 0.1)
        return std::nullopt;
    const double whole = std::trunc(rotation);
    // Values beyond what long long holds show that type's limit, which keeps the cast below in
    // range. For example, 45.7 reads "45°" and -45.7 reads "-45°".
    if (std::abs(whole) >= 9.2e18)
        return QString::number(whole > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min()) +
               QChar(0x00B0);
    return QString::number(static_cast<long long>(whole)) + QChar(0x00B0);
}

}  // namespace tv::ui::canvas
