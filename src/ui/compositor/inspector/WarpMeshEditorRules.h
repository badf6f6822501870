#pragma once
// Geometry and texts of the clip inspector's small warp-mesh editor: where
// a normalised control point is drawn inside the 12-px inset, which point a
// pointer location stands for, which handle lies on top, the density
// choices. An editor with no drawing area (24 px or less across) draws,
// hits and reports nothing, and no location ever yields a point that is no
// finite number. Pure functions, any thread.

#include "model/ProjectionWarpMesh.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace tv::ui {

inline constexpr double kWarpEditorInset = 12.0;  // px on every side
inline constexpr double kWarpEditorHeight = 120.0;
// Past this many columns the handles shrink so neighbours stay apart.
inline constexpr qint64 kWarpLargeHandleColumns = 8;

struct WarpDensityChoice {
    const char* text;
    qint64 count;
};
inline constexpr std::array<WarpDensityChoice, 5> kWarpDensityChoices{{
    {"3x3", 3}, {"4x4", 4}, {"5x5", 5}, {"8x8", 8}, {"16x16", 16},
}};

// The inset rectangle points are drawn in; none when it has no area.
[[nodiscard]] std::optional<QRectF> warpDrawingArea(QSizeF editorSize);
[[nodiscard]] QPointF warpDrawnPosition(const QRectF& area, QPointF point);
// The normalised point a pointer location stands for, each coordinate
// limited to 1 and then raised to 0; none without a drawing area or for a
// location that is no finite point.
[[nodiscard]] std::optional<QPointF> warpPointForLocation(QSizeF editorSize, QPointF location);

struct WarpHandleStyle {
    double diameter;
    double outlineWidth;
};
[[nodiscard]] WarpHandleStyle warpHandleStyle(qint64 columns);
[[nodiscard]] bool isBoundaryHandle(qint64 column, qint64 row, qint64 columns, qint64 rows);

struct WarpHandle {
    qint64 column = 0;
    qint64 row = 0;
    friend bool operator==(const WarpHandle&, const WarpHandle&) = default;
};
// The handle under `location`, the later (upper) one where they overlap;
// none for a mesh whose counts the editor does not draw.
[[nodiscard]] std::optional<WarpHandle> warpHandleAt(const model::ProjectionWarpMesh& mesh, QSizeF editorSize,
                                                     QPointF location);

// "3x3" for a grid the picker offers, else empty (no segment selected).
[[nodiscard]] QString warpDensityText(qint64 columns, qint64 rows);
// "Unsupported grid (C × R): choose a density".
[[nodiscard]] QString unsupportedWarpGridText(qint64 columns, qint64 rows);
// "C × R", the editor's accessible description.
[[nodiscard]] QString warpGridSizeText(qint64 columns, qint64 rows);

}  // namespace tv::ui
