#pragma once
// The audio backend the whole process plays through: RtAudio on the first of
// JACK, PulseAudio and ALSA that lists a device, or, when none does, a
// real-time null backend, so that playback keeps its clock on a machine
// without sound. Made on first use and kept for the life of the process.
// Any non-real-time thread.

#include "platform/AudioBackend.h"

#include <QString>

namespace tv::platform {

[[nodiscard]] AudioBackend& systemAudioBackend();

// Why the null backend stands in; empty while a real audio system is used.
[[nodiscard]] QString systemAudioBackendFallbackReason();

}  // namespace tv::platform
