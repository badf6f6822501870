#pragma once
// Finds changes of the audio device list by polling a device-list source
// on a timer (RtAudio tells nothing when a device comes or goes) and tells
// the registered listeners, each on its own context object's thread, with
// the new list. The timer runs only while someone listens.
// Any non-real-time thread; listeners run on their context's thread.

#include "model/Result.h"
#include "platform/AudioDeviceInfo.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/SerialQueue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tv::platform {

struct AudioDeviceListenerId {
    quint64 value = 0;  // 0 names no registration

    friend bool operator==(const AudioDeviceListenerId&, const AudioDeviceListenerId&) = default;
};

class AudioDeviceMonitor {
public:
    using Listener = std::function<void(const AudioDeviceList& devices)>;

    static constexpr std::chrono::milliseconds kDefaultPollInterval{1000};
    static const QString kQueueLabel;  // "com.tessaro.audioDeviceMonitor"

    // `source` is not owned and must outlive the monitor.
    explicit AudioDeviceMonitor(AudioDeviceListSource& source,
                                std::chrono::milliseconds pollInterval = kDefaultPollInterval);
    ~AudioDeviceMonitor();

    AudioDeviceMonitor(const AudioDeviceMonitor&) = delete;
    AudioDeviceMonitor& operator=(const AudioDeviceMonitor&) = delete;

    // Calls `listener` on `context`'s thread whenever the list differs from
    // the one seen before, until removed or until `context` is destroyed.
    // Reads the list at once as the starting point, so registration fails
    // when the list cannot be read then, or without a listener or context.
    [[nodiscard]] model::Result<AudioDeviceListenerId> addListener(QObject* context, Listener listener);
    // No call of that listener starts after this returns when it runs on
    // the listener's context thread. Unknown ids are ignored.
    void removeListener(AudioDeviceListenerId id);

    // Reads the list now, and tells the listeners when it changed. A list
    // that cannot be read counts as empty: the devices are not usable then.
    void pollNow();

private:
    struct Registration {
        AudioDeviceListenerId id;
        QPointer<QObject> context;
        Listener listener;
        std::shared_ptr<std::atomic<bool>> active;  // shared with calls queued to the context
    };

    // On the queue only.
    void poll();
    void publish(const AudioDeviceList& devices);

    AudioDeviceListSource& source_;
    const std::chrono::milliseconds pollInterval_;

    // On the queue only.
    std::vector<Registration> registrations_;
    AudioDeviceList lastDevices_;
    int timerId_ = 0;
    quint64 lastListenerId_ = 0;

    // Last, so that it stops (running what it still holds) before the state above goes.
    SerialQueue queue_;
};

}  // namespace tv::platform
