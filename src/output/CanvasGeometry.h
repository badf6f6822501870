#pragma once
// The arithmetic of the output canvas: the tile size of a grid cell, the
// pixel size of each output and of the whole canvas, the grid limits,
// default output names, and how removing an output moves the selection and
// the destination bindings. Pure functions on values; any thread.
//
// Every size read from a text or a custom setting is held to
// kMaximumCanvasSide per side, so the sums and products below stay far
// inside 64 bits.

#include "media/PixelBuffer.h"
#include "model/CanvasDistributionMode.h"
#include "model/CanvasResolutionPreset.h"
#include "model/ResolutionSize.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::output {

inline constexpr qint64 kMaximumCanvasSide = media::PixelBuffer::kMaximumSide;  // pixels
inline constexpr qint64 kMinimumCustomCanvasWidth = 320;                        // pixels
inline constexpr qint64 kMinimumCustomCanvasHeight = 240;                       // pixels
inline constexpr model::ResolutionSize kDefaultCanvasSize{1920, 1080};          // pixels
inline constexpr qint64 kMinimumGridSide = 1;                                   // cells
inline constexpr qint64 kMaximumGridSide = 16;                                  // cells

// The resolution text of a display whose size comes from its custom fields.
inline constexpr char16_t kCustomResolutionText[] = u"Custom";

[[nodiscard]] qint64 clampGridSide(qint64 cells);

// The size of one grid cell: the preset's own size; for `custom` the custom
// width and height, raised to 320 x 240 and otherwise rounded down to even.
[[nodiscard]] model::ResolutionSize tileSize(model::CanvasResolutionPreset preset, qint64 customWidth,
                                             qint64 customHeight);

// An output's size when the canvas size is derived from its outputs: its
// resolution text; for the text "Custom" its custom size (1920 x 1080 when
// unset) raised to 320 x 240; otherwise 1920 x 1080.
[[nodiscard]] model::ResolutionSize outputPixelSize(const model::CanvasDisplayConfig& display);

// The size of the whole canvas implied by the outputs (the tile size when
// there are none), by distribution mode and grid.
[[nodiscard]] model::ResolutionSize effectiveCanvasSize(const QList<model::CanvasDisplayConfig>& displays,
                                                        model::CanvasDistributionMode mode, qint64 gridColumns,
                                                        qint64 gridRows, model::ResolutionSize tile);

// "1920 x 1080".
[[nodiscard]] QString resolutionText(qint64 width, qint64 height);

// Renames default labels ("OUT " and the position counted from 1) and
// default names ("Output " and the position) after the outputs moved;
// labels and names the operator gave stay. Returns whether anything changed.
bool assignDefaultOutputNames(QList<model::CanvasDisplayConfig>& displays);

// Which output a removal takes out and where the selection goes. A negative
// selection counts as 0 (projects store it unchecked).
struct DisplayRemoval {
    qsizetype removedIndex = 0;
    qsizetype selectionAfter = 0;

    friend bool operator==(const DisplayRemoval&, const DisplayRemoval&) = default;
};
[[nodiscard]] std::optional<DisplayRemoval> planDisplayRemoval(qint64 selectedIndex, qsizetype displayCount);

// A destination bound by position after output `removedIndex` went: a
// binding to that output becomes unbound, bindings above it move down by
// one, so each destination keeps showing the same output.
[[nodiscard]] std::optional<qint64> bindingAfterRemoval(std::optional<qint64> binding, qsizetype removedIndex);

}  // namespace tv::output
