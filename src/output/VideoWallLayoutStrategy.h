#pragma once
// VideoWallLayoutStrategy: the canvas is cut into grid tiles, or, with edge
// blending on, into one horizontal strip where each output is as wide as
// its own pixel width and neighbours overlap by their right blend widths.
// Stateless; any thread.

#include "output/CanvasLayoutStrategy.h"

namespace tv::output {

class VideoWallLayoutStrategy final : public CanvasLayoutStrategy {
public:
    // Width a strip output takes when its resolution text does not read.
    static constexpr double kFallbackStripWidth = 1920.0;  // pixels

    // (column / columns, row / rows, 1 / columns, 1 / rows).
    [[nodiscard]] CanvasSlice sliceRect(qint64 column, qint64 row, qint64 columns, qint64 rows) const override;
    // Without blending: equal columns over the listed displays, no size.
    // With blending: the strip; its width and the tallest height read from
    // any display's resolution text.
    [[nodiscard]] std::optional<CanvasLayoutSize> applyLayout(const QList<qsizetype>& indices,
                                                              QList<model::CanvasDisplayConfig>& displays,
                                                              bool edgeBlendingEnabled) const override;
};

}  // namespace tv::output
