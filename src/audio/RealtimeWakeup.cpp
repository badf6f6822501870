#include "audio/RealtimeWakeup.h"

#include <cerrno>
#include <ctime>

namespace tv::audio {

RealtimeWakeup::RealtimeWakeup() { sem_init(&semaphore_, 0, 0); }

RealtimeWakeup::~RealtimeWakeup() { sem_destroy(&semaphore_); }

void RealtimeWakeup::signal()
{
    // A count that would overflow (nobody waited for a very long time)
    // fails harmlessly: the worker wakes anyway.
    sem_post(&semaphore_);
}

void RealtimeWakeup::wait(std::chrono::milliseconds timeout)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    deadline.tv_sec += static_cast<time_t>(nanos / 1'000'000'000);
    deadline.tv_nsec += static_cast<long>(nanos % 1'000'000'000);
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    while (sem_clockwait(&semaphore_, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR)
            return;  // timed out
    }
    // Take the signals that piled up while the worker was busy.
    while (sem_trywait(&semaphore_) == 0) {
    }
}

}  // namespace tv::audio
