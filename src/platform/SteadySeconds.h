#pragma once
// The steady clock in seconds: the default host clock of the senders,
// sinks and renderers that take an injectable clock. Any thread.

#include <chrono>

namespace tv::platform {

inline double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace tv::platform
