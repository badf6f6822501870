#pragma once
// The one shared audio graph of media playback: every media player owns one
// AudioPlayerNode of this engine; the main mixer sums the nodes into the
// current output device's stream, and a tap on the mixer hands every mixed
// 1024-frame block to the NDI output (the `ndiManager` receiver).
//
// Graph changes run on the control queue "com.tessaro.masterAudioEngine.control":
// the public operations below run there synchronously (the caller waits), or
// inline when the caller already runs on that queue. Failures are reported
// through the error manager on the main thread. The engine restarts itself
// when its stream reports the device disconnected and when the device list
// shows the output device's format changed; after every restart and every
// carried-out device change it emits didRestart() (the
// "MasterAudioEngineDidRestartNotification"), from the control queue.
//
// Every restart and device change discards the scheduled buffers of every
// node (their completions report `discarded`); playing nodes keep playing
// and their players reschedule when told of the restart.
//
// Any thread for the public operations; the engine object itself lives on
// the main thread.

#include "audio/AudioMixGraph.h"
#include "audio/AudioPlayerNode.h"
#include "audio/MixerTapReceiver.h"
#include "model/PlanarAudioBuffer.h"
#include "model/Result.h"
#include "platform/AudioBackend.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/AudioOutputStream.h"
#include "platform/SerialQueue.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::audio {

class MasterAudioEngine final : public QObject {
    Q_OBJECT

public:
    static const QString kDidRestartNotification;  // "MasterAudioEngineDidRestartNotification"
    static const QString kControlQueueLabel;       // "com.tessaro.masterAudioEngine.control"
    static const QString kStartFailedTitle;        // "Audio Engine Failed to Start"
    static const QString kDeviceChangeFailedTitle;  // "Audio Output Device Change Failed"
    static const QString kRestartLogText;

    static constexpr quint32 kNoDevice = 0;  // the default output

    struct Options {
        // Where failures are reported; the shared manager when null.
        diagnostics::ErrorManager* errorManager = nullptr;
        // How often the device list is read to find format changes; 0: never.
        // Under JACK every read opens a client: keep it slow.
        std::chrono::milliseconds deviceListPollInterval = platform::AudioDeviceMonitor::kDefaultPollInterval;
        int periodFrames = platform::kDefaultAudioPeriodFrames;
        QString clientName = QStringLiteral("Tessaro Vanta");  // as JACK shows it
    };

    struct PlayerNodeEntry {
        QUuid id;  // the player's audio identifier
        std::shared_ptr<AudioPlayerNode> node;
    };

    // The process-wide engine on the system audio backend, made on first use.
    [[nodiscard]] static MasterAudioEngine& shared();

    // Opens and starts the output on `backend`'s default output device.
    // `backend` is not owned and must outlive the engine.
    MasterAudioEngine(platform::AudioBackend& backend, Options options, QObject* parent = nullptr);
    ~MasterAudioEngine() override;

    MasterAudioEngine(const MasterAudioEngine&) = delete;
    MasterAudioEngine& operator=(const MasterAudioEngine&) = delete;

    // The mixer tap's receiver, held weakly; none leaves the tap idle.
    void setNdiManager(std::weak_ptr<MixerTapReceiver> receiver);
    [[nodiscard]] std::shared_ptr<MixerTapReceiver> ndiManager() const;

    // A new node in the mixer's default format (stereo at the output rate),
    // stopped, under a new random id.
    [[nodiscard]] PlayerNodeEntry makePlayerNode();
    // Stops the node and takes it out of the graph; an unknown id does nothing.
    // Once the application object is gone it does nothing either: the
    // control queue runs no task then.
    void removePlayerNode(const QUuid& id);
    // Gives the node a new format (1 to 64 channels, a positive rate); a
    // playing node is stopped before and played again after. An unknown id
    // or an unusable format does nothing.
    void reconnectPlayerNode(const QUuid& id, const model::AudioFormat& format);
    // The output device's channel count; 0 while no output is open.
    [[nodiscard]] qint64 outputChannelCount();
    // Routes the output to the device (a platform device id). 0 and the
    // current device are ignored. A device that cannot be opened is
    // reported and the output goes back to the previous device (the
    // default output when there was none chosen).
    void selectOutputDevice(quint32 deviceId);
    // Stops, reopens the output with its current hardware format,
    // reconnects every node, resumes the playing ones and emits didRestart().
    void restartAfterConfigurationChange();

    // The device chosen last; 0 while the default output is used.
    [[nodiscard]] quint32 currentDeviceID();
    [[nodiscard]] bool isRunning() const { return running_.load(std::memory_order_acquire); }
    // The render statistics with the output stream's underflow count.
    struct Statistics {
        AudioRenderStatistics render;
        std::int64_t underflows = 0;  // of the current output stream
    };
    [[nodiscard]] Statistics statistics();

Q_SIGNALS:
    // "MasterAudioEngineDidRestartNotification"; emitted on the control queue.
    void didRestart();

private:
    template <typename Work>
    auto onControlQueue(Work&& work);

    // Control queue (or the constructor, before the engine is shared).
    void connectMixerToOutput();
    void installMixerTap();
    void start();
    void stopOutput();
    void closeOutput();
    [[nodiscard]] model::Result<void> openOutput(quint32 deviceId);
    void handleStreamError(const platform::AudioStreamError& error);
    void handleDeviceList(const platform::AudioDeviceList& devices);
    void reportError(const QString& title, const QString& message) const;
    void dismissBanner() const;

    // The device an id stands for in `devices` (0: the default output).
    struct WatchedDevice {
        quint32 id = 0;
        int outputChannels = 0;
        int preferredSampleRate = 0;
        friend bool operator==(const WatchedDevice&, const WatchedDevice&) = default;
    };
    [[nodiscard]] static std::optional<WatchedDevice> watchedDeviceIn(const platform::AudioDeviceList& devices,
                                                                      quint32 deviceId);

    platform::AudioBackend& backend_;
    const Options options_;
    QPointer<diagnostics::ErrorManager> errorManager_;

    mutable std::mutex ndiMutex_;
    std::weak_ptr<MixerTapReceiver> ndiManager_;

    AudioMixGraph graph_;

    // Control queue only.
    QHash<QUuid, std::shared_ptr<AudioPlayerNode>> playerNodes_;
    quint32 currentDeviceID_ = 0;
    std::unique_ptr<platform::AudioOutputStream> stream_;
    QString lastOutputError_;                     // why the last open failed
    std::optional<WatchedDevice> watchedDevice_;  // the device the output was last opened for
    int mixerChannels_ = 2;
    double mixerRate_ = platform::kDefaultAudioSampleRate;
    std::atomic<bool> running_{false};

    platform::SerialQueue controlQueue_;
    std::unique_ptr<platform::AudioDeviceMonitor> deviceMonitor_;  // before the queue goes
};

}  // namespace tv::audio
