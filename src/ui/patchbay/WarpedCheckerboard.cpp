#include "ui/patchbay/WarpedCheckerboard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tv::ui {

namespace {

constexpr QRgb kOutside = 0xff000000;  // opaque black

// Where the board's colour changes along its first row (or column): the
// edges of the cells, its two ends included.
std::vector<double> cellEdges(const QImage& board, bool alongRow)
{
    const int length = alongRow ? board.width() : board.height();
    std::vector<double> edges{0.0};
    QRgb previous = board.pixel(0, 0);
    for (int i = 1; i < length; ++i) {
        const QRgb here = alongRow ? board.pixel(i, 0) : board.pixel(0, i);
        if (here != previous)
            edges.push_back(i);
        previous = here;
    }
    edges.push_back(length);
    return edges;
}

}  // namespace

bool drawWarpedCheckerboard(QImage& target, const QImage& board, const QTransform& boardToTarget)
{
    if (board.isNull() || target.isNull() ||
        (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    const double boardWidth = board.width();
    const double boardHeight = board.height();
    // The board must lie wholly in front of the horizon: its projective
    // weight is affine over it, so its four corners tell.
    const std::array<QPointF, 4> corners{QPointF(0, 0), QPointF(boardWidth, 0), QPointF(0, boardHeight),
                                         QPointF(boardWidth, boardHeight)};
    for (const QPointF& c : corners) {
        if (boardToTarget.m13() * c.x() + boardToTarget.m23() * c.y() + boardToTarget.m33() <= 1e-9)
            return false;
    }
    bool invertible = false;
    const QTransform back = boardToTarget.inverted(&invertible);
    if (!invertible)
        return false;

    const QImage pixels = board.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::vector<double> columns = cellEdges(pixels, true);
    const std::vector<double> rows = cellEdges(pixels, false);
    const int width = target.width();
    std::vector<double> breaks;
    breaks.reserve(columns.size() + rows.size() + 3);

    for (int y = 0; y < target.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        // Along the row through pixel centres (x + 0.5, y + 0.5), the board
        // point is (a·x + b, c·x + d) / (e·x + f).
        const double cy = y + 0.5;
        const double a = back.m11();
        const double b = back.m21() * cy + back.dx();
        const double c = back.m12();
        const double d = back.m22() * cy + back.dy();
        const double e = back.m13();
        const double f = back.m23() * cy + back.m33();
        breaks.clear();
        breaks.push_back(0);
        breaks.push_back(width);
        // Where the row meets the horizon, and each cell edge: u = edge
        // where (a - edge·e)·x + (b - edge·f) = 0.
        const auto crossing = [&](double slope, double offset) {
            if (slope == 0)
                return;
            const double x = -offset / slope;
            if (x > 0 && x < width)
                breaks.push_back(x);
        };
        crossing(e, f);
        for (double edge : columns)
            crossing(a - edge * e, b - edge * f);
        for (double edge : rows)
            crossing(c - edge * e, d - edge * f);
        std::sort(breaks.begin(), breaks.end());

        for (size_t i = 0; i + 1 < breaks.size(); ++i) {
            // The pixels whose centres lie in [from, to).
            const int first = static_cast<int>(std::ceil(breaks[i] - 0.5));
            const int last = std::min(static_cast<int>(std::ceil(breaks[i + 1] - 0.5)), width);
            if (last <= first)
                continue;
            // One colour over the run: taken at its middle, away from the
            // edges where rounding could tip it.
            const double x = (breaks[i] + breaks[i + 1]) / 2;
            const double w = e * x + f;
            QRgb colour = kOutside;
            if (w > 0) {
                const double u = (a * x + b) / w;
                const double v = (c * x + d) / w;
                if (u >= 0 && u < boardWidth && v >= 0 && v < boardHeight)
                    colour = pixels.pixel(std::min(static_cast<int>(u), pixels.width() - 1),
                                          std::min(static_cast<int>(v), pixels.height() - 1));
            }
            std::fill(line + std::max(first, 0), line + last, colour);
        }
    }
    return true;
}

}  // namespace tv::ui
