/*
 * Computes the output strip's geometry as plain rectangles and hit-tests a point against them.
 * Chips run left to right, 16 px in from the left and 12 px down, with 10 px between them. Each
 * chip has a 14 px delete square in its top-right corner. The add tile follows only while the
 * output count is below the limit.
 */
#include "ui/patchbay/OutputListLayout.h"

namespace tv::ui {

namespace {

constexpr double kStripHorizontalPadding = 16;
constexpr double kStripVerticalPadding = 12;
constexpr double kStripSpacing = 10;
constexpr QSizeF kChipSize{130, 80};
constexpr QSizeF kTileSize{90, 80};
constexpr double kChipPadding = 10;
constexpr double kDeleteSide = 14;

}  // namespace

OutputListLayout layoutOutputList(qsizetype outputCount, qsizetype maxShells)
{
    OutputListLayout layout;
    double x = kStripHorizontalPadding;
    for (qsizetype i = 0; i < outputCount; ++i) {
        const QRectF chip(QPointF(x, kStripVerticalPadding), kChipSize);
        layout.chips.append(chip);
        // The delete square sits 10 px in from the chip's right edge and 7 px below its top: chip
        // 0 at x 16 gives a square at (122, 19).
        layout.deleteButtons.append(
            QRectF(chip.right() - kChipPadding - kDeleteSide, chip.top() + kChipPadding - 3, kDeleteSide, kDeleteSide));
        x = chip.right() + kStripSpacing;
    }
    if (outputCount < maxShells) {
        layout.addTile = QRectF(QPointF(x, kStripVerticalPadding), kTileSize);
        x = layout.addTile->right() + kStripSpacing;
    }
    // The trailing spacing is swapped for the right padding. For two outputs plus the tile, x ends
    // at 396, giving a size of 402 × 104.
    layout.contentSize = QSizeF(x - kStripSpacing + kStripHorizontalPadding,
                                kChipSize.height() + 2 * kStripVerticalPadding);
    return layout;
}

OutputListHit hitOutputList(const OutputListLayout& layout, QPointF point)
{
    for (qsizetype i = 0; i < layout.chips.size(); ++i) {
        // Checked before the chip and grown by 3 px on each side to a 20 px target, so a click on
        // the delete circle deletes rather than selects.
        if (layout.deleteButtons[i].adjusted(-3, -3, 3, 3).contains(point))
            return {OutputListHit::Kind::deleteButton, i};
        if (layout.chips[i].contains(point))
            return {OutputListHit::Kind::chip, i};
    }
    if (layout.addTile && layout.addTile->contains(point))
        return {OutputListHit::Kind::addTile, -1};
    return {};
}

}  // namespace tv::ui
