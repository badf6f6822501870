#pragma once
// Makes the MIDI, LTC and Art-Net engines on the system's services, for
// the composition root to hand to the external-control manager. Main
// thread only.

#include "control/ControlEngines.h"

#include <QString>

#include <functional>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class AudioBackend;
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::control {

class NetworkPathSource;

struct ControlEngineServices {
    // Non-owning; each must outlive the engines. Null: as each engine's
    // Options says (QTimers, the shared error manager, the standard
    // defaults, no path watch).
    platform::StepScheduler* scheduler = nullptr;
    diagnostics::ErrorManager* errors = nullptr;
    platform::UserDefaults* defaults = nullptr;
    NetworkPathSource* path = nullptr;
    // Where LTC is read; null: the LTC input never starts.
    platform::AudioBackend* audioBackend = nullptr;
    // The JACK server for MIDI when the ALSA sequencer does not open
    // (empty: the one libjack picks).
    QString jackServer;
    // A DMX channel mapped to the master volume: level 0...1. Not gated by
    // the visual mapping mode, like the MIDI controller's.
    std::function<void(float level)> artNetMasterVolume;
};

[[nodiscard]] ControlEngineSet makeControlEngines(const ControlEngineServices& services);

}  // namespace tv::control
