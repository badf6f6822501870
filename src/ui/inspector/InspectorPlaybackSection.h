/*
 * Declares the playback section widget. The accessors hand out its controls, and the fields keep
 * the widgets and label lists that refresh recolours.
 */
#pragma once
// InspectorPlaybackSection: pause at beginning and end, start delay, jump
// target and playback speed of the selected cues. Main thread only.

#include "ui/inspector/InspectorSection.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tv::ui {
class DoubleSlider;
class LazyComboBox;
}  // namespace tv::ui

namespace tv::ui::inspector {

class InspectorPlaybackSection final : public InspectorSection {
    Q_OBJECT

public:
    explicit InspectorPlaybackSection(playout::PlaylistManager& hub, QWidget* parent = nullptr);
    void refresh(const InspectorContext& context) override;

    [[nodiscard]] QCheckBox* pauseAtBeginning() const { return pauseAtBeginning_; }
    [[nodiscard]] QCheckBox* pauseAtEnd() const { return pauseAtEnd_; }
    [[nodiscard]] DoubleSlider* delaySlider() const { return delay_; }
    [[nodiscard]] LazyComboBox* jumpPicker() const { return jump_; }
    [[nodiscard]] QPushButton* speedPreset(int index) const { return presets_.at(static_cast<size_t>(index)); }
    [[nodiscard]] QLabel* speedLabel() const { return speedText_; }

private:
    playout::PlaylistManager& hub_;
    QCheckBox* pauseAtBeginning_ = nullptr;
    QCheckBox* pauseAtEnd_ = nullptr;
    DoubleSlider* delay_ = nullptr;
    QLabel* delayText_ = nullptr;
    LazyComboBox* jump_ = nullptr;
    QLabel* speedText_ = nullptr;
    // One button per kSpeedPresets entry, in the same order.
    std::array<QPushButton*, 6> presets_{};
    // Section captions, coloured with the theme's secondary text.
    QList<QLabel*> captions_;
    // Row labels, coloured with the theme's primary text.
    QList<QLabel*> primaryLabels_;
    // Id of the cue the last refresh showed, left out of the jump list.
    QUuid inspected_;
};

}  // namespace tv::ui::inspector
