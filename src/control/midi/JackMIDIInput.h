#pragma once
// MIDI from a JACK server: one client "Tessaro Vanta MIDI Client" with one
// input port "Tessaro Vanta MIDI In" that every other client's MIDI outputs
// are connected to. The process callback copies each event into a
// preallocated ring and wakes a forwarder thread, which hands the packets
// to the main thread in order. Clients are opened and closed through
// platform::openJackClient, never RtMidi's JACK API, which opens and
// closes clients outside the process-wide lock and can hang the server.
// Main thread, as MIDIInputBackend says.

#include "audio/RealtimeWakeup.h"
#include "audio/SpscRing.h"
#include "control/midi/MIDIInputBackend.h"
#include "platform/JackClient.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace tv::control {

class JackMIDIInput final : public MIDIInputBackend {
public:
    static constexpr char kClientName[] = "Tessaro Vanta MIDI Client";
    static constexpr char kPortName[] = "Tessaro Vanta MIDI In";
    // Packets the ring holds between two forwards; beyond it they are
    // dropped and counted.
    static constexpr std::size_t kRingCapacity = 1024;

    // `serverName` empty: the server libjack picks.
    explicit JackMIDIInput(QString serverName = {});
    ~JackMIDIInput() override;

    [[nodiscard]] QString layerName() const override { return QStringLiteral("JACK"); }
    [[nodiscard]] model::Result<void> open(PacketHandler packets) override;
    [[nodiscard]] QStringList connectSources() override;
    void close() override;

    // "client:port" of our input port; empty while closed.
    [[nodiscard]] QString fullPortName() const;
    // Packets dropped because the ring was full.
    [[nodiscard]] std::uint64_t overflowCount() const { return overflow_.load(); }

private:
    struct Packet {
        quint16 size = 0;
        std::array<quint8, kMaxPacketBytes> bytes{};
    };

    static int processThunk(unsigned int frameCount, void* self);
    void process(unsigned int frameCount);  // JACK's process thread
    void forward();                         // the forwarder thread

    QString serverName_;
    platform::JackClientHandle client_;
    void* port_ = nullptr;  // jack_port_t*, owned by the client
    audio::SpscRing<Packet> ring_{kRingCapacity};
    audio::RealtimeWakeup wakeup_;
    std::atomic<bool> forwarding_{false};
    std::atomic<std::uint64_t> overflow_{0};
    std::thread forwarder_;
    std::unique_ptr<QObject> mainContext_;  // the packets are posted to it; dies with close()
    PacketHandler handler_;
};

}  // namespace tv::control
