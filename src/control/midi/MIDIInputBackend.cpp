/*
 * Picks the MIDI input backend at each call: ALSA when the sequencer is available, otherwise JACK
 * on the named server.
 */
#include "control/midi/MIDIInputBackend.h"

#include "control/midi/AlsaMIDIInput.h"
#include "control/midi/JackMIDIInput.h"

namespace tv::control {

std::unique_ptr<MIDIInputBackend> makeSystemMIDIInput(const QString& jackServer)
{
    if (AlsaMIDIInput::sequencerAvailable())
        return std::make_unique<AlsaMIDIInput>();
    return std::make_unique<JackMIDIInput>(jackServer);
}

}  // namespace tv::control
