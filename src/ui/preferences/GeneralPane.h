#pragma once
// The General pane: theme and brightness, the projector window's level,
// the preview monitor's mute, the high-dynamic-range path, the auto-save
// interval and the crash-report opt-in. Every control writes its owner at
// once (the settings, the playback engine, the crash-report preference);
// the pane only reflects them. Main thread only.

#include "ui/preferences/PreferencesPane.h"

class QCheckBox;
class QComboBox;
class QSlider;

namespace tv::ui {

class GeneralPane final : public PreferencesPane {
    Q_OBJECT

public:
    static constexpr const char* kAlwaysOnTopTitle = "Always On Top (Projector Window)";
    static constexpr const char* kMutePreviewTitle = "Mute Preview Monitor";
    static constexpr const char* kTenBitTitle = "Enable 10-Bit High Dynamic Range Rendering";
    static constexpr const char* kCrashReportTitle = "Send crash reports to help improve Tessaro Vanta";

    explicit GeneralPane(PreferencesViewModel& model, QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* themePicker() const { return theme_; }
    [[nodiscard]] QWidget* brightnessRow() const { return brightnessRow_; }
    [[nodiscard]] QSlider* brightnessSlider() const { return brightness_; }
    [[nodiscard]] QComboBox* autoSavePicker() const { return autoSave_; }
    [[nodiscard]] QCheckBox* alwaysOnTopToggle() const { return alwaysOnTop_; }
    [[nodiscard]] QCheckBox* mutePreviewToggle() const { return mutePreview_; }
    [[nodiscard]] QCheckBox* tenBitToggle() const { return tenBit_; }
    [[nodiscard]] QCheckBox* crashReportToggle() const { return crashReports_; }

protected:
    void refresh() override;

private:
    QWidget* makeAppearanceCard();
    QWidget* makePlayoutCard();
    QWidget* makePrivacyCard();
    QCheckBox* makeToggle(const char* title);

    QComboBox* theme_ = nullptr;
    QWidget* brightnessRow_ = nullptr;
    QSlider* brightness_ = nullptr;
    QCheckBox* alwaysOnTop_ = nullptr;
    QCheckBox* mutePreview_ = nullptr;
    QCheckBox* tenBit_ = nullptr;
    QComboBox* autoSave_ = nullptr;
    QCheckBox* crashReports_ = nullptr;
};

}  // namespace tv::ui
