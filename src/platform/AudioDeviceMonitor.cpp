/*
 * Holds the listener registrations, the last device list seen and the poll timer, and touches them
 * only in blocks run synchronously on the serial queue, so calls from different threads are
 * serialised. Each change goes to every listener as a queued call on its context object. A shared
 * active flag lets removal and destruction silence calls that are already queued.
 */
#include "platform/AudioDeviceMonitor.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace tv::platform {

const QString AudioDeviceMonitor::kQueueLabel = QStringLiteral("com.tessaro.audioDeviceMonitor");

namespace {

const QString kUnavailableText = QStringLiteral("Audio device monitoring is unavailable: %1");
const QString kNoListenerText = QStringLiteral("a listener and a context object are needed");

}  // namespace

AudioDeviceMonitor::AudioDeviceMonitor(AudioDeviceListSource& source, std::chrono::milliseconds pollInterval)
    : source_(source)
    , pollInterval_(pollInterval)
    , queue_(kQueueLabel, SerialQueue::Priority::utility)
{
}

AudioDeviceMonitor::~AudioDeviceMonitor()
{
    // Stops the timer and clears every active flag while the queue still runs, so no later poll
    // starts and no queued listener call acts on the old registrations.
    queue_.sync([this] {
        if (timerId_ != 0)
            queue_.cancelTimer(timerId_);
        timerId_ = 0;
        for (Registration& registration : registrations_)
            registration.active->store(false);
        registrations_.clear();
    });
}

model::Result<AudioDeviceListenerId> AudioDeviceMonitor::addListener(QObject* context, Listener listener)
{
    if (!context || !listener)
        return model::fail(kUnavailableText.arg(kNoListenerText));
    // This is a placeholder; both paths inside the block overwrite it.
    model::Result<AudioDeviceListenerId> outcome = model::fail(QString());
    queue_.sync([&] {
        auto devices = source_.devices();
        if (!devices) {
            outcome = model::fail(kUnavailableText.arg(devices.error()));
            return;
        }
        // Listeners already there hear of a change this read happens to find.
        if (*devices != lastDevices_)
            publish(*devices);
        const AudioDeviceListenerId id{++lastListenerId_};
        registrations_.push_back({id, context, std::move(listener), std::make_shared<std::atomic<bool>>(true)});
        // Only the first listener starts the timer; removeListener and publish cancel it once no
        // listener is left.
        if (timerId_ == 0)
            timerId_ = queue_.startTimer(pollInterval_, [this] { poll(); });
        outcome = id;
    });
    return outcome;
}

void AudioDeviceMonitor::removeListener(AudioDeviceListenerId id)
{
    queue_.sync([&] {
        const auto found = std::find_if(registrations_.begin(), registrations_.end(),
                                        [id](const Registration& registration) { return registration.id == id; });
        if (found == registrations_.end())
            return;
        found->active->store(false);
        registrations_.erase(found);
        if (registrations_.empty() && timerId_ != 0) {
            queue_.cancelTimer(timerId_);
            timerId_ = 0;
        }
    });
}

void AudioDeviceMonitor::pollNow()
{
    queue_.sync([this] { poll(); });
}

void AudioDeviceMonitor::poll()
{
    auto devices = source_.devices();
    // A failed read counts as an empty list, so the listeners hear that every device went away.
    AudioDeviceList current = devices ? std::move(*devices) : AudioDeviceList{};
    if (current != lastDevices_)
        publish(current);
}

void AudioDeviceMonitor::publish(const AudioDeviceList& devices)
{
    // Stored first, so that the next poll compares against this list.
    lastDevices_ = devices;
    // Registrations whose context object was destroyed are dropped here, on the next change, and
    // not when the object is destroyed.
    std::erase_if(registrations_, [](const Registration& registration) { return registration.context.isNull(); });
    if (registrations_.empty() && timerId_ != 0) {
        queue_.cancelTimer(timerId_);
        timerId_ = 0;
    }
    for (const Registration& registration : registrations_) {
        QMetaObject::invokeMethod(
            registration.context.data(),
            [listener = registration.listener, active = registration.active, devices] {
                if (active->load())
                    listener(devices);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace tv::platform
