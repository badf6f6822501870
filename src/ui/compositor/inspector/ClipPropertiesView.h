#pragma once
// ClipPropertiesView: the compositor inspector's Clip Properties tab: the
// selected clip's title, colour label and lock over collapsible sections
// (media and source, timing, transform and layout, visual effects with
// the warp mesh, audio, animation), each a ClipSection of its own that
// this view assembles. Widgets are made once; once per event-loop turn
// after the model or the theme changed they are set in place from one
// plain state, so a held slider or a focused field keeps its value.
// Section flags and links live as long as the view. Main thread only.

#include "model/AppTheme.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace tv::devices {
class SyphonServerDiscovery;
class VideoCaptureDeviceDiscovery;
}  // namespace tv::devices

namespace tv::ui {

class AudioMatrixInspectorView;
class ClipAnimationSection;
class ClipAudioSection;
class ClipEffectsSection;
class ClipHeaderSection;
class ClipSection;
class ClipSourceSection;
class ClipTimingSection;
class ClipTransformSection;
class CompositorViewState;
class DoubleSlider;
class ScrubbableNumberField;
class SwitchButton;
class WarpMeshMiniEditorView;

class ClipPropertiesView final : public QWidget {
    Q_OBJECT

public:
    using ThemeSource = std::function<model::AppTheme()>;

    enum class Section { media, timing, transform, fx, audio, animation };

    // The inspector of the editor that `view` belongs to; none: no editor.
    ClipPropertiesView(CompositorViewState* view, ThemeSource theme, QWidget* parent = nullptr);
    ~ClipPropertiesView() override;

    [[nodiscard]] ClipInspectorViewModel& viewModel() { return viewModel_; }
    [[nodiscard]] const ClipInspectorState& shownState() const { return state_; }
    // Where the capture devices and the frame-share servers are listed;
    // none: those pickers offer nothing. Read at refresh, not watched.
    void setDeviceSources(devices::VideoCaptureDeviceDiscovery* capture, devices::SyphonServerDiscovery* frameShare);
    // Sets every widget from the model now (the view does it on the next
    // turn after a change).
    void refresh();

    // ---- the controls, for the window's tests ----
    [[nodiscard]] QLineEdit* titleField() const;
    [[nodiscard]] QLabel* titleLock() const;
    [[nodiscard]] const std::vector<QToolButton*>& swatches() const;
    [[nodiscard]] QToolButton* lockButton() const;
    [[nodiscard]] QToolButton* sectionHeader(Section section) const;
    [[nodiscard]] QWidget* sectionContent(Section section) const;
    [[nodiscard]] bool isSectionShown(Section section) const;
    // The line above the section.
    [[nodiscard]] QWidget* divider(Section section) const;
    [[nodiscard]] QLabel* trackLabel() const;
    [[nodiscard]] ScrubbableNumberField* timelineInField() const;
    [[nodiscard]] ScrubbableNumberField* timelineOutField() const;
    [[nodiscard]] ScrubbableNumberField* fadeInField() const;
    [[nodiscard]] ScrubbableNumberField* fadeOutField() const;
    [[nodiscard]] SwitchButton* loopSwitch() const;
    [[nodiscard]] DoubleSlider* opacitySlider() const;
    [[nodiscard]] QLabel* opacityLabel() const;
    [[nodiscard]] QToolButton* keyframeToggle(model::KeyframeProperty property) const;
    [[nodiscard]] QButtonGroup* blendModes() const;
    [[nodiscard]] ScrubbableNumberField* transformField(model::KeyframeProperty property) const;
    [[nodiscard]] QToolButton* scalingLink() const;
    [[nodiscard]] QToolButton* resetRotationButton() const;
    // By its text, or by its help text when it shows a symbol only.
    [[nodiscard]] QToolButton* sizingButton(const QString& text) const;
    [[nodiscard]] QLabel* nativeSizeLabel() const;
    [[nodiscard]] QLabel* canvasPixelsLabel() const;
    [[nodiscard]] QButtonGroup* scalingModes() const;
    [[nodiscard]] SwitchButton* chromaKeySwitch() const;
    [[nodiscard]] QWidget* chromaKeyPanel() const;
    [[nodiscard]] QToolButton* keyColorButton(bool blue) const;
    [[nodiscard]] DoubleSlider* chromaSlider(int index) const;
    [[nodiscard]] QLabel* chromaValueLabel(int index) const;
    [[nodiscard]] DoubleSlider* gradingSlider(int index) const;
    [[nodiscard]] QLabel* gradingValueLabel(int index) const;
    [[nodiscard]] QToolButton* resetFXButton() const;
    [[nodiscard]] SwitchButton* motionBlurSwitch() const;
    [[nodiscard]] SwitchButton* maskSwitch() const;
    [[nodiscard]] QWidget* maskPanel() const;
    [[nodiscard]] QButtonGroup* maskShapes() const;
    [[nodiscard]] SwitchButton* maskInvertSwitch() const;
    [[nodiscard]] QWidget* maskCornerRow() const;
    [[nodiscard]] SwitchButton* vignetteSwitch() const;
    // By ClipInspectorViewModel::EffectSlider.
    [[nodiscard]] DoubleSlider* effectSlider(ClipInspectorViewModel::EffectSlider slider) const;
    [[nodiscard]] QLabel* effectValueLabel(ClipInspectorViewModel::EffectSlider slider) const;
    [[nodiscard]] SwitchButton* warpSwitch() const;
    [[nodiscard]] QButtonGroup* warpDensities() const;
    [[nodiscard]] WarpMeshMiniEditorView* warpEditor() const;
    [[nodiscard]] QToolButton* warpResetButton() const;
    [[nodiscard]] DoubleSlider* volumeSlider() const;
    [[nodiscard]] SwitchButton* muteSwitch() const;
    [[nodiscard]] QLabel* volumeLabel() const;
    [[nodiscard]] QLabel* speakerSymbol() const;
    // What the section says when typed text was refused; hidden otherwise.
    [[nodiscard]] QLabel* timingNotice() const;
    [[nodiscard]] QLabel* transformNotice() const;
    [[nodiscard]] AudioMatrixInspectorView* audioMatrix() const;
    [[nodiscard]] QLabel* emptyLabel() const;
    [[nodiscard]] QLabel* sourceKindLabel() const;
    [[nodiscard]] QLabel* sourceLengthLabel() const;
    [[nodiscard]] QWidget* sequenceBlock() const;
    [[nodiscard]] QComboBox* frameRatePicker() const;
    [[nodiscard]] QWidget* generatorBlock() const;
    [[nodiscard]] QComboBox* patternPicker() const;
    [[nodiscard]] QLineEdit* hexField() const;
    [[nodiscard]] QWidget* routerBlock() const;
    [[nodiscard]] QComboBox* routerTrackPicker() const;
    [[nodiscard]] QLabel* routerStatusLabel() const;
    [[nodiscard]] QLineEdit* ndiField() const;
    [[nodiscard]] QComboBox* captureDevicePicker() const;
    [[nodiscard]] QComboBox* frameSharePicker() const;
    [[nodiscard]] QLabel* keyframeCountLabel() const;
    [[nodiscard]] QToolButton* easingMenuButton() const;
    [[nodiscard]] QToolButton* keyframeButton(const QString& name) const;

private:
    class FoldSection;

    void build();
    void scheduleRefresh();
    void applyState();
    void applyColors();

    const CompositorViewState* view_;
    ClipInspectorViewModel viewModel_;
    ThemeSource theme_;
    ClipInspectorState state_;
    CoalescedRefresh refreshSoon_{this, [this] { refresh(); }};
    QString appliedColors_;

    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QLabel* empty_ = nullptr;
    ClipHeaderSection* header_ = nullptr;
    ClipSourceSection* source_ = nullptr;
    ClipTimingSection* timing_ = nullptr;
    ClipTransformSection* transform_ = nullptr;
    ClipEffectsSection* effects_ = nullptr;
    ClipAudioSection* audio_ = nullptr;
    ClipAnimationSection* animation_ = nullptr;
    std::vector<ClipSection*> parts_;  // the header, then every section, in the order they are set
    std::vector<FoldSection*> sections_;
    std::vector<QWidget*> dividers_;  // the one above each section but the first
};

}  // namespace tv::ui
