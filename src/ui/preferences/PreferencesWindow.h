#pragma once
// The preferences window: one per main window, not modal, brought forward
// by Ctrl+, (Edit > Preferences...) and the header's settings button. It
// holds the preference panes as tabs; each pane is added by the view that
// owns its settings. Without panes it shows the theme's background.
// Main thread only.

#include "ui/PanelServices.h"

#include <QWidget>

class QTabWidget;

namespace tv::ui {

class PreferencesWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Preferences";

    explicit PreferencesWindow(const PanelServices& services, QWidget* parent = nullptr);

    // Adds `pane` (owned from now on) as the tab `title`.
    void addPane(const QString& title, QWidget* pane);
    [[nodiscard]] int paneCount() const;
    // Shows the window, or brings it forward when it is up.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelServices services_;
    QTabWidget* panes_ = nullptr;
};

}  // namespace tv::ui
