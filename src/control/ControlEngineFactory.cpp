/*
 * Builds the MIDI, LTC and Art-Net engines, giving each the same scheduler, error manager and
 * defaults from the services; every engine takes its Options by move, and the returned set always
 * holds all three.
 */
#include "control/ControlEngineFactory.h"

#include "control/artnet/ArtNetInput.h"
#include "control/ltc/LTCEngine.h"
#include "control/midi/MIDIEngine.h"

namespace tv::control {

ControlEngineSet makeControlEngines(const ControlEngineServices& services)
{
    ControlEngineSet engines;

    MIDIEngine::Options midi;
    midi.scheduler = services.scheduler;
    midi.errors = services.errors;
    midi.defaults = services.defaults;
    // The lambda holds its own copy of the server name, so the engine can make its backend later
    // without the services record.
    midi.makeBackend = [server = services.jackServer] { return makeSystemMIDIInput(server); };
    engines.midi = std::make_unique<MIDIEngine>(std::move(midi));

    LTCEngine::Options ltc;
    ltc.backend = services.audioBackend;
    ltc.scheduler = services.scheduler;
    ltc.errors = services.errors;
    ltc.defaults = services.defaults;
    engines.ltc = std::make_unique<LTCEngine>(std::move(ltc));

    ArtNetInput::Options artNet;
    artNet.server.scheduler = services.scheduler;
    artNet.server.errors = services.errors;
    artNet.server.defaults = services.defaults;
    artNet.server.path = services.path;
    artNet.defaults = services.defaults;
    auto input = std::make_unique<ArtNetInput>(std::move(artNet));
    // Set on the concrete input before it becomes an ArtNetLink, whose interface has no such
    // setter.
    input->setMasterVolumeHandler(services.artNetMasterVolume);
    engines.artNet = std::move(input);
    return engines;
}

}  // namespace tv::control
