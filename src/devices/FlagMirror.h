#pragma once
// FlagMirror: a flag that the main thread publishes and a background queue
// reads every frame, kept behind a lock of its own so the reader never
// touches the publisher's state.
//
// Threads: any.

#include <mutex>

namespace tv::devices {

class FlagMirror {
public:
    explicit FlagMirror(bool initial) : value_(initial) {}
    FlagMirror(const FlagMirror&) = delete;
    FlagMirror& operator=(const FlagMirror&) = delete;

    [[nodiscard]] bool value() const
    {
        std::lock_guard guard(lock_);
        return value_;
    }

    void set(bool value)
    {
        std::lock_guard guard(lock_);
        value_ = value;
    }

private:
    mutable std::mutex lock_;
    bool value_;  // guarded by lock_
};

}  // namespace tv::devices
