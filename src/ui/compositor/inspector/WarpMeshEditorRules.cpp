// The warp-mesh editor's geometry and texts.

#include "ui/compositor/inspector/WarpMeshEditorRules.h"

#include <algorithm>
#include <cmath>

namespace tv::ui {

std::optional<QRectF> warpDrawingArea(QSizeF editorSize)
{
    const double width = editorSize.width() - 2 * kWarpEditorInset;
    const double height = editorSize.height() - 2 * kWarpEditorInset;
    // NaN sides fail both tests as well.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    return QRectF(kWarpEditorInset, kWarpEditorInset, width, height);
}

QPointF warpDrawnPosition(const QRectF& area, QPointF point)
{
    return {area.left() + point.x() * area.width(), area.top() + point.y() * area.height()};
}

std::optional<QPointF> warpPointForLocation(QSizeF editorSize, QPointF location)
{
    const auto area = warpDrawingArea(editorSize);
    if (!area || !std::isfinite(location.x()) || !std::isfinite(location.y()))
        return std::nullopt;
    const double x = std::max(std::min((location.x() - area->left()) / area->width(), 1.0), 0.0);
    const double y = std::max(std::min((location.y() - area->top()) / area->height(), 1.0), 0.0);
    return QPointF(x, y);
}

WarpHandleStyle warpHandleStyle(qint64 columns)
{
    if (columns <= kWarpLargeHandleColumns)
        return {8.0, 1.0};
    return {5.0, 0.5};
}

bool isBoundaryHandle(qint64 column, qint64 row, qint64 columns, qint64 rows)
{
    return column == 0 || row == 0 || column == columns - 1 || row == rows - 1;
}

std::optional<WarpHandle> warpHandleAt(const model::ProjectionWarpMesh& mesh, QSizeF editorSize, QPointF location)
{
    const auto area = warpDrawingArea(editorSize);
    if (!area || !mesh.hasUsableCounts())
        return std::nullopt;
    const double radius = warpHandleStyle(mesh.columns).diameter / 2.0;
    for (qint64 row = mesh.rows - 1; row >= 0; --row) {
        for (qint64 column = mesh.columns - 1; column >= 0; --column) {
            const QPointF centre = warpDrawnPosition(*area, mesh.controlPoint(column, row));
            const QPointF offset = location - centre;
            if (offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius)
                return WarpHandle{column, row};
        }
    }
    return std::nullopt;
}

QString warpDensityText(qint64 columns, qint64 rows)
{
    for (const auto& choice : kWarpDensityChoices) {
        if (choice.count == columns && choice.count == rows)
            return QString::fromLatin1(choice.text);
    }
    return {};
}

QString warpGridSizeText(qint64 columns, qint64 rows) { return QStringLiteral("%1 × %2").arg(columns).arg(rows); }

QString unsupportedWarpGridText(qint64 columns, qint64 rows)
{
    return QStringLiteral("Unsupported grid (%1): choose a density").arg(warpGridSizeText(columns, rows));
}

}  // namespace tv::ui
