#pragma once
// The header bar's "Errors" button: a severity mark, the caption and a
// count badge (the unread count on red, else the history's size); shown
// only while the history holds an error or a warning; opens and closes the
// log drawer. Main thread only.

#include <QAbstractButton>

namespace tv::app {
class SettingsManager;
}
namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::ui {

class ErrorLogToggleButton final : public QAbstractButton {
    Q_OBJECT

public:
    ErrorLogToggleButton(diagnostics::ErrorManager& errors, app::SettingsManager& settings, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    diagnostics::ErrorManager& errors_;
    app::SettingsManager& settings_;
};

}  // namespace tv::ui
