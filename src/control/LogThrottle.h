#pragma once
// One log line per interval for an event that a sender can repeat at will
// (a datagram refused, a message over a bound): the first event is logged at
// once, later ones at most once per interval, each line counting the events
// since the line before. It keeps two numbers whatever the senders, so a
// flood from many addresses grows neither memory nor the log.
// One thread at a time (a network queue).

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace tv::control {

class LogThrottle {
public:
    explicit LogThrottle(double interval) : interval_(interval) {}

    // Counts one event at monotonic `now` (seconds). When a line is due,
    // returns the events it stands for: this one and those not logged since
    // the last line.
    [[nodiscard]] std::optional<std::uint64_t> note(double now, std::uint64_t events = 1)
    {
        unlogged_ += events;
        if (now - lastLine_ < interval_)
            return std::nullopt;
        lastLine_ = now;
        return std::exchange(unlogged_, 0);
    }

private:
    double interval_;
    double lastLine_ = -std::numeric_limits<double>::infinity();
    std::uint64_t unlogged_ = 0;
};

}  // namespace tv::control
