#pragma once
// Wakes a worker thread from the real-time audio thread: signal() is a POSIX
// semaphore post, which takes no lock and never blocks (it is
// async-signal-safe), so the render callback may call it; the worker sleeps
// in wait() until signalled or until the timeout passes.
// signal() from any thread; wait() from the one worker thread.

#include <semaphore.h>

#include <chrono>

namespace tv::audio {

class RealtimeWakeup {
public:
    RealtimeWakeup();
    ~RealtimeWakeup();

    RealtimeWakeup(const RealtimeWakeup&) = delete;
    RealtimeWakeup& operator=(const RealtimeWakeup&) = delete;

    void signal();
    // Returns after a signal() or after `timeout`; several signals given
    // while the worker was busy are taken together.
    void wait(std::chrono::milliseconds timeout);

private:
    sem_t semaphore_;
};

}  // namespace tv::audio
