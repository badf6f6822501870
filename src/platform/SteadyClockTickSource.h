#pragma once
// Ticks at a fixed rate on std::chrono::steady_clock, the display refresh
// stand-in of a DisplayLink. A tick that comes too late is not made up: after
// a stall the next tick is one period after the late one, never a burst.
// Made paused. Thread rules as DisplayLinkTickSource.

#include "platform/DisplayLinkTickSource.h"

#include <condition_variable>
#include <mutex>

namespace tv::platform {

class SteadyClockTickSource final : public DisplayLinkTickSource {
public:
    // `ticksPerSecond` that is not a finite number above 0 counts as
    // kFallbackTicksPerSecond.
    explicit SteadyClockTickSource(double ticksPerSecond);

    static constexpr double kFallbackTicksPerSecond = 60.0;

    [[nodiscard]] Clock::duration period() const { return period_; }

    std::optional<Clock::time_point> waitForNextTick() override;
    void setPaused(bool paused) override;
    void close() override;

private:
    const Clock::duration period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool paused_ = true;
    bool closed_ = false;
    // When the next tick is due; none until the first wait after a resume,
    // which starts the rhythm one period from then.
    std::optional<Clock::time_point> nextDeadline_;
};

}  // namespace tv::platform
