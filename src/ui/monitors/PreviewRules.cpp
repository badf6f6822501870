/*
 * Pure layout arithmetic for the preview bar and the still views. The bar's x positions scale
 * linearly with time over a duration floored at kMinimumBarDuration, and the drawing helpers turn
 * peaks and gravities into paths and rectangles.
 */
#include "ui/monitors/PreviewRules.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace tv::ui::preview_rules {

BarGeometry barGeometry(std::optional<double> duration, double inPoint, std::optional<double> outPoint, double width)
{
    BarGeometry g;
    // A missing or infinite duration counts as 0 and is then lifted to the minimum, so the
    // divisions below never divide by 0. Example: duration 10, in point 2, no out point and width
    // 200 give inX 40, outX 200, span width 160, and markers at 40 and 198.
    const double known = duration && std::isfinite(*duration) ? *duration : 0.0;
    g.duration = std::max(known, kMinimumBarDuration);
    g.outX = width * outPoint.value_or(g.duration) / g.duration;
    g.inX = width * inPoint / g.duration;
    g.spanX = g.inX;
    g.spanWidth = std::max(g.outX - g.inX, 0.0);
    // Markers are 2 wide, so they are kept between 0 and width - 2 to stay inside the bar.
    const auto marker = [width](double x) { return std::max(std::min(x, width - 2), 0.0); };
    g.inMarkerX = marker(g.inX);
    g.outMarkerX = marker(g.outX);
    return g;
}

double seekTime(double x, double width, double barDuration)
{
    // The negated test also catches a NaN width. Clamping then keeps the time within 0 to D: x 250
    // on a 200-wide bar of 10 s seeks to 10, not 12.5.
    if (!(width > 0))
        return 0;
    double t = barDuration * x / width;
    t = std::min(t, barDuration);
    t = std::max(t, 0.0);
    return t;
}

double playheadX(double previewTime, double duration, double width)
{
    if (!(duration > 0))
        return 0;
    // Centres the 8-wide dot on the time and keeps it inside the bar: time 5 of 10 at width 200
    // gives 96. A NaN result falls back to 0.
    const double x = std::min(width * previewTime / duration - 4, width - 8);
    return std::isnan(x) ? 0 : std::max(x, 0.0);
}

std::vector<float> resamplePeaks(const std::vector<float>& values, int count)
{
    const auto m = static_cast<qsizetype>(values.size());
    // There is nothing to reduce when the count is not positive or already covers every value, so
    // the input comes back unchanged.
    if (count <= 0 || count >= m)
        return values;
    std::vector<float> peaks(static_cast<size_t>(count), 0.0F);
    const double step = static_cast<double>(m) / count;
    for (int i = 0; i < count; ++i) {
        // Bucket edges come from flooring multiples of m/count, and each bucket keeps its maximum.
        // For 10 values into 4 peaks the buckets are 0-1, 2-4, 5-6 and 7-9.
        const auto from = static_cast<qsizetype>(std::floor(step * i));
        const auto to = std::min(m, static_cast<qsizetype>(std::floor(step * (i + 1))));
        float peak = 0;
        for (qsizetype k = from; k < to; ++k)
            peak = std::max(peak, values[static_cast<size_t>(k)]);
        peaks[static_cast<size_t>(i)] = peak;
    }
    return peaks;
}

int peakCount(double width)
{
    // A non-finite width gets the maximum; width 500 gives 300 and width 10 gives 20.
    if (!std::isfinite(width))
        return 300;
    return std::clamp(static_cast<int>(width), 20, 300);
}

QPainterPath waveformPolygon(const std::vector<float>& peaks, double width, double height)
{
    QPainterPath path;
    if (peaks.empty() || !(width > 0) || !(height > 0))
        return path;
    const auto n = static_cast<double>(peaks.size());
    const double dx = width / n;
    path.moveTo(0, height / 2);
    for (size_t i = 0; i < peaks.size(); ++i)
        path.lineTo(dx * static_cast<double>(i), (height - 0.8 * height * peaks[i]) / 2);
    for (size_t i = peaks.size(); i-- > 0;)
        path.lineTo(dx * static_cast<double>(i), (height + 0.8 * height * peaks[i]) / 2);
    path.closeSubpath();
    return path;
}

QRectF gravityRect(QSizeF image, const QRectF& area, const QString& gravity)
{
    // An empty image has no aspect ratio to keep, so it fills the area as stretch does.
    if (gravity == QLatin1String("stretch") || image.isEmpty())
        return area;
    const QSizeF size =
        image.scaled(area.size(), gravity == QLatin1String("fill") ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                  size.height());
}

}  // namespace tv::ui::preview_rules
