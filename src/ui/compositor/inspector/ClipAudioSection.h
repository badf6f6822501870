#pragma once
// ClipAudioSection: the clip inspector's audio section: the volume slider
// with its speaker, read-out and keyframe toggle, the mute switch, and the
// 16-channel routing matrix. Main thread only.

#include "ui/compositor/inspector/ClipSection.h"

namespace tv::ui {

class AudioMatrixInspectorView;
class DoubleSlider;
class SwitchButton;

class ClipAudioSection final : public ClipSection {
public:
    ClipAudioSection(ClipInspectorViewModel& viewModel, ThemeSource theme, QWidget* parent);

    void apply(const ClipInspectorState& state) override;
    void applyColors(const ClipSectionColors& colors) override;

    [[nodiscard]] DoubleSlider* volumeSlider() const { return volume_; }
    [[nodiscard]] SwitchButton* muteSwitch() const { return mute_; }
    [[nodiscard]] QLabel* volumeLabel() const { return volumeText_; }
    [[nodiscard]] QLabel* speakerSymbol() const { return speaker_; }
    [[nodiscard]] AudioMatrixInspectorView* audioMatrix() const { return matrix_; }

private:
    void build();

    DoubleSlider* volume_ = nullptr;
    SwitchButton* mute_ = nullptr;
    QLabel* volumeText_ = nullptr;
    QLabel* speaker_ = nullptr;
    AudioMatrixInspectorView* matrix_ = nullptr;
};

}  // namespace tv::ui
