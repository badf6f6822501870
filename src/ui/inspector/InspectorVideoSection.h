#pragma once
// InspectorVideoSection: the played range, the fades, the output the cue
// plays on (the program mix or one canvas output by itself), the video
// gravity, the custom scaling and the picture adjustments of the selected
// cues. The
// in and out points keep 0.1 s between them within the media's duration;
// while the duration is not known yet the out slider is off and a typed out
// point keeps only its lower bound. Main thread only.

#include "ui/inspector/InspectorSection.h"
#include "ui/inspector/PictureSliderEdits.h"

#include <array>
#include <optional>

class QLabel;
class QPushButton;

namespace tv::ui {
class DoubleSlider;
class LazyComboBox;
class TimecodeEditor;
}  // namespace tv::ui

namespace tv::ui::inspector {

class SegmentedPicker;

class InspectorVideoSection final : public InspectorSection {
    Q_OBJECT

public:
    static constexpr double kMaximumFade = 5.0;  // seconds, the fade sliders' end

    explicit InspectorVideoSection(playout::PlaylistManager& hub, QWidget* parent = nullptr);
    ~InspectorVideoSection() override;
    void refresh(const InspectorContext& context) override;

    [[nodiscard]] TimecodeEditor* inPointEditor() const { return inEditor_; }
    [[nodiscard]] TimecodeEditor* outPointEditor() const { return outEditor_; }
    [[nodiscard]] DoubleSlider* inPointSlider() const { return inSlider_; }
    [[nodiscard]] DoubleSlider* outPointSlider() const { return outSlider_; }
    [[nodiscard]] QWidget* rangeBlock() const { return range_; }
    [[nodiscard]] DoubleSlider* fadeInSlider() const { return fadeIn_; }
    [[nodiscard]] DoubleSlider* fadeOutSlider() const { return fadeOut_; }
    [[nodiscard]] LazyComboBox* targetOutputPicker() const { return targetOutput_; }
    [[nodiscard]] SegmentedPicker* gravityPicker() const { return gravity_; }
    [[nodiscard]] QWidget* customScalingBlock() const { return scaling_; }
    [[nodiscard]] QPushButton* resetScalingButton() const { return resetScaling_; }
    [[nodiscard]] DoubleSlider* pictureSlider(PictureControl control) const;
    [[nodiscard]] QWidget* pictureLabelRow(PictureControl control) const;
    [[nodiscard]] QLabel* pictureReadoutLabel(PictureControl control) const;

private:
    struct PictureRow;
    void writeInPoint(double seconds);
    void writeOutPoint(double seconds);
    QWidget* makePictureRow(PictureControl control, const QColor& tint, QWidget* parent);

    playout::PlaylistManager& hub_;
    std::optional<double> duration_;  // of the inspected cue, when known
    QWidget* divider_ = nullptr;
    QWidget* range_ = nullptr;
    QLabel* rangeNote_ = nullptr;
    TimecodeEditor* inEditor_ = nullptr;
    TimecodeEditor* outEditor_ = nullptr;
    DoubleSlider* inSlider_ = nullptr;
    DoubleSlider* outSlider_ = nullptr;
    DoubleSlider* fadeIn_ = nullptr;
    DoubleSlider* fadeOut_ = nullptr;
    QLabel* fadeInText_ = nullptr;
    QLabel* fadeOutText_ = nullptr;
    LazyComboBox* targetOutput_ = nullptr;
    SegmentedPicker* gravity_ = nullptr;
    QWidget* scaling_ = nullptr;
    QPushButton* resetScaling_ = nullptr;
    std::array<std::unique_ptr<PictureRow>, 6> pictureRows_;
    PictureDragSession drag_;
    QList<QLabel*> captions_;
};

}  // namespace tv::ui::inspector
