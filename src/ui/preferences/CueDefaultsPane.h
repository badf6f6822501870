#pragma once
// The Cue Defaults pane: the fades, looping and scaling that new cues
// from media files receive, and whether Auto Play fires at once. Each
// control writes the settings at once; the value texts read the stored
// setting, not the slider. Main thread only.

#include "ui/preferences/PreferencesPane.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QSlider;

namespace tv::ui {

class CueDefaultsPane final : public PreferencesPane {
    Q_OBJECT

public:
    static constexpr const char* kLoopingTitle = "Default Looping Mode";
    static constexpr const char* kAutoPlayTitle = "Auto Play Auto-Fires Sequence";

    explicit CueDefaultsPane(PreferencesViewModel& model, QWidget* parent = nullptr);

    [[nodiscard]] QSlider* fadeInSlider() const { return fadeIn_.slider; }
    [[nodiscard]] QSlider* fadeOutSlider() const { return fadeOut_.slider; }
    [[nodiscard]] QLabel* fadeInText() const { return fadeIn_.value; }
    [[nodiscard]] QLabel* fadeOutText() const { return fadeOut_.value; }
    [[nodiscard]] QCheckBox* loopingToggle() const { return looping_; }
    [[nodiscard]] QCheckBox* autoPlayToggle() const { return autoPlay_; }
    [[nodiscard]] QComboBox* gravityPicker() const { return gravity_; }

protected:
    void refresh() override;

private:
    struct DurationRow {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };
    QLayout* durationRow(const QString& title, const QString& help, DurationRow& row, QWidget* card,
                         std::function<void(double)> store);

    DurationRow fadeIn_;
    DurationRow fadeOut_;
    QCheckBox* looping_ = nullptr;
    QCheckBox* autoPlay_ = nullptr;
    QComboBox* gravity_ = nullptr;
};

}  // namespace tv::ui
