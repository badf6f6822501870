#pragma once
// Where the MIDI engine's bytes come from: the system's MIDI layer with one
// client, a port other programs send to ("Tessaro Vanta MIDI In") and
// connections from every source. AlsaMIDIInput (the ALSA sequencer through
// RtMidi) where /dev/snd/seq opens, JackMIDIInput otherwise; tests inject
// their own. Made, opened, polled and closed on the main thread; the
// packets arrive there later, in order, never inline.

#include "model/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tv::control {

class MIDIInputBackend {
public:
    // At most this many bytes of one packet are kept.
    static constexpr int kMaxPacketBytes = 256;
    // Each a whole MIDI message as the system delivered it, in arrival order.
    using PacketHandler = std::function<void(const std::vector<QByteArray>& packets)>;

    virtual ~MIDIInputBackend() = default;
    // "ALSA" or "JACK": what the error texts name.
    [[nodiscard]] virtual QString layerName() const = 0;
    // Makes the client and the port; the failure is the layer's own text.
    [[nodiscard]] virtual model::Result<void> open(PacketHandler packets) = 0;
    // Connects the sources that are not connected yet (ours are skipped)
    // and gives the names of every source now connected, in the layer's
    // order.
    [[nodiscard]] virtual QStringList connectSources() = 0;
    // Closes the port and the client; nothing arrives afterwards.
    virtual void close() = 0;
};

// The sequencer where /dev/snd/seq opens, else JACK, chosen now. A JACK
// server named `jackServer` (empty: the one libjack picks).
[[nodiscard]] std::unique_ptr<MIDIInputBackend> makeSystemMIDIInput(const QString& jackServer = {});

}  // namespace tv::control
