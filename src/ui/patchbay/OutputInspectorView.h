#pragma once
// OutputInspectorView: the form that edits the selected output: its name
// (written per keystroke), destination, format or custom size, signal and
// orientation, and the program-wide timecode overlay. Every control reads
// the model again at each refresh and writes through the patcher at once.
// A custom width or height outside 1...32768 (or not a whole number) is
// refused: it stores nothing, and the field gets a red outline and a
// tooltip saying why. Main thread only.

#include "ui/patchbay/PatchBayLook.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tv::app {
class UIStateController;
}
namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::ui {

class OutputPatchBayViewModel;
class OutputPatcher;
class SwitchButton;

class OutputInspectorView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kRefusedSideTip =
        QStringLiteral("Enter a whole number of pixels from 1 to 32768.");

    OutputInspectorView(OutputPatchBayViewModel& viewModel, OutputPatcher& patcher,
                        app::UIStateController* interfaceState, QWidget* parent = nullptr);

    // Reads every control's value from the model again.
    void refresh();

    [[nodiscard]] QLineEdit* nameField() const { return name_; }
    [[nodiscard]] QComboBox* outputMenu() const { return output_; }
    // Under the Output menu while the selected output goes nowhere (the SDI
    // card while none is present); hidden otherwise.
    [[nodiscard]] QLabel* destinationWarning() const { return destinationWarning_; }
    [[nodiscard]] QComboBox* formatMenu() const { return format_; }
    [[nodiscard]] QLineEdit* widthField() const { return width_; }
    [[nodiscard]] QLineEdit* heightField() const { return height_; }
    [[nodiscard]] QWidget* customRow() const { return customRow_; }
    // Under the format while the bound display keeps its own mode (no
    // such mode, or a session that cannot switch); hidden otherwise.
    [[nodiscard]] QLabel* displayModeNote() const { return displayModeNote_; }
    [[nodiscard]] QComboBox* signalMenu() const { return signal_; }
    [[nodiscard]] QComboBox* orientationMenu() const { return orientation_; }
    [[nodiscard]] SwitchButton* timecodeSwitch() const { return timecode_; }

private:
    class DestinationMenu;

    void fillOutputMenu();
    void applyColors(const PatchBayColors& colors);
    void refreshValues(const model::CanvasDisplayConfig* output);
    QWidget* divider();
    void commitSide(QLineEdit* field, bool width);
    void markRefused(QLineEdit* field, bool refused);

    OutputPatchBayViewModel& viewModel_;
    OutputPatcher& patcher_;
    app::UIStateController* interfaceState_;
    QWidget* swatch_;
    QLabel* role_;
    QLineEdit* name_;
    QComboBox* output_;
    QLabel* destinationWarning_;
    QComboBox* format_;
    QWidget* customRow_;
    QLineEdit* width_;
    QLineEdit* height_;
    QLabel* displayModeNote_;
    QComboBox* signal_;
    QComboBox* orientation_;
    SwitchButton* timecode_;
    QList<QLabel*> rowLabels_;
    QList<QWidget*> dividers_;
    std::optional<PatchBayColors> appliedColors_;
};

}  // namespace tv::ui
