#pragma once
// The geometry of the keystone preview: the projective transform that maps
// the preview tile onto an output's four stored corners, the normalised
// point a handle drag commits, the checkerboard's cells, the edge-blend
// bands and the output's pixel size. Pure functions, any thread.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <array>
#include <optional>

namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::ui {

// Corners in WarpCorner order: top-left, top-right, bottom-left, bottom-right.
using KeystoneQuadPoints = std::array<QPointF, 4>;

// The tile's (0,0), (W,0), (0,H), (W,H) land on the corners scaled by the
// tile; the identity for a tile with no area or a degenerate quad.
[[nodiscard]] QTransform keystoneTransform(const KeystoneQuadPoints& corners, QSizeF tile);

struct KeystoneDrag {
    QSizeF tile;           // the preview tile the corners are scaled to
    bool snapToGrid = false;
    double lowest = -0.5;  // each committed coordinate is clamped into this
    double highest = 1.5;
};
// Where a corner stored at `stored` goes after a drag by `translation`
// (tile pixels): scaled, snapped to 1/20 (halves away from zero), clamped.
// None when the tile has no area: such a drag commits nothing.
[[nodiscard]] std::optional<QPointF> keystoneDragCommit(QPointF stored, QPointF translation, const KeystoneDrag& drag);

struct CheckerboardCells {
    double side = 1;  // pixels
    int rows = 1;
    int columns = 1;
};
[[nodiscard]] CheckerboardCells checkerboardCells(QSizeF size, int cellsAcross);

// The output's size in pixels: the custom size, else the resolution text,
// else 1920 x 1080; each side at least 1.
[[nodiscard]] QSize outputPixelSize(const model::CanvasDisplayConfig* output);

// Width over height of the preview: the selected output's pixel size, or
// with none selected the canvas size (each side raised to 1).
[[nodiscard]] double previewAspectRatio(const model::CanvasDisplayConfig* selected, qint64 canvasWidth,
                                        qint64 canvasHeight);

// The overlap bands in tile coordinates, left, right, top, bottom; only
// bands of a finite fraction above 0.
[[nodiscard]] QList<QRectF> blendBands(const model::CanvasDisplayConfig& output, QSizeF tile);

}  // namespace tv::ui
