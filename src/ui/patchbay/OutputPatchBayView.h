#pragma once
// OutputPatchBayView: the content of the patch-bay window: the header with
// the canvas size and the output windows button, the bar of global options
// (test card, span, edge blending), the live canvas panel with its four
// switches beside the side column with the selected output's inspector,
// and the output strip along the bottom. Redraws at most once per turn of
// the main loop, whatever number of model changes arrived. Main thread.

#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QSize>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace tv::ui {

class DisclosureSection;
class EdgeBlendingSettingsCardView;
class HardwareColorPipelineCardView;
class OutputCanvasPreview;
class OutputInspectorView;
class OutputPatchBayViewModel;
class OutputPatcher;
class OutputStripView;
class PatchBayPill;
class ScreenFitAndKeystoneCardView;
class SwitchButton;
class TestCardGeneratorCardView;
class ToneGeneratorSettingsCardView;

class OutputPatchBayView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kMinimumContentSize{1040, 640};
    static constexpr int kSideColumnWidth = 360;
    static constexpr int kStripHeight = 112;

    OutputPatchBayView(const PanelServices& services, OutputPatchBayViewModel& viewModel, OutputPatcher& patcher,
                       QWidget* parent = nullptr);

    [[nodiscard]] OutputCanvasPreview* preview() const { return preview_; }
    [[nodiscard]] OutputInspectorView* inspector() const { return inspector_; }
    [[nodiscard]] OutputStripView* strip() const { return strip_; }
    [[nodiscard]] PatchBayPill* outputWindowsButton() const { return windowsButton_; }
    [[nodiscard]] QString canvasLine() const;
    // The settings cards; null where the services lack their model.
    [[nodiscard]] HardwareColorPipelineCardView* sdiCard() const { return sdiCard_; }
    [[nodiscard]] ScreenFitAndKeystoneCardView* fitCard() const { return fitCard_; }
    [[nodiscard]] EdgeBlendingSettingsCardView* blendCard() const { return blendCard_; }
    [[nodiscard]] DisclosureSection* patternGroup() const { return patternGroup_; }
    [[nodiscard]] TestCardGeneratorCardView* testCardCard() const { return testCardCard_; }
    [[nodiscard]] ToneGeneratorSettingsCardView* toneCard() const { return toneCard_; }

    // Coalesces: the redraw runs once on the next turn.
    void scheduleRefresh();
    // Reads everything again now.
    void refreshNow();

private:
    class Bar;

    void buildHeader(QWidget* header);
    void buildOptions(QWidget* options);
    QWidget* buildLiveCanvasPanel();
    QWidget* buildSideColumn();
    void styleOption(PatchBayPill* pill, bool on);
    void applyColors(const PatchBayColors& colors);
    void connectModels();

    PanelServices services_;
    OutputPatchBayViewModel& viewModel_;
    OutputPatcher& patcher_;
    CoalescedRefresh refreshSoon_{this, [this] { refreshNow(); }};
    std::optional<PatchBayColors> appliedColors_;  // what the widgets' palettes hold

    Bar* header_ = nullptr;
    Bar* options_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* canvasLine_ = nullptr;
    PatchBayPill* windowsButton_ = nullptr;
    PatchBayPill* testCard_ = nullptr;
    PatchBayPill* span_ = nullptr;
    PatchBayPill* blending_ = nullptr;
    QWidget* livePanel_ = nullptr;
    QLabel* liveTitle_ = nullptr;
    QList<SwitchButton*> liveSwitches_;
    OutputCanvasPreview* preview_ = nullptr;
    QScrollArea* sideScroll_ = nullptr;
    QWidget* inspectorBox_ = nullptr;
    OutputInspectorView* inspector_ = nullptr;
    HardwareColorPipelineCardView* sdiCard_ = nullptr;
    ScreenFitAndKeystoneCardView* fitCard_ = nullptr;
    EdgeBlendingSettingsCardView* blendCard_ = nullptr;
    DisclosureSection* patternGroup_ = nullptr;
    TestCardGeneratorCardView* testCardCard_ = nullptr;
    ToneGeneratorSettingsCardView* toneCard_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QList<QLabel*> placeholderTexts_;
    QScrollArea* stripScroll_ = nullptr;
    OutputStripView* strip_ = nullptr;
    QList<QWidget*> separators_;
};

}  // namespace tv::ui
