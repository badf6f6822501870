#pragma once
// The twin duration sections of still images and wait cues (the image
// section and the wait section): a slider and a seconds field that write
// the duration of the selected cues, and the out point of those of the
// section's kind. Shown only when the inspected cue (with several selected:
// every selected cue) is of that kind. Main thread only.

#include "model/MediaType.h"
#include "ui/inspector/InspectorSection.h"

class QLabel;
class QLineEdit;

namespace tv::ui {
class DoubleSlider;
}

namespace tv::ui::inspector {

class InspectorDurationSection final : public InspectorSection {
    Q_OBJECT

public:
    static constexpr double kMinimumSlider = 0.1;   // seconds
    static constexpr double kMaximumSlider = 3600;  // seconds
    // What a typed entry must be, shown when one writes nothing.
    static constexpr const char* kExpectation = "Seconds above 0, such as 12.5";

    // `kind`: image or wait.
    InspectorDurationSection(playout::PlaylistManager& hub, model::MediaType kind, QWidget* parent = nullptr);
    [[nodiscard]] bool appliesTo(const InspectorContext& context) const override;
    void refresh(const InspectorContext& context) override;

    [[nodiscard]] DoubleSlider* slider() const { return slider_; }
    [[nodiscard]] QLineEdit* field() const { return field_; }
    [[nodiscard]] QLabel* readout() const { return readout_; }

private:
    void write(double seconds);
    void showStored();

    playout::PlaylistManager& hub_;
    const model::MediaType kind_;
    const double fallback_;
    QWidget* divider_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* readout_ = nullptr;
    DoubleSlider* slider_ = nullptr;
    QLineEdit* field_ = nullptr;
};

}  // namespace tv::ui::inspector
