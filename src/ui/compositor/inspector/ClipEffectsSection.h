/*
 * Declares a `ClipSection` whose widgets `build()` creates once, through one builder per part, and
 * which `apply()` refreshes from a `ClipInspectorState`. Chroma key, mask with vignette, and warp
 * each have their own apply helper. Every widget pointer stays null until `build()` has run. The
 * public accessors hand out those widgets. The indexed ones look up fixed-size arrays with `at()`,
 * so a bad index throws rather than reading past the end.
 */
#pragma once
// ClipEffectsSection: the clip inspector's visual effects section: opacity
// with its keyframe toggle, the blend mode, the chroma key and its panel,
// colour grading, motion blur and the reset of every effect, the shape
// mask and the vignette, and the projection warp mesh with its density and
// mini editor. Main thread only.

#include "ui/compositor/inspector/ClipSection.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <array>

class QButtonGroup;
class QVBoxLayout;

namespace tv::ui {

class DoubleSlider;
class SwitchButton;
class WarpMeshMiniEditorView;

class ClipEffectsSection final : public ClipSection {
public:
    using EffectSlider = ClipInspectorViewModel::EffectSlider;

    // `reapply` sets every section again from the state last shown (the
    // density segments follow the stored grid, not the click).
    ClipEffectsSection(ClipInspectorViewModel& viewModel, ThemeSource theme, std::function<void()> reapply,
                       QWidget* parent);

    void apply(const ClipInspectorState& state) override;
    void applyColors(const ClipSectionColors& colors) override;

    [[nodiscard]] DoubleSlider* opacitySlider() const { return opacity_; }
    [[nodiscard]] QLabel* opacityLabel() const { return opacityText_; }
    [[nodiscard]] QButtonGroup* blendModes() const { return blend_; }
    [[nodiscard]] SwitchButton* chromaKeySwitch() const { return chromaSwitch_; }
    [[nodiscard]] QWidget* chromaKeyPanel() const { return chromaPanel_; }
    [[nodiscard]] QToolButton* keyColorButton(bool blue) const { return blue ? keyBlue_ : keyGreen_; }
    [[nodiscard]] DoubleSlider* chromaSlider(int index) const
    {
        // `at()` throws `std::out_of_range` for an index of 3 or more. A negative int converts to
        // a huge `size_t`, so it throws as well.
        return chromaSliders_.at(static_cast<std::size_t>(index));
    }
    [[nodiscard]] QLabel* chromaValueLabel(int index) const
    {
        return chromaValues_.at(static_cast<std::size_t>(index));
    }
    [[nodiscard]] DoubleSlider* gradingSlider(int index) const
    {
        // There are six entries, as many as `kGradingRows` has rows. An index of 6 or more, or a
        // negative one, throws.
        return gradingSliders_.at(static_cast<std::size_t>(index));
    }
    [[nodiscard]] QLabel* gradingValueLabel(int index) const
    {
        return gradingValues_.at(static_cast<std::size_t>(index));
    }
    [[nodiscard]] QToolButton* resetFXButton() const { return resetFX_; }
    [[nodiscard]] SwitchButton* motionBlurSwitch() const { return motionBlur_; }
    [[nodiscard]] SwitchButton* maskSwitch() const { return maskSwitch_; }
    [[nodiscard]] QWidget* maskPanel() const { return maskPanel_; }
    [[nodiscard]] QButtonGroup* maskShapes() const { return maskShapes_; }
    [[nodiscard]] SwitchButton* maskInvertSwitch() const { return maskInvert_; }
    [[nodiscard]] QWidget* maskCornerRow() const { return maskCornerRow_; }
    [[nodiscard]] SwitchButton* vignetteSwitch() const { return vignetteSwitch_; }
    [[nodiscard]] DoubleSlider* effectSlider(EffectSlider slider) const
    {
        // The array is indexed by the enumerator's underlying value. Only values 0 to 4 fit the
        // five slots; any other value throws.
        return effectSliders_.at(static_cast<std::size_t>(slider));
    }
    [[nodiscard]] QLabel* effectValueLabel(EffectSlider slider) const
    {
        return effectValues_.at(static_cast<std::size_t>(slider));
    }
    [[nodiscard]] SwitchButton* warpSwitch() const { return warpSwitch_; }
    [[nodiscard]] QButtonGroup* warpDensities() const { return warpDensity_; }
    [[nodiscard]] WarpMeshMiniEditorView* warpEditor() const { return warpEditor_; }
    [[nodiscard]] QToolButton* warpResetButton() const { return warpReset_; }

private:
    // The recipe `addEffectRow` reads: which `EffectSlider` slot the row fills, its caption, and
    // the slider's range from `minimum` to `maximum`.
    struct EffectRow {
        EffectSlider slider;
        const char* caption;
        double minimum;
        double maximum;
    };

    void build();
    void buildOpacityAndBlend(QVBoxLayout* body);
    void buildChromaKey(QVBoxLayout* body);
    void buildGrading(QVBoxLayout* body);
    void buildMaskAndVignette(QVBoxLayout* body);
    void buildWarp(QVBoxLayout* body);
    // A captioned slider row with its read-out, added to `into`.
    QWidget* addEffectRow(QWidget* owner, QVBoxLayout* into, const EffectRow& spec);
    void applyChromaKey(const ClipInspectorState& state);
    void applyMaskAndVignette(const ClipInspectorState& state);
    void applyWarp(const ClipInspectorState& state);

    // This callback is stored for the section's own handlers. It re-runs every section from the
    // last state, so controls such as the density segments snap back to the stored grid.
    std::function<void()> reapply_;
    DoubleSlider* opacity_ = nullptr;
    QLabel* opacityText_ = nullptr;
    QButtonGroup* blend_ = nullptr;
    SwitchButton* chromaSwitch_ = nullptr;
    QWidget* chromaPanel_ = nullptr;
    QToolButton* keyGreen_ = nullptr;
    QToolButton* keyBlue_ = nullptr;
    // Each slider here pairs by index with the read-out label at the same index in
    // `chromaValues_`.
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
    // There is no accessor for this row. It is kept so the section can reach it after `build()`.
    QWidget* vignetteRow_ = nullptr;
    std::array<DoubleSlider*, 5> effectSliders_{};  // by EffectSlider
    std::array<QLabel*, 5> effectValues_{};
    SwitchButton* warpSwitch_ = nullptr;
    // This container holds the warp controls under the switch. Like `vignetteRow_`, it has no
    // accessor.
    QWidget* warpBody_ = nullptr;
    QButtonGroup* warpDensity_ = nullptr;
    WarpMeshMiniEditorView* warpEditor_ = nullptr;
    QToolButton* warpReset_ = nullptr;
};

}  // namespace tv::ui
