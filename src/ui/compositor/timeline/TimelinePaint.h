#pragma once
// What the timeline's painted parts share: tall translucent fills that keep
// off Qt's fill threads, and symbols rendered once per colour and size.

#include "ui/common/SymbolIcon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace tv::ui::timeline {

// Qt's raster engine hands a translucent fill of many rows to its thread
// pool and waits for the pool; on a loaded machine that wait outlasts the
// fill by far. Bands of fewer rows are filled here, pixel for pixel the
// same: they meet on whole rows.
inline void fillInBands(QPainter& p, const QRectF& r, const QColor& color)
{
    constexpr double kBandRows = 64;
    if (color.alpha() == 255 || !(r.height() > kBandRows)) {
        p.fillRect(r, color);
        return;
    }
    for (double top = r.top(); top < r.bottom();) {
        const double next = std::min(std::floor(top) + kBandRows, r.bottom());
        p.fillRect(QRectF(r.left(), top, r.width(), next - top), color);
        top = next;
    }
}

// Symbols are drawn from SVG: each colour and size is rendered once.
inline const QPixmap& symbolPixmap(Symbol symbol, const QColor& color, int size, qreal ratio)
{
    static std::map<std::tuple<int, QRgb, int, qreal>, QPixmap> cache;
    const auto key = std::make_tuple(int(symbol), color.rgba(), size, ratio);
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, SymbolIcon(symbol).pixmap(color, size, ratio)).first;
    return found->second;
}

}  // namespace tv::ui::timeline
