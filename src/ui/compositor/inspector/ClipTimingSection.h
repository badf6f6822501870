#pragma once
// ClipTimingSection: the clip inspector's timing section: the clip's track,
// its timeline in and out, its fades, a notice when typed text was refused,
// and the loop switch. Main thread only.

#include "ui/compositor/inspector/ClipSection.h"

#include <QUuid>

namespace tv::ui {

class SwitchButton;

class ClipTimingSection final : public ClipSection {
public:
    ClipTimingSection(ClipInspectorViewModel& viewModel, QWidget* parent);

    void apply(const ClipInspectorState& state) override;
    void applyColors(const ClipSectionColors& colors) override;

    [[nodiscard]] QLabel* trackLabel() const { return track_; }
    [[nodiscard]] ScrubbableNumberField* timelineInField() const { return timelineIn_; }
    [[nodiscard]] ScrubbableNumberField* timelineOutField() const { return timelineOut_; }
    [[nodiscard]] ScrubbableNumberField* fadeInField() const { return fadeIn_; }
    [[nodiscard]] ScrubbableNumberField* fadeOutField() const { return fadeOut_; }
    [[nodiscard]] SwitchButton* loopSwitch() const { return loop_; }
    [[nodiscard]] QLabel* notice() const { return notice_; }

private:
    void build();

    QLabel* track_ = nullptr;
    ScrubbableNumberField* timelineIn_ = nullptr;
    ScrubbableNumberField* timelineOut_ = nullptr;
    ScrubbableNumberField* fadeIn_ = nullptr;
    ScrubbableNumberField* fadeOut_ = nullptr;
    SwitchButton* loop_ = nullptr;
    QLabel* notice_ = nullptr;
    QUuid noticeLayerID_;  // a new clip clears the notice
};

}  // namespace tv::ui
