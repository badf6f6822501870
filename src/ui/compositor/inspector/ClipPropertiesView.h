#pragma once
// ClipPropertiesView: the compositor inspector's Clip Properties tab: the
// selected clip's title, colour label and lock over collapsible sections
// (media and source, timing, transform and layout, visual effects with
// the warp mesh, audio, animation). Widgets are made once; once per
// event-loop turn after the model or the theme changed they are set in
// place from one plain state, so a held slider or a focused field keeps
// its value. Section flags and links live as long as the view. Main
// thread only.

#include "model/AppTheme.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QFrame;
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
enum class Symbol;
class DoubleSlider;
class ScrubbableNumberField;
class SwitchButton;
class WarpMeshMiniEditorView;

class ClipPropertiesView final : public QWidget {
    Q_OBJECT

public:
    using ThemeSource = std::function<model::AppTheme()>;

    enum class Section { media, timing, transform, fx, audio, animation };

    ClipPropertiesView(compositor::StageCompositorViewModel* model, ThemeSource theme, QWidget* parent = nullptr);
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
    [[nodiscard]] QLineEdit* titleField() const { return title_; }
    [[nodiscard]] QLabel* titleLock() const { return titleLock_; }
    [[nodiscard]] const std::vector<QToolButton*>& swatches() const { return swatches_; }
    [[nodiscard]] QToolButton* lockButton() const { return lock_; }
    [[nodiscard]] QToolButton* sectionHeader(Section section) const;
    [[nodiscard]] QWidget* sectionContent(Section section) const;
    [[nodiscard]] bool isSectionShown(Section section) const;
    // The line above the section.
    [[nodiscard]] QWidget* divider(Section section) const;
    [[nodiscard]] QLabel* trackLabel() const { return track_; }
    [[nodiscard]] ScrubbableNumberField* timelineInField() const { return timelineIn_; }
    [[nodiscard]] ScrubbableNumberField* timelineOutField() const { return timelineOut_; }
    [[nodiscard]] ScrubbableNumberField* fadeInField() const { return fadeIn_; }
    [[nodiscard]] ScrubbableNumberField* fadeOutField() const { return fadeOut_; }
    [[nodiscard]] SwitchButton* loopSwitch() const { return loop_; }
    [[nodiscard]] DoubleSlider* opacitySlider() const { return opacity_; }
    [[nodiscard]] QLabel* opacityLabel() const { return opacityText_; }
    [[nodiscard]] QToolButton* keyframeToggle(model::KeyframeProperty property) const;
    [[nodiscard]] QButtonGroup* blendModes() const { return blend_; }
    [[nodiscard]] ScrubbableNumberField* transformField(model::KeyframeProperty property) const;
    [[nodiscard]] QToolButton* scalingLink() const { return scalingLink_; }
    [[nodiscard]] QToolButton* resetRotationButton() const { return resetRotation_; }
    // By its text, or by its help text when it shows a symbol only.
    [[nodiscard]] QToolButton* sizingButton(const QString& text) const;
    [[nodiscard]] QLabel* nativeSizeLabel() const { return nativeSize_; }
    [[nodiscard]] QLabel* canvasPixelsLabel() const { return canvasPixels_; }
    [[nodiscard]] QButtonGroup* scalingModes() const { return scaling_; }
    [[nodiscard]] SwitchButton* chromaKeySwitch() const { return chromaSwitch_; }
    [[nodiscard]] QWidget* chromaKeyPanel() const { return chromaPanel_; }
    [[nodiscard]] QToolButton* keyColorButton(bool blue) const { return blue ? keyBlue_ : keyGreen_; }
    [[nodiscard]] DoubleSlider* chromaSlider(int index) const { return chromaSliders_.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] QLabel* chromaValueLabel(int index) const { return chromaValues_.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] DoubleSlider* gradingSlider(int index) const { return gradingSliders_.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] QLabel* gradingValueLabel(int index) const { return gradingValues_.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] QToolButton* resetFXButton() const { return resetFX_; }
    [[nodiscard]] SwitchButton* motionBlurSwitch() const { return motionBlur_; }
    [[nodiscard]] SwitchButton* maskSwitch() const { return maskSwitch_; }
    [[nodiscard]] QWidget* maskPanel() const { return maskPanel_; }
    [[nodiscard]] QButtonGroup* maskShapes() const { return maskShapes_; }
    [[nodiscard]] SwitchButton* maskInvertSwitch() const { return maskInvert_; }
    [[nodiscard]] QWidget* maskCornerRow() const { return maskCornerRow_; }
    [[nodiscard]] SwitchButton* vignetteSwitch() const { return vignetteSwitch_; }
    // By ClipInspectorViewModel::EffectSlider.
    [[nodiscard]] DoubleSlider* effectSlider(ClipInspectorViewModel::EffectSlider slider) const
    {
        return effectSliders_.at(static_cast<std::size_t>(slider));
    }
    [[nodiscard]] QLabel* effectValueLabel(ClipInspectorViewModel::EffectSlider slider) const
    {
        return effectValues_.at(static_cast<std::size_t>(slider));
    }
    [[nodiscard]] SwitchButton* warpSwitch() const { return warpSwitch_; }
    [[nodiscard]] QButtonGroup* warpDensities() const { return warpDensity_; }
    [[nodiscard]] WarpMeshMiniEditorView* warpEditor() const { return warpEditor_; }
    [[nodiscard]] QToolButton* warpResetButton() const { return warpReset_; }
    [[nodiscard]] DoubleSlider* volumeSlider() const { return volume_; }
    [[nodiscard]] SwitchButton* muteSwitch() const { return mute_; }
    [[nodiscard]] QLabel* volumeLabel() const { return volumeText_; }
    [[nodiscard]] QLabel* speakerSymbol() const { return speaker_; }
    // What the section says when typed text was refused; hidden otherwise.
    [[nodiscard]] QLabel* timingNotice() const { return timingNotice_; }
    [[nodiscard]] QLabel* transformNotice() const { return transformNotice_; }
    [[nodiscard]] AudioMatrixInspectorView* audioMatrix() const { return matrix_; }
    [[nodiscard]] QLabel* emptyLabel() const { return empty_; }
    [[nodiscard]] QLabel* sourceKindLabel() const { return sourceKind_; }
    [[nodiscard]] QLabel* sourceLengthLabel() const { return sourceLength_; }
    [[nodiscard]] QWidget* sequenceBlock() const { return sequenceBlock_; }
    [[nodiscard]] QComboBox* frameRatePicker() const { return frameRate_; }
    [[nodiscard]] QWidget* generatorBlock() const { return generatorBlock_; }
    [[nodiscard]] QComboBox* patternPicker() const { return pattern_; }
    [[nodiscard]] QLineEdit* hexField() const { return hex_; }
    [[nodiscard]] QWidget* routerBlock() const { return routerBlock_; }
    [[nodiscard]] QComboBox* routerTrackPicker() const { return routerTrack_; }
    [[nodiscard]] QLabel* routerStatusLabel() const { return routerStatus_; }
    [[nodiscard]] QLineEdit* ndiField() const { return ndiName_; }
    [[nodiscard]] QComboBox* captureDevicePicker() const { return captureDevice_; }
    [[nodiscard]] QComboBox* frameSharePicker() const { return frameShareServer_; }
    [[nodiscard]] QLabel* keyframeCountLabel() const { return keyframes_; }
    [[nodiscard]] QToolButton* easingMenuButton() const { return easing_; }
    [[nodiscard]] QToolButton* keyframeButton(const QString& name) const;

private:
    class FoldSection;

    void build();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildSource(QWidget* parent);
    void applySource(const model::Layer& layer);
    QWidget* buildTiming(QWidget* parent);
    QWidget* buildTransform(QWidget* parent);
    QWidget* buildEffects(QWidget* parent);
    QWidget* buildAudio(QWidget* parent);
    QWidget* buildAnimation(QWidget* parent);
    QToolButton* makeKeyframeToggle(model::KeyframeProperty property, QWidget* parent);
    void scheduleRefresh();
    void refuseInput(QLabel* notice, ScrubbableNumberField* field, const QString& caption, const QString& typed);
    void applyState();
    void applyColors();

    ClipInspectorViewModel viewModel_;
    ThemeSource theme_;
    ClipInspectorState state_;
    CoalescedRefresh refreshSoon_{this, [this] { refresh(); }};
    QString appliedColors_;

    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QLabel* empty_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* titleLock_ = nullptr;
    std::vector<QToolButton*> swatches_;
    QToolButton* lock_ = nullptr;
    std::vector<FoldSection*> sections_;
    std::vector<QWidget*> dividers_;  // the one above each section but the first
    std::vector<QLabel*> captions_;
    QLabel* source_ = nullptr;  // the file name
    QLabel* sourceKind_ = nullptr;
    QLabel* sourceLength_ = nullptr;
    QWidget* sequenceBlock_ = nullptr;
    QLabel* sequenceInfo_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QWidget* captureBlock_ = nullptr;
    QComboBox* captureDevice_ = nullptr;
    QWidget* frameShareBlock_ = nullptr;
    QComboBox* frameShareServer_ = nullptr;
    QPointer<devices::VideoCaptureDeviceDiscovery> captureDiscovery_;
    QPointer<devices::SyphonServerDiscovery> frameShareDiscovery_;
    QWidget* ndiBlock_ = nullptr;
    QLineEdit* ndiName_ = nullptr;
    QWidget* generatorBlock_ = nullptr;
    QComboBox* pattern_ = nullptr;
    QWidget* hexRow_ = nullptr;
    QLineEdit* hex_ = nullptr;
    QWidget* routerBlock_ = nullptr;
    QComboBox* routerTrack_ = nullptr;
    QLabel* routerStatus_ = nullptr;
    QComboBox* routerFallback_ = nullptr;
    QLineEdit* routerLabel_ = nullptr;
    QLabel* track_ = nullptr;
    ScrubbableNumberField* timelineIn_ = nullptr;
    ScrubbableNumberField* timelineOut_ = nullptr;
    ScrubbableNumberField* fadeIn_ = nullptr;
    ScrubbableNumberField* fadeOut_ = nullptr;
    SwitchButton* loop_ = nullptr;
    DoubleSlider* opacity_ = nullptr;
    QLabel* opacityText_ = nullptr;
    std::array<QToolButton*, 7> toggles_{};
    // The symbol and colour each toggle's icon was drawn with: a refresh
    // that changes neither keeps the icon and repaints nothing.
    std::array<QString, 7> toggleLooks_;
    QButtonGroup* blend_ = nullptr;
    std::array<ScrubbableNumberField*, 6> transform_{};  // by KeyframeProperty, opacity unused
    QToolButton* scalingLink_ = nullptr;
    QToolButton* resetRotation_ = nullptr;
    std::vector<QToolButton*> sizing_;
    std::vector<QToolButton*> boxedButtons_;  // the sizing row, on the panel colour
    std::array<QToolButton*, 3> fitButtons_{};
    std::array<Symbol, 3> fitSymbols_{};
    std::array<QToolButton*, 6> alignButtons_{};
    std::array<Symbol, 6> alignSymbols_{};
    QFrame* sizeReadout_ = nullptr;
    QLabel* nativeSize_ = nullptr;
    QLabel* canvasPixels_ = nullptr;
    QButtonGroup* scaling_ = nullptr;
    SwitchButton* chromaSwitch_ = nullptr;
    QWidget* chromaPanel_ = nullptr;
    QToolButton* keyGreen_ = nullptr;
    QToolButton* keyBlue_ = nullptr;
    std::array<DoubleSlider*, 3> chromaSliders_{};
    std::array<QLabel*, 3> chromaValues_{};
    std::array<DoubleSlider*, 6> gradingSliders_{};
    std::array<QLabel*, 6> gradingValues_{};
    QToolButton* resetFX_ = nullptr;
    SwitchButton* motionBlur_ = nullptr;
    SwitchButton* maskSwitch_ = nullptr;
    QWidget* maskPanel_ = nullptr;
    QButtonGroup* maskShapes_ = nullptr;
    SwitchButton* maskInvert_ = nullptr;
    QWidget* maskCornerRow_ = nullptr;
    SwitchButton* vignetteSwitch_ = nullptr;
    QWidget* vignetteRow_ = nullptr;
    std::array<DoubleSlider*, 5> effectSliders_{};  // by EffectSlider
    std::array<QLabel*, 5> effectValues_{};
    SwitchButton* warpSwitch_ = nullptr;
    QWidget* warpBody_ = nullptr;
    QButtonGroup* warpDensity_ = nullptr;
    WarpMeshMiniEditorView* warpEditor_ = nullptr;
    QToolButton* warpReset_ = nullptr;
    DoubleSlider* volume_ = nullptr;
    SwitchButton* mute_ = nullptr;
    QLabel* volumeText_ = nullptr;
    QLabel* speaker_ = nullptr;
    QLabel* timingNotice_ = nullptr;
    QLabel* transformNotice_ = nullptr;
    QUuid noticeLayerID_;  // a new clip clears the notices
    AudioMatrixInspectorView* matrix_ = nullptr;
    QLabel* keyframes_ = nullptr;
    QToolButton* easing_ = nullptr;
    std::vector<QToolButton*> keyframeButtons_;
};

}  // namespace tv::ui
