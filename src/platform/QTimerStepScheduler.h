#pragma once
// StepScheduler on precise single-shot QTimers of the main thread's event
// loop (millisecond resolution; a delay is rounded to the nearest
// millisecond). Main thread only.

#include "platform/StepScheduler.h"

namespace tv::platform {

class QTimerStepScheduler final : public StepScheduler {
public:
    void schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> step) override;
};

}  // namespace tv::platform
