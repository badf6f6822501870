#pragma once
// ClipTransformSection: the clip inspector's transform and layout section:
// the native and canvas sizes with the sizing buttons, the position, size
// and rotation fields in canvas pixels with their keyframe toggles and the
// proportional link, a notice when typed text was refused, the alignment,
// fit and fill, aspect ratio and picture-in-picture buttons, and the
// scaling mode. Main thread only.

#include "ui/compositor/inspector/ClipSection.h"

#include <QUuid>

#include <array>

class QButtonGroup;
class QFrame;
class QVBoxLayout;

namespace tv::ui {

enum class Symbol;

class ClipTransformSection final : public ClipSection {
public:
    // `reapply` sets every section again from the state last shown (the
    // proportional link is the view model's flag, not the state's).
    ClipTransformSection(ClipInspectorViewModel& viewModel, ThemeSource theme, std::function<void()> reapply,
                         QWidget* parent);

    void apply(const ClipInspectorState& state) override;
    void applyColors(const ClipSectionColors& colors) override;

    // Of X, Y, W, H and ROT; none for other properties.
    [[nodiscard]] ScrubbableNumberField* transformField(model::KeyframeProperty property) const;
    [[nodiscard]] QToolButton* scalingLink() const { return scalingLink_; }
    [[nodiscard]] QToolButton* resetRotationButton() const { return resetRotation_; }
    // By its text, or by its help text when it shows a symbol only.
    [[nodiscard]] QToolButton* sizingButton(const QString& text) const;
    [[nodiscard]] QLabel* nativeSizeLabel() const { return nativeSize_; }
    [[nodiscard]] QLabel* canvasPixelsLabel() const { return canvasPixels_; }
    [[nodiscard]] QButtonGroup* scalingModes() const { return scaling_; }
    [[nodiscard]] QLabel* notice() const { return notice_; }

private:
    void build();
    // A captioned group of the section; its body, `spacing` apart.
    QVBoxLayout* addGroup(QVBoxLayout* section, const QString& caption, int spacing);
    void buildSizing(QVBoxLayout* body);
    void buildFields(QVBoxLayout* body);
    void buildAlignment(QVBoxLayout* body);
    void buildFitAndFill(QVBoxLayout* body);
    void buildAspectRatios(QVBoxLayout* body);
    void buildPresets(QVBoxLayout* body);
    void buildScaling(QVBoxLayout* body);
    void applyLink();

    std::function<void()> reapply_;
    std::array<ScrubbableNumberField*, 5> fields_{};  // X, Y, W, H, ROT: by KeyframeProperty less one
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
    QLabel* notice_ = nullptr;
    QUuid noticeLayerID_;  // a new clip clears the notice
};

}  // namespace tv::ui
