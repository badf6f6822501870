#include "output/IndependentMatrixLayoutStrategy.h"

#include "model/CanvasDisplayConfig.h"

namespace tv::output {

CanvasSlice IndependentMatrixLayoutStrategy::sliceRect(qint64, qint64, qint64, qint64) const
{
    return CanvasSlice{};
}

std::optional<CanvasLayoutSize> IndependentMatrixLayoutStrategy::applyLayout(
    const QList<qsizetype>& indices, QList<model::CanvasDisplayConfig>& displays, bool) const
{
    for (qsizetype index : indices) {
        model::CanvasDisplayConfig& display = displays[index];
        display.sliceOriginX = 0.0;
        display.sliceOriginY = 0.0;
        display.sliceWidth = 1.0;
        display.sliceHeight = 1.0;
    }
    return std::nullopt;
}

}  // namespace tv::output
