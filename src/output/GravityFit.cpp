#include "output/GravityFit.h"

#include <cmath>

namespace tv::output {

namespace {

double effectiveScale(double scale)
{
    if (!std::isfinite(scale) || std::abs(scale) <= kSmallestCustomGravityScale)
        return 1.0;
    return scale;
}

bool isPositiveAspect(double aspect)
{
    return std::isfinite(aspect) && aspect > 0.0;
}

QRectF centred(QSizeF covered, QSizeF target)
{
    return QRectF((target.width() - covered.width()) / 2.0, (target.height() - covered.height()) / 2.0,
                  covered.width(), covered.height());
}

}  // namespace

QRectF fitSourceIntoTarget(std::optional<model::VideoWallGravity> gravity, QSizeF source, QSizeF target, double scaleX,
                           double scaleY)
{
    const QRectF whole(QPointF(0.0, 0.0), target);
    const double sourceAspect = source.width() / source.height();
    const double targetAspect = target.width() / target.height();
    // A zero side makes an aspect infinite or NaN; neither counts as
    // positive, so degenerate frames stretch instead of collapsing.
    if (!isPositiveAspect(sourceAspect) || !isPositiveAspect(targetAspect) || !gravity)
        return whole;
    const double r = sourceAspect / targetAspect;
    const double w = target.width();
    const double h = target.height();
    switch (*gravity) {
    case model::VideoWallGravity::fit:
        return r <= 1.0 ? centred(QSizeF(r * w, h), target) : centred(QSizeF(w, h / r), target);
    case model::VideoWallGravity::fill:
        return r > 1.0 ? centred(QSizeF(r * w, h), target) : centred(QSizeF(w, h / r), target);
    case model::VideoWallGravity::custom:
        return centred(QSizeF(effectiveScale(scaleX) * w, effectiveScale(scaleY) * h), target);
    case model::VideoWallGravity::stretch:
        break;
    }
    return whole;
}

model::VideoWallGravity screenFitGravity(const std::optional<QString>& screenFitMode)
{
    if (!screenFitMode)
        return model::VideoWallGravity::stretch;
    return model::fromString(*screenFitMode, static_cast<model::VideoWallGravity*>(nullptr))
        .value_or(model::VideoWallGravity::stretch);
}

}  // namespace tv::output
