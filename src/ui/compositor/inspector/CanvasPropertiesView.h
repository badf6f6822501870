#pragma once
// CanvasPropertiesView: the compositor inspector's Canvas tab: the canvas
// size and aspect, its resolution preset, a typed or chipped custom size
// (with or without the aspect link), the video-wall grid and the bulk fit
// and fill of every clip. Its widgets are made once and set in place, once
// per event-loop turn after the editing model or the routing changed.
// Main thread only.

#include "model/AppTheme.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/compositor/inspector/CanvasPropertiesViewModel.h"

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace tv::ui {

class CompositorViewState;
class ScrubbableNumberField;

class CanvasPropertiesView final : public QWidget {
    Q_OBJECT

public:
    // The theme's colours; none: dark mode.
    using ThemeSource = std::function<model::AppTheme()>;

    // The canvas properties of the editor that `view` belongs to; none: no editor.
    CanvasPropertiesView(CompositorViewState* view, output::OutputRoutingManager* routing, ThemeSource theme,
                         QWidget* parent = nullptr);
    ~CanvasPropertiesView() override;

    [[nodiscard]] CanvasPropertiesViewModel& viewModel() { return viewModel_; }
    // Sets every widget from the current state now (the views do it on the
    // next turn after a change).
    void refresh();

    // ---- the controls, for the window's tests ----
    [[nodiscard]] QLabel* sizeLabel() const { return sizeLine_; }
    [[nodiscard]] QLabel* summaryLabel() const { return summaryLine_; }
    [[nodiscard]] QComboBox* presetPicker() const { return presetPicker_; }
    [[nodiscard]] const std::vector<QToolButton*>& quickPresetButtons() const { return quickPresets_; }
    [[nodiscard]] ScrubbableNumberField* widthField() const { return widthField_; }
    [[nodiscard]] ScrubbableNumberField* heightField() const { return heightField_; }
    // Why typed text was not taken; hidden otherwise.
    [[nodiscard]] QLabel* sizeNotice() const { return sizeNotice_; }
    [[nodiscard]] QToolButton* linkButton() const { return link_; }
    [[nodiscard]] const std::vector<QToolButton*>& ratioChips() const { return chips_; }
    [[nodiscard]] QSpinBox* columnsStepper() const { return columns_; }
    [[nodiscard]] QSpinBox* rowsStepper() const { return rows_; }
    [[nodiscard]] QLabel* displayCountLabel() const { return displayCount_; }
    [[nodiscard]] QLabel* distributionLabel() const { return distribution_; }
    [[nodiscard]] QToolButton* fitAllButton() const { return fitAll_; }
    [[nodiscard]] QToolButton* fillAllButton() const { return fillAll_; }

private:
    void build();
    void scheduleRefresh();
    void applyColors();

    const CompositorViewState* view_;
    CanvasPropertiesViewModel viewModel_;
    ThemeSource theme_;
    CoalescedRefresh refreshSoon_{this, [this] { refresh(); }};

    QWidget* content_ = nullptr;
    QLabel* sizeLine_ = nullptr;
    QLabel* summaryLine_ = nullptr;
    QComboBox* presetPicker_ = nullptr;
    std::vector<QToolButton*> quickPresets_;
    ScrubbableNumberField* widthField_ = nullptr;
    ScrubbableNumberField* heightField_ = nullptr;
    QLabel* sizeNotice_ = nullptr;
    QToolButton* link_ = nullptr;
    std::vector<QToolButton*> chips_;
    QSpinBox* columns_ = nullptr;
    QSpinBox* rows_ = nullptr;
    QLabel* displayCount_ = nullptr;
    QLabel* distribution_ = nullptr;
    QToolButton* fitAll_ = nullptr;
    QToolButton* fillAll_ = nullptr;
    std::vector<QLabel*> captions_;
    std::vector<QWidget*> dividers_;
};

}  // namespace tv::ui
