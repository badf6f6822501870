/*
 * Implements the curve lane rules. Time maps to x linearly by pixelsPerSecond, and value maps to y
 * through a band inset from the lane's top and bottom, with values clamped into the scale.
 * curvePaths walks the keyframes pairwise in order and turns each pair into a line, a cubic or a
 * hold step, chosen by the first keyframe's easing. Each piece goes to a builder that leaves out
 * pieces outside the exposed span. moveKeyframe edits a layer's keyframes in place and re-sorts
 * them, and the read-outs handle non-finite and out-of-range values before formatting.
 */
#include "ui/compositor/timeline/CurveLaneRules.h"

#include "model/KeyframeEasing.h"
#include "model/Layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

namespace {

// A stroke 2 points wide with round caps reaches this far past its points.
constexpr double kCurveExposedMargin = 4.0;  // points

// The fraction of the band a value fills: values that are no number sit at
// the bottom, infinities at the ends.
double normalisedLaneValue(double value, const CurveLaneScale& scale)
{
    if (std::isnan(value))
        return 0.0;
    // The span is floored at 0.001, so a scale whose maximum equals or lies below its minimum
    // never divides by zero or flips. For opacity 0...1, a value of 0.25 gives 0.25. For volume
    // 0...2, a value of 3 clamps to 1.
    const double span = std::max(scale.maximum - scale.minimum, 0.001);
    return std::clamp((value - scale.minimum) / span, 0.0, 1.0);
}

// Integer part, saturated at the ends of 64 bits.
long long saturatedReadoutInteger(double value)
{
    constexpr double kLimit = 9223372036854775807.0;  // rounds to 2^63
    // Converting a double at or beyond 2^63 to long long is undefined, so such values saturate
    // instead. The literal rounds to 2^63 exactly, so the lower test also catches -2^63, where the
    // saturated result is the same value.
    if (value >= kLimit)
        return std::numeric_limits<long long>::max();
    if (value <= -kLimit)
        return std::numeric_limits<long long>::min();
    // trunc rounds toward zero, so -1.7 gives -1 and 1.7 gives 1.
    return static_cast<long long>(std::trunc(value));
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Builds the line and area together, leaving out the pieces that lie wholly
// outside the exposed span: a run of them becomes one straight jump of the
// area outline (outside the span, as piece ends go left to right) and a move
// of the line.
class CurvePathBuilder {
public:
    CurvePathBuilder(double fromX, double toX, double laneHeight, QPointF start)
        : fromX_(fromX), toX_(toX), current_(start)
    {
        // The area starts on the lane's bottom edge under the start point and rises to it. The
        // line starts at the start point itself.
        paths_.area.moveTo(start.x(), laneHeight);
        paths_.area.lineTo(start);
        paths_.line.moveTo(start);
    }

    void lineTo(QPointF end)
    {
        // A straight piece counts as visible when its x range overlaps the exposed span at all.
        if (visible(std::min(current_.x(), end.x()), std::max(current_.x(), end.x()))) {
            resume();
            paths_.line.lineTo(end);
            paths_.area.lineTo(end);
        } else {
            skipped_ = true;
        }
        current_ = end;
    }

    void cubicTo(QPointF c1, QPointF c2, QPointF end)
    {
        // A cubic stays inside the hull of its four control points, so their smallest and largest
        // x bound the whole piece. A piece whose bound misses the span cannot reach into it.
        const double lo = std::min({current_.x(), c1.x(), c2.x(), end.x()});
        const double hi = std::max({current_.x(), c1.x(), c2.x(), end.x()});
        if (visible(lo, hi)) {
            resume();
            paths_.line.cubicTo(c1, c2, end);
            paths_.area.cubicTo(c1, c2, end);
        } else {
            skipped_ = true;
        }
        current_ = end;
    }

    CurvePaths finish(double width, double laneHeight)
    {
        // The outline closes from the last curve point, drawn or not.
        if (skipped_)
            paths_.area.lineTo(current_);
        // From the last curve point the outline drops to the lane's bottom right, and closeSubpath
        // returns it to the bottom left, so the area is the region under the curve.
        paths_.area.lineTo(width, laneHeight);
        paths_.area.closeSubpath();
        return std::move(paths_);
    }

private:
    // The bounds are inclusive, so a piece ending exactly on the span's edge is still drawn.
    bool visible(double lo, double hi) const { return hi >= fromX_ && lo <= toX_; }

    // After skipped pieces: the area jumps to where drawing resumes, the
    // line moves there.
    void resume()
    {
        if (!skipped_)
            return;
        paths_.area.lineTo(current_);
        paths_.line.moveTo(current_);
        skipped_ = false;
    }

    double fromX_;
    double toX_;
    QPointF current_;
    bool skipped_ = false;
    CurvePaths paths_;
};

}  // namespace

double CurveLaneGeometry::width() const
{
    // At 30 points per second, a 2-second clip is 60 wide, while a 0.5-second clip would be 15 and
    // is widened to 36.
    return std::max(duration * pixelsPerSecond, kCurveLaneMinWidth);
}

// The two insets take 14 points, so a lane must be taller than that to keep any band. A lane of 52
// keeps a band of 38.
bool CurveLaneGeometry::hasValueBand() const { return laneHeight > 2.0 * kCurveLaneBandInset; }

double CurveLaneGeometry::pointsPerValueUnit() const
{
    if (!hasValueBand())
        return 0.0;
    // Example: an opacity lane of height 52 gives (52 - 14) / 1 = 38 points per unit. A volume
    // lane of the same height gives 38 / 2 = 19.
    return (laneHeight - 2.0 * kCurveLaneBandInset) / std::max(scale.maximum - scale.minimum, 0.001);
}

double CurveLaneGeometry::xForTime(double timeOffset) const { return timeOffset * pixelsPerSecond; }

double CurveLaneGeometry::yForValue(double value) const
{
    const double band = std::max(laneHeight - 2.0 * kCurveLaneBandInset, 0.0);
    // y is the band's bottom edge raised by the value's fraction of the band. Opacity 0.5 at
    // height 52 gives 45 - 0.5 x 38 = 26.
    return (laneHeight - kCurveLaneBandInset) - normalisedLaneValue(value, scale) * band;
}

double CurveLaneGeometry::timeAt(double x) const
{
    // pixelsPerSecond is floored at 1e-9 so a zoom of 0 does not divide by zero. At 30 points per
    // second, x = 60 gives 2 s, which is then clamped into 0...D.
    const double t = x / std::max(pixelsPerSecond, 1e-9);
    return std::isnan(t) ? 0.0 : std::clamp(t, 0.0, duration);
}

std::optional<double> CurveLaneGeometry::valueAt(double y) const
{
    if (!hasValueBand())
        return std::nullopt;
    // This is the inverse of yForValue. hasValueBand above guarantees a positive divisor. On a
    // 52-high opacity lane, y = 26 gives q = (45 - 26) / 38 = 0.5, so the value is 0.5. Points
    // above or below the band clamp to the scale's ends.
    double q = (laneHeight - kCurveLaneBandInset - y) / (laneHeight - 2.0 * kCurveLaneBandInset);
    q = std::isnan(q) ? 0.0 : std::clamp(q, 0.0, 1.0);
    return scale.minimum + (scale.maximum - scale.minimum) * q;
}

double curveLaneDuration(double timelineIn, double timelineOut)
{
    const double length = timelineOut - timelineIn;
    // std::max returns its first argument when that argument is NaN, so a length that is not a
    // number must be caught before the max.
    if (std::isnan(length))
        return kCurveLaneMinDuration;
    return std::max(length, kCurveLaneMinDuration);
}

CurveLaneGeometry curveLaneGeometry(const model::Layer& layer, double pixelsPerSecond, double laneHeight,
                                    CurveLaneScale scale)
{
    CurveLaneGeometry geometry;
    geometry.pixelsPerSecond = pixelsPerSecond;
    geometry.laneHeight = laneHeight;
    geometry.duration = curveLaneDuration(layer.timelineIn, layer.timelineOut);
    geometry.scale = scale;
    return geometry;
}

CurveLaneScale curveLaneScale(model::KeyframeProperty property)
{
    switch (property) {
    case model::KeyframeProperty::opacity:
        return {0.0, 1.0};
    case model::KeyframeProperty::volume:
        return {0.0, 2.0};
    case model::KeyframeProperty::positionX:
    case model::KeyframeProperty::positionY:
        return {-0.5, 1.5};
    case model::KeyframeProperty::scaleX:
    case model::KeyframeProperty::scaleY:
        return {0.0, 2.0};
    case model::KeyframeProperty::rotation:
        return {-180.0, 180.0};
    }
    // This line is reached only for a value outside the listed properties, which then gets
    // opacity's range.
    return {0.0, 1.0};
}

std::optional<model::KeyframeProperty> partnerProperty(model::KeyframeProperty property)
{
    switch (property) {
    case model::KeyframeProperty::positionX:
        return model::KeyframeProperty::positionY;
    case model::KeyframeProperty::positionY:
        return model::KeyframeProperty::positionX;
    case model::KeyframeProperty::scaleX:
        return model::KeyframeProperty::scaleY;
    case model::KeyframeProperty::scaleY:
        return model::KeyframeProperty::scaleX;
    default:
        return std::nullopt;
    }
}

CurvePaths curvePaths(const std::vector<model::Keyframe>& keyframes, double staticValue,
                      const CurveLaneGeometry& geometry, double exposedFromX, double exposedToX)
{
    const double width = geometry.width();
    const double height = geometry.laneHeight;
    // The negated tests also reject a NaN width or height, returning empty paths.
    if (!(width > 0.0) || !(height > 0.0))
        return {};
    const auto point = [&](const model::Keyframe& keyframe) {
        return QPointF(geometry.xForTime(keyframe.timeOffset), geometry.yForValue(keyframe.value));
    };
    // Before the first keyframe, the curve holds that keyframe's value flat from x = 0.
    const double startValue = keyframes.empty() ? staticValue : keyframes.front().value;
    // The margin widens the span so that a round stroke cap reaching in from just outside is not
    // cut off.
    CurvePathBuilder path(exposedFromX - kCurveExposedMargin, exposedToX + kCurveExposedMargin, height,
                     QPointF(0.0, geometry.yForValue(startValue)));
    if (keyframes.empty()) {
        path.lineTo(QPointF(width, geometry.yForValue(staticValue)));
        return path.finish(width, height);
    }
    // A first keyframe at time 0 or earlier needs no flat lead-in.
    if (keyframes.front().timeOffset > 0.0)
        path.lineTo(point(keyframes.front()));
    const double k = geometry.pointsPerValueUnit();
    for (std::size_t i = 0; i + 1 < keyframes.size(); ++i) {
        const model::Keyframe& a = keyframes[i];
        const model::Keyframe& b = keyframes[i + 1];
        const QPointF p0 = point(a);
        const QPointF p1 = point(b);
        const double dx = p1.x() - p0.x();
        const double xm = p0.x() + dx / 2.0;
        // The easing of the earlier keyframe in each pair shapes the segment up to the next
        // keyframe.
        switch (a.easing) {
        case model::KeyframeEasing::linear:
            path.lineTo(p1);
            break;
        case model::KeyframeEasing::easeInOut:
            // Both handles sit at their own keyframe's height, 45% of the way across. From x 0 to
            // 100, they lie at x 45 and x 55, giving a flat start and a flat end.
            path.cubicTo({p0.x() + 0.45 * dx, p0.y()}, {p1.x() - 0.45 * dx, p1.y()}, p1);
            break;
        case model::KeyframeEasing::easeIn:
            // For easeIn, the first handle stays flat at the midpoint and the second sits on the
            // end point. From x 0 to 100, that is (50, y0) and then (100, y1).
            path.cubicTo({xm, p0.y()}, p1, p1);
            break;
        case model::KeyframeEasing::easeOut:
            path.cubicTo(p0, {xm, p1.y()}, p1);
            break;
        case model::KeyframeEasing::hold:
            // For hold, the curve stays at the earlier keyframe's value until the later keyframe's
            // time, then jumps straight to the new value.
            path.lineTo({p1.x(), p0.y()});
            path.lineTo(p1);
            break;
        case model::KeyframeEasing::bezier:
            // Tangents as the document holds them; one that is no number
            // draws as a flat handle at the keyframe.
            path.cubicTo({p0.x() + dx * finiteOr(a.outTangent.dt, 0.0), p0.y() - k * finiteOr(a.outTangent.dv, 0.0)},
                         {p1.x() - dx * finiteOr(b.inTangent.dt, 0.0), p1.y() + k * finiteOr(b.inTangent.dv, 0.0)},
                         p1);
            break;
        }
    }
    const QPointF last = point(keyframes.back());
    // After the last keyframe the curve runs flat to the lane's end. If the last keyframe already
    // lies at the end or beyond, nothing is added.
    if (width > last.x())
        path.lineTo({width, last.y()});
    return path.finish(width, height);
}

QPointF dotCentre(const model::Keyframe& keyframe, const CurveLaneGeometry& geometry)
{
    return {geometry.xForTime(keyframe.timeOffset), geometry.yForValue(keyframe.value)};
}

std::optional<QUuid> dotAt(const std::vector<model::Keyframe>& keyframes, const CurveLaneGeometry& geometry,
                           QPointF point)
{
    constexpr double kRadius = kCurveDotDiameter / 2.0;
    // A point counts as inside when its squared distance is within radius 4 squared. An offset of
    // (3, 3) gives 18 > 16, so it misses, and (2, 3) gives 13, so it hits.
    for (auto it = keyframes.rbegin(); it != keyframes.rend(); ++it) {
        const QPointF d = dotCentre(*it, geometry) - point;
        if (d.x() * d.x() + d.y() * d.y() <= kRadius * kRadius)
            return it->id;
    }
    return std::nullopt;
}

bool moveKeyframe(model::Layer& layer, const QUuid& keyframeID, double timeOffset, double value,
                  const std::optional<QUuid>& partnerID)
{
    auto& keyframes = layer.keyframes;
    const auto moved = std::find_if(keyframes.begin(), keyframes.end(),
                                    [&](const model::Keyframe& k) { return k.id == keyframeID; });
    if (moved == keyframes.end())
        return false;
    // Only the moved keyframe takes the new value. The partner takes the new time and keeps its
    // own value.
    moved->timeOffset = timeOffset;
    moved->value = value;
    if (partnerID) {
        for (model::Keyframe& keyframe : keyframes) {
            // The id test skips the moved keyframe itself, should the partner id name it.
            if (keyframe.id == *partnerID && keyframe.id != keyframeID) {
                keyframe.timeOffset = timeOffset;
                break;
            }
        }
    }
    // Sorting after the move keeps the keyframes in time order, so a keyframe dragged past its
    // neighbour changes places with it in the vector.
    std::stable_sort(keyframes.begin(), keyframes.end(),
                     [](const model::Keyframe& a, const model::Keyframe& b) { return a.timeOffset < b.timeOffset; });
    return true;
}

std::optional<QUuid> partnerKeyframe(const model::Layer& layer, const QUuid& keyframeID)
{
    const auto found = std::find_if(layer.keyframes.begin(), layer.keyframes.end(),
                                    [&](const model::Keyframe& k) { return k.id == keyframeID; });
    if (found == layer.keyframes.end())
        return std::nullopt;
    const std::optional<model::KeyframeProperty> partner = partnerProperty(found->property);
    if (!partner)
        return std::nullopt;
    for (const model::Keyframe& keyframe : layer.keyframes) {
        // The first match in vector order wins, not the nearest one. Because the test is strict,
        // keyframes exactly 0.05 s apart are not partners.
        if (keyframe.property == *partner &&
            std::abs(keyframe.timeOffset - found->timeOffset) < kPartnerKeyframeTolerance)
            return keyframe.id;
    }
    return std::nullopt;
}

CurveLaneHeaderLayout curveLaneHeaderLayout(double laneWidth, double badgeWidth, double badgeHeight, double addWidth,
                                            double resetWidth, double buttonHeight)
{
    constexpr double kPadding = 6.0;
    constexpr double kTop = 4.0;
    constexpr double kSpacing = 5.0;
    // The row is as tall as the taller of badge and buttons, and each item is centred within it.
    const double rowHeight = std::max(badgeHeight, buttonHeight);
    const auto centred = [&](double x, double w, double h) { return QRectF(x, kTop + (rowHeight - h) / 2.0, w, h); };
    CurveLaneHeaderLayout layout;
    layout.badge = centred(kPadding, badgeWidth, badgeHeight);
    // The buttons keep to the right; on a lane too narrow for all three
    // they overlap the badge rather than leave the lane.
    const double resetX = std::max(laneWidth - kPadding - resetWidth, kPadding);
    layout.resetButton = centred(resetX, resetWidth, buttonHeight);
    layout.addButton = centred(std::max(resetX - kSpacing - addWidth, kPadding), addWidth, buttonHeight);
    return layout;
}

QString percentReadout(double value)
{
    if (!std::isfinite(value))
        return u"--"_s;
    // 0.505 becomes 50.5 and reads "50%". -0.015 becomes -1.5 and reads "-1%", because truncation
    // goes toward zero.
    return QString::number(saturatedReadoutInteger(value * 100.0)) + u'%';
}

QString decimalReadout(double value)
{
    if (!std::isfinite(value))
        return u"--"_s;
    constexpr double kLimit = 9223372036854775807.0;
    // Clamping to about 9.22e18 keeps the formatted integer part to at most 19 digits.
    return QString::asprintf("%.2f", std::clamp(value, -kLimit, kLimit));
}

QString percentKeyframeTitle(const QString& prefix, const model::Keyframe& keyframe)
{
    return prefix + percentReadout(keyframe.value) + u" @ "_s + decimalReadout(keyframe.timeOffset) + u's';
}

QString animationKeyframeTitle(const model::Keyframe& keyframe)
{
    // The value is shown in decimals rather than percent, since the animation properties use
    // ranges such as -180...180.
    return model::displayName(keyframe.property) + u": "_s + decimalReadout(keyframe.value) + u" @ "_s +
           decimalReadout(keyframe.timeOffset) + u's';
}

QString easingSubmenuTitle(model::KeyframeEasing easing)
{
    return u"Easing Curve ("_s + model::displayName(easing) + u')';
}

model::KeyframeEasing toggledEasing(model::KeyframeEasing easing)
{
    return easing == model::KeyframeEasing::bezier ? model::KeyframeEasing::easeInOut
                                                   : model::KeyframeEasing::bezier;
}

}  // namespace tv::ui
