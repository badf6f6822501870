#pragma once
// The undo history's rows in time order: the opened project, the steps
// done (the last is the current position), then the undone steps, nearest
// first; and what a click on each does. Pure; any thread.

#include <QString>
#include <QStringList>

#include <vector>

namespace tv::ui::undo_history {

struct HistoryRowModel {
    QString identifier;  // "-1", the undo index, or "redo-" and the redo index
    QString title;
    bool isActive = false;
    bool isFuture = false;
    enum class Jump { none, undoTo, redoTo } jump = Jump::none;
    qsizetype index = 0;  // the argument of the jump
};

inline constexpr const char* kOpenedProject = "Opened Project";

[[nodiscard]] std::vector<HistoryRowModel> historyRows(const QStringList& undoStack, const QStringList& redoStack);
// The row the list keeps in view: the current position.
[[nodiscard]] qsizetype currentRow(const QStringList& undoStack);

}  // namespace tv::ui::undo_history
