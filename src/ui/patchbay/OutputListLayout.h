#pragma once
// Where the output strip puts its parts: one 130 x 80 chip per output with
// its delete circle, then, below the limit, the dashed 90 x 80 "Add
// Output" tile; and what a point hits. Pure, any thread.

#include <QList>
#include <QRectF>

#include <optional>

namespace tv::ui {

struct OutputListLayout {
    QList<QRectF> chips;
    QList<QRectF> deleteButtons;  // one per chip
    std::optional<QRectF> addTile;
    QSizeF contentSize;
};

struct OutputListHit {
    enum class Kind { none, chip, deleteButton, addTile };
    Kind kind = Kind::none;
    qsizetype index = -1;  // the chip's output
};

// The strip offers to add while fewer than this many outputs exist.
inline constexpr qsizetype kMaxOutputShells = 4;

[[nodiscard]] OutputListLayout layoutOutputList(qsizetype outputCount, qsizetype maxShells = kMaxOutputShells);
// The delete circle wins over its chip.
[[nodiscard]] OutputListHit hitOutputList(const OutputListLayout& layout, QPointF point);

}  // namespace tv::ui
