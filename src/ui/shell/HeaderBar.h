#pragma once
// The strip across the top of the main window: the open project's name
// and the compositor badge on the left; the theme menu, the brightness
// slider, the error-log button, the MIDI Map switch, the undo history and
// the settings button on the right. Main thread only.

#include "ui/PanelServices.h"

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace tv::ui {

class ErrorLogToggleButton;

class HeaderBar final : public QWidget {
    Q_OBJECT

public:
    HeaderBar(const PanelServices& services, QWidget* parent = nullptr);

    // Places a status badge (owned from now on) between the project group
    // and the controls; it shows and hides itself.
    void setStatusBadge(QWidget* badge);
    // What the undo history's popup is anchored to.
    [[nodiscard]] QWidget* undoHistoryButton() const;

    // Inverts the visual MIDI mapping mode; leaving it drops a half-made mapping.
    static void toggleVisualMappingMode(app::UIStateController& state);

Q_SIGNALS:
    void undoHistoryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    PanelServices services_;
    QLabel* title_ = nullptr;
    QLabel* compositorBadge_ = nullptr;
    QToolButton* themeMenu_ = nullptr;
    QWidget* brightness_ = nullptr;
    QSlider* brightnessSlider_ = nullptr;
    QToolButton* midiMap_ = nullptr;
    QToolButton* undoHistory_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QLabel* brightnessMark_ = nullptr;
    QWidget* statusBadge_ = nullptr;
};

}  // namespace tv::ui
