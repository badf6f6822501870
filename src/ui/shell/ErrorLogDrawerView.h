#pragma once
// The "Error & Diagnostic Log" strip across the bottom of the work area
// (lower where the window is short; its list scrolls):
// severity chips with their counts, a search field, "Export...", "Clear"
// and close above the filtered history, newest first: one row per entry
// with its time, severity, category, title, whole message and quick fix.
// Shown while the error manager's drawer is open. The list makes rows only
// for the entries in view, whatever the history's length; its model (a
// child of the view) holds the filtered places, which a new entry joins
// without a pass over the history. Main thread only.

#include "diagnostics/ErrorSeverity.h"
#include "ui/shell/ShellRules.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tv::app {
class SettingsManager;
}
namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::ui {

class ErrorLogEntriesModel;
class ErrorLogListView;
class ErrorLogRowView;

class ErrorLogDrawerView final : public QWidget {
    Q_OBJECT

public:
    // Its strip's height, and the least it is given in a short window.
    static constexpr int kHeight = shell_rules::kLogDrawerHeight;
    static constexpr int kMinimumHeight = shell_rules::kMinimumLogDrawerHeight;

    ErrorLogDrawerView(diagnostics::ErrorManager& errors, app::SettingsManager& settings, QWidget* parent = nullptr);
    ~ErrorLogDrawerView() override;

    void setSeverityFilter(std::optional<diagnostics::ErrorSeverity> severity);
    void setSearchQuery(const QString& query);
    [[nodiscard]] qsizetype visibleEntryCount() const;
    // The rows in view, top to bottom.
    [[nodiscard]] QList<ErrorLogRowView*> shownRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshChips();
    void refreshStyles();
    void themeChanged();
    void exportLog();

    diagnostics::ErrorManager& errors_;
    app::SettingsManager& settings_;
    std::optional<diagnostics::ErrorSeverity> severity_;
    QString query_;
    ErrorLogEntriesModel* model_ = nullptr;
    QList<QToolButton*> chips_;
    QLineEdit* search_ = nullptr;
    ErrorLogListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
    bool stylesStale_ = true;
};

}  // namespace tv::ui
