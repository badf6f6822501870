#pragma once
// ClipAnimationSection: the clip inspector's animation section, shown once
// the clip has keyframes: their count, the jumps to the previous and next
// keyframe, the easing curve menu and the clear of every keyframe. Main
// thread only.

#include "ui/compositor/inspector/ClipSection.h"

namespace tv::ui {

class ClipAnimationSection final : public ClipSection {
public:
    ClipAnimationSection(ClipInspectorViewModel& viewModel, QWidget* parent);

    void apply(const ClipInspectorState& state) override;

    [[nodiscard]] QLabel* keyframeCountLabel() const { return keyframes_; }
    [[nodiscard]] QToolButton* easingMenuButton() const { return easing_; }
    // By its help text or its text.
    [[nodiscard]] QToolButton* keyframeButton(const QString& name) const;

private:
    void build();

    QLabel* keyframes_ = nullptr;
    QToolButton* easing_ = nullptr;
    std::vector<QToolButton*> keyframeButtons_;
};

}  // namespace tv::ui
