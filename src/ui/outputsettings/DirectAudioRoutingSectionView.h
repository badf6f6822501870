#pragma once
// DirectAudioRoutingSectionView: the program's audio output device
// (automatic, or one device locked directly), its health and failover, a
// Dante device's note, and the rescan of displays and audio devices.
//
// The device list is read when the section is shown, when the picker
// opens, when the device monitor reports a change and on the rescan, never
// per redraw: a listing may wait on the audio server.
//
// The rescan rebuilds the outputs from the connected screens, which drops
// every output's name, patch, custom size, fit, signal, warp and overlaps;
// with outputs present it asks first (Cancel is the default) and, refused,
// changes no output. The audio device rescan runs either way. Main thread.

#include "audio/AudioDeviceInfo.h"
#include "ui/common/CoalescedRefresh.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QMessageBox;

namespace tv::audio {
class AudioEngine;
}
namespace tv::output {
class OutputRoutingManager;
}
namespace tv::platform {
class AudioDeviceMonitor;
}

namespace tv::ui {

class CardButton;

class DirectAudioRoutingSectionView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kAutoRoute = QStringLiteral("Auto-Route (Follow Selected Video Screen)");
    static inline const QString kRefreshTitle = QStringLiteral("Refresh Connected Displays & Audio Rigs");

    struct Options {
        // The output devices now; none: the tone generator's list of the system's devices.
        std::function<std::vector<audio::AudioDeviceInfo>()> listDevices;
        // Tells when devices come and go; null: not followed.
        platform::AudioDeviceMonitor* monitor = nullptr;
        // Asks before the outputs are rebuilt and hands the answer (true:
        // rebuild) to `answer`, now or on a later turn; none:
        // refreshQuestion() opened over the section.
        std::function<void(QWidget* parent, qsizetype outputCount, std::function<void(bool)> answer)> confirmRebuild;
    };

    // `routing` may be null: the rescan then only re-examines the audio devices.
    DirectAudioRoutingSectionView(audio::AudioEngine& engine, output::OutputRoutingManager* routing, Options options,
                                  QWidget* parent = nullptr);
    ~DirectAudioRoutingSectionView() override;

    // The question before the outputs are rebuilt, Cancel the default.
    [[nodiscard]] static QMessageBox* refreshQuestion(QWidget* parent, qsizetype outputCount);

    void refresh();
    // Reads the system's device list again (and redraws).
    void reloadDevices();
    // The rescan button's action: returns at once; with outputs present the
    // rescan waits for the question's answer.
    void refreshConnected();

    [[nodiscard]] QComboBox* devicePicker() const;
    [[nodiscard]] QLabel* healthBadge() const { return health_; }
    [[nodiscard]] QLabel* lockBadge() const { return lock_; }
    [[nodiscard]] QWidget* danteNote() const { return dante_; }
    [[nodiscard]] QLabel* failoverMessage() const { return failover_; }
    [[nodiscard]] CardButton* refreshButton() const { return refresh_; }
    [[nodiscard]] int deviceReads() const { return deviceReads_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Picker;

    [[nodiscard]] bool selectedIsDante() const;
    void finishRefresh(bool rebuildOutputs);

    audio::AudioEngine& engine_;
    QPointer<output::OutputRoutingManager> routing_;
    Options options_;
    std::vector<audio::AudioDeviceInfo> devices_;
    int deviceReads_ = 0;
    quint64 monitorListener_ = 0;
    CoalescedRefresh refreshSoon_{this, [this] { refresh(); }};

    QLabel* health_ = nullptr;
    Picker* picker_ = nullptr;
    QLabel* lock_ = nullptr;
    QWidget* dante_ = nullptr;
    QLabel* failover_ = nullptr;
    CardButton* refresh_ = nullptr;
};

}  // namespace tv::ui
