#pragma once
// MIDI from the ALSA sequencer through RtMidi 5: a virtual port "Tessaro
// Vanta MIDI In" that other programs send to, and one RtMidiIn per source.
// SysEx and timecode are let through (full-frame and quarter-frame MTC);
// active sensing is not. Each message is one packet, posted from RtMidi's
// thread to the main thread. Main thread, as MIDIInputBackend says.

#include "control/midi/MIDIInputBackend.h"

#include <QObject>

#include <map>
#include <memory>
#include <string>

class RtMidiIn;

namespace tv::control {

class AlsaMIDIInput final : public MIDIInputBackend {
public:
    static constexpr char kClientName[] = "Tessaro Vanta MIDI Client";
    static constexpr char kPortName[] = "Tessaro Vanta MIDI In";

    AlsaMIDIInput();
    ~AlsaMIDIInput() override;

    // Whether the sequencer device opens on this machine.
    [[nodiscard]] static bool sequencerAvailable();

    [[nodiscard]] QString layerName() const override { return QStringLiteral("ALSA"); }
    [[nodiscard]] model::Result<void> open(PacketHandler packets) override;
    [[nodiscard]] QStringList connectSources() override;
    void close() override;

private:
    static void received(double stamp, std::vector<unsigned char>* message, void* self);

    std::unique_ptr<QObject> mainContext_;
    PacketHandler handler_;
    std::unique_ptr<RtMidiIn> virtualPort_;
    std::map<std::string, std::unique_ptr<RtMidiIn>> sources_;  // by port name
};

}  // namespace tv::control
