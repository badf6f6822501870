/*
 * Turns the hub's two name stacks into list rows: one row for the opened project, one per undo
 * entry in stack order, then the redo entries from the highest index down. The last undo entry is
 * the active row, or the opened-project row when the undo stack is empty.
 */
#include "ui/monitors/UndoHistoryRules.h"

namespace tv::ui::undo_history {

std::vector<HistoryRowModel> historyRows(const QStringList& undoStack, const QStringList& redoStack)
{
    const qsizetype n = undoStack.size();
    const qsizetype m = redoStack.size();
    std::vector<HistoryRowModel> rows;
    rows.reserve(static_cast<std::size_t>(1 + n + m));
    HistoryRowModel opened;
    opened.identifier = QStringLiteral("-1");
    opened.title = QString::fromLatin1(kOpenedProject);
    opened.isActive = n == 0;
    if (n > 0) {
        opened.jump = HistoryRowModel::Jump::undoTo;
        opened.index = -1;
    }
    rows.push_back(opened);
    // With undo ["A","B"] and redo ["C"] the rows are Opened (undoTo -1), A (undoTo 0), B (active,
    // no jump) and C (redoTo 0).
    for (qsizetype i = 0; i < n; ++i) {
        HistoryRowModel row;
        row.identifier = QString::number(i);
        row.title = undoStack[i];
        row.isActive = i == n - 1;
        if (i < n - 1) {
            row.jump = HistoryRowModel::Jump::undoTo;
            row.index = i;
        }
        rows.push_back(row);
    }
    for (qsizetype j = m - 1; j >= 0; --j) {
        HistoryRowModel row;
        row.identifier = QStringLiteral("redo-") + QString::number(j);
        row.title = redoStack[j];
        row.isFuture = true;
        row.jump = HistoryRowModel::Jump::redoTo;
        row.index = j;
        rows.push_back(row);
    }
    return rows;
}

// The opened-project row is row 0, so n undo entries put the active row at index n.
qsizetype currentRow(const QStringList& undoStack) { return undoStack.size(); }

}  // namespace tv::ui::undo_history
