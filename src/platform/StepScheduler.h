#pragma once
// Where main-thread waits come from: volume-ramp steps, the audio
// device-disconnect confirmation, the playout engine's GO delay, transition
// polls, END ALL clean-up and still-image playhead timers all run as steps
// scheduled after a delay, so that tests can drive them with a manual
// clock. QTimerStepScheduler is the real one. Main thread only.

#include <QObject>

#include <chrono>
#include <functional>

namespace tv::platform {

class StepScheduler {
public:
    virtual ~StepScheduler() = default;

    // Runs `step` once on the main thread when `delay` has passed, never
    // inline, and not at all when `context` is destroyed first. Steps due at
    // the same time run in the order they were scheduled.
    virtual void schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> step) = 0;
};

}  // namespace tv::platform
