#pragma once
// Where the master audio settings' waits come from: the volume-ramp steps
// and the device-disconnect confirmation run as main-thread steps scheduled
// after a delay, so that tests can drive them with a manual clock.
// QTimerStepScheduler is the real one. Main thread only.

#include <QObject>

#include <chrono>
#include <functional>

namespace tv::audio {

class StepScheduler {
public:
    virtual ~StepScheduler() = default;

    // Runs `step` once on the main thread when `delay` has passed, never
    // inline, and not at all when `context` is destroyed first. Steps due at
    // the same time run in the order they were scheduled.
    virtual void schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> step) = 0;
};

}  // namespace tv::audio
