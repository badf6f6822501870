#pragma once
// Carries a stream's errors from the thread that finds them to the owner's
// error callback, as a queued call on the owner's context object, and drops
// them for good once the stream is closed. report() from any thread but a
// real-time one (it allocates); disable() from the owner's thread.

#include "platform/AudioStream.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace tv::platform {

class AudioStreamErrorReporter {
public:
    explicit AudioStreamErrorReporter(AudioStreamCallbacks callbacks);
    ~AudioStreamErrorReporter();

    AudioStreamErrorReporter(const AudioStreamErrorReporter&) = delete;
    AudioStreamErrorReporter& operator=(const AudioStreamErrorReporter&) = delete;

    void report(AudioStreamError error) const;
    // No error reaches the callback after this, also none already queued
    // when disable() runs on the context's thread.
    void disable();

private:
    std::function<void(const AudioStreamError&)> callback_;
    QPointer<QObject> context_;
    std::shared_ptr<std::atomic<bool>> enabled_;
};

}  // namespace tv::platform
