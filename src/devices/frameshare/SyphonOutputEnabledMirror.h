#pragma once
// Frame sharing over PipeWire: whether the output's video source node is fed.
// The frame-sharing output switch as the frame-sharing sink reads it on its
// queue: the stored "syphon_output_enabled" setting from launch (true when
// it was never stored), then every value the frame-sharing manager assigns.
//
// Threads: any.

#include "devices/FlagMirror.h"

namespace tv::platform {
class UserDefaults;
}

namespace tv::devices {

inline constexpr char kSyphonOutputEnabledKey[] = "syphon_output_enabled";

// The process's mirror; true until loaded or set.
[[nodiscard]] FlagMirror& syphonOutputEnabledMirror();

// The launch rule: the stored setting, true when absent or not a flag.
[[nodiscard]] bool storedSyphonOutputEnabled(const platform::UserDefaults& defaults);
// Loads the stored setting into the process's mirror. Called once at
// launch, before any frame-sharing manager exists.
void loadSyphonOutputEnabledMirror(const platform::UserDefaults& defaults);

}  // namespace tv::devices
