#pragma once
// The timecode settings tab: chase, the LTC audio tap (its switch follows
// the engine's running flag), its input and rate, and the LTC and MTC
// readouts. The input list is asked for when the picker opens, never per
// redraw: the readout redraws 30 times a second and a listing may wait for
// the audio server. Main thread only.

#include "ui/preferences/SettingsTabKit.h"

#include <QComboBox>
#include <QPointer>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;

namespace tv::control {
class ExternalControlManager;
class LTCEngine;
class MIDIEngine;
}  // namespace tv::control

namespace tv::platform {
class AudioDeviceMonitor;
}

namespace tv::ui {

// A picker that fills itself just before it opens.
class RefillingPicker final : public QComboBox {
    Q_OBJECT

public:
    explicit RefillingPicker(std::function<void()> refill, QWidget* parent = nullptr)
        : QComboBox(parent), refill_(std::move(refill))
    {
    }
    void showPopup() override
    {
        refill_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> refill_;
};

class TimecodeSettingsTab final : public SettingsTab {
    Q_OBJECT

public:
    // `ltc` and `midi` may be null (an input this machine lacks).
    TimecodeSettingsTab(const PanelServices& services, control::ExternalControlManager& manager,
                        control::LTCEngine* ltc, control::MIDIEngine* midi, QWidget* parent = nullptr);
    ~TimecodeSettingsTab() override;

    // Asks the engine for its inputs again (the picker does on opening).
    void refillDevices();
    [[nodiscard]] int deviceListings() const { return deviceListings_; }

protected:
    void refresh() override;

private:
    struct ReadoutBox {
        QFrame* frame = nullptr;
        QLabel* text = nullptr;
        QLabel* status = nullptr;
    };
    ReadoutBox readout(QBoxLayout* into, const QString& caption, const QString& name);
    void showReadout(ReadoutBox& box, const QString& text, bool green, const QString& status);

    Guarded<control::ExternalControlManager> manager_;
    Guarded<control::LTCEngine> ltc_;
    Guarded<control::MIDIEngine> midi_;
    QCheckBox* chaseToggle_ = nullptr;
    QCheckBox* ltcToggle_ = nullptr;
    RefillingPicker* devicePicker_ = nullptr;
    QComboBox* ratePicker_ = nullptr;
    ReadoutBox ltcBox_;
    ReadoutBox mtcBox_;
    int deviceListings_ = 0;
    platform::AudioDeviceMonitor* monitor_ = nullptr;
    quint64 monitorListener_ = 0;
};

}  // namespace tv::ui
