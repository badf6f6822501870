#pragma once
// The wait before each automatic reconnection of a link that failed (the
// UDP listeners, the SDI output, frame sharing, the NDI sender): 2, 4, 8,
// 16, 16, ... s, doubling from the first attempt up to a cap. It counts the
// attempts and says how long to wait; the owner schedules the retry on its
// own clock and starts again from the first delay when the link comes up or
// the operator retries at once. Owner's thread only.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace tv::platform {

class ReconnectBackOff {
public:
    static constexpr std::chrono::seconds kFirstDelay{2};
    static constexpr std::chrono::seconds kMaximumDelay{16};

    // The wait before attempt `attempt` (1-based): 2^attempt seconds up to
    // the cap; the first delay for 0 and below.
    [[nodiscard]] static constexpr std::chrono::seconds delayFor(int attempt)
    {
        // Past this the doubling already passes the cap (and would overflow).
        constexpr int kCappedExponent = 5;
        const int exponent = std::clamp(attempt, 1, kCappedExponent);
        return std::min(std::chrono::seconds(std::int64_t(1) << exponent), kMaximumDelay);
    }

    // Counts one more attempt and returns how long to wait before it.
    [[nodiscard]] std::chrono::seconds next()
    {
        if (attempt_ < kMaximumAttempt)
            ++attempt_;
        return delayFor(attempt_);
    }
    // The link is up, or the operator retries now: the next wait is the first.
    void reset() { attempt_ = 0; }

    // Attempts counted since the last reset.
    [[nodiscard]] int attempt() const { return attempt_; }
    void setAttempt(int attempt) { attempt_ = std::clamp(attempt, 0, kMaximumAttempt); }

private:
    // The count stops here rather than overflow; the delay stays at the cap.
    static constexpr int kMaximumAttempt = 1 << 30;
    int attempt_ = 0;
};

}  // namespace tv::platform
