#pragma once
// Draws the preview's checkerboard through the keystone's projective map
// straight into the preview's layer, as a painter draws an image through
// such a map with nearest sampling (each target pixel takes the board's
// pixel under its centre), row by row in runs of one colour. The painter
// samples every pixel through a divide and hands its spans to worker
// threads that the main thread waits for; a checkerboard changes colour
// only at its cell edges, so a row is a handful of runs found by solving
// for where it crosses them. Pure function, any thread.

#include <QImage>
#include <QTransform>

namespace tv::ui {

// Fills the whole of `target` (Format_RGB32 or Format_ARGB32_Premultiplied,
// in device pixels): the board where `boardToTarget` (board pixels to
// target device pixels) lays it, opaque black elsewhere. `board` is a
// renderCheckerboard() picture: its cell edges are read from its first row
// and column. Draws nothing and returns false when the map cannot be
// drawn this way (not invertible, or the board reaches behind the map's
// horizon); the caller then draws it with a painter.
[[nodiscard]] bool drawWarpedCheckerboard(QImage& target, const QImage& board, const QTransform& boardToTarget);

}  // namespace tv::ui
