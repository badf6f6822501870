#pragma once
// IndependentMatrixLayoutStrategy: every output shows the whole canvas.
// Stateless; any thread.

#include "output/CanvasLayoutStrategy.h"

namespace tv::output {

class IndependentMatrixLayoutStrategy final : public CanvasLayoutStrategy {
public:
    // (0, 0, 1, 1) whatever the cell.
    [[nodiscard]] CanvasSlice sliceRect(qint64 column, qint64 row, qint64 columns, qint64 rows) const override;
    // Gives every listed display the whole canvas; implies no size.
    [[nodiscard]] std::optional<CanvasLayoutSize> applyLayout(const QList<qsizetype>& indices,
                                                              QList<model::CanvasDisplayConfig>& displays,
                                                              bool edgeBlendingEnabled) const override;
};

}  // namespace tv::output
