#pragma once
// CanvasLayoutStrategy: how the master canvas is shared out among the
// outputs. A strategy places one output's slice of the canvas for a grid
// cell, and re-lays out a list of outputs at once, telling the canvas size
// in pixels that layout implies when it implies one. Strategies are
// stateless values; any thread.

#include "model/CanvasDistributionMode.h"

#include <QList>
#include <QtGlobal>

#include <optional>

namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::output {

// A slice of the canvas in fractions of its width and height; column 0 and
// row 0 lie at origin 0.
struct CanvasSlice {
    double x = 0.0;
    double y = 0.0;
    double width = 1.0;
    double height = 1.0;

    friend bool operator==(const CanvasSlice&, const CanvasSlice&) = default;
};

// The canvas size in pixels that a layout implies; the height only when
// some output's resolution text tells one.
struct CanvasLayoutSize {
    qint64 width = 0;
    std::optional<qint64> height;

    friend bool operator==(const CanvasLayoutSize&, const CanvasLayoutSize&) = default;
};

class CanvasLayoutStrategy {
public:
    virtual ~CanvasLayoutStrategy() = default;

    // The slice of the cell (`column`, `row`) of a `columns` x `rows` grid.
    [[nodiscard]] virtual CanvasSlice sliceRect(qint64 column, qint64 row, qint64 columns, qint64 rows) const = 0;
    // Writes all four slice fields of every display named by `indices`
    // (each must be a position in `displays`).
    [[nodiscard]] virtual std::optional<CanvasLayoutSize> applyLayout(const QList<qsizetype>& indices,
                                                                      QList<model::CanvasDisplayConfig>& displays,
                                                                      bool edgeBlendingEnabled) const = 0;
};

// The video-wall strategy for `videoWall`, the independent matrix for every
// other mode. The returned strategy lives as long as the program.
[[nodiscard]] const CanvasLayoutStrategy& layoutStrategyFor(model::CanvasDistributionMode mode);

}  // namespace tv::output
