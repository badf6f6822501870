/*
 * Receives MIDI through RtMidi's ALSA layer. open makes a virtual port; connectSources opens one
 * more input per listed source and keeps them in sources_, keyed by port name. Every input shares
 * the static received callback, which posts each message to the main thread through mainContext_.
 * connectSources needs a prior open, since it lists ports through the virtual port.
 */
#include "control/midi/AlsaMIDIInput.h"

#include "diagnostics/AppLogger.h"

#include <QFile>

#include <rtmidi/RtMidi.h>

#include <algorithm>

namespace tv::control {

namespace {

std::unique_ptr<RtMidiIn> makeAlsaInput(RtMidiIn::RtMidiCallback callback, void* self)
{
    auto input = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, AlsaMIDIInput::kClientName);
    input->ignoreTypes(false, false, true);  // SysEx and timecode in, active sensing out
    input->setCallback(callback, self);
    return input;
}

}  // namespace

AlsaMIDIInput::AlsaMIDIInput() = default;

AlsaMIDIInput::~AlsaMIDIInput() { close(); }

bool AlsaMIDIInput::sequencerAvailable()
{
    QFile sequencer(QStringLiteral("/dev/snd/seq"));
    return sequencer.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

model::Result<void> AlsaMIDIInput::open(PacketHandler packets)
{
    close();
    handler_ = std::move(packets);
    // Made before the port, so received has a context to post to; once close resets it, received
    // drops messages.
    mainContext_ = std::make_unique<QObject>();
    try {
        virtualPort_ = makeAlsaInput(&AlsaMIDIInput::received, this);
        virtualPort_->openVirtualPort(kPortName);
    } catch (const RtMidiError& error) {
        // Undoes a half-made open.
        close();
        return model::fail(QString::fromStdString(error.getMessage()));
    }
    return {};
}

QStringList AlsaMIDIInput::connectSources()
{
    QStringList names;
    if (!virtualPort_)
        return names;
    try {
        // Rebuilt on each poll: names found again move over from sources_, new names get a fresh
        // input, and the assignment below destroys the rest.
        std::map<std::string, std::unique_ptr<RtMidiIn>> kept;
        const unsigned int count = virtualPort_->getPortCount();
        for (unsigned int i = 0; i < count; ++i) {
            std::string name = virtualPort_->getPortName(i);
            if (name.empty())
                name = "MIDI Source " + std::to_string(i + 1);
            // Any port whose name contains our client name, our virtual port included, is skipped.
            if (name.find(kClientName) != std::string::npos)
                continue;  // ours
            auto existing = sources_.find(name);
            if (existing != sources_.end()) {
                kept.emplace(name, std::move(existing->second));
            } else {
                auto input = makeAlsaInput(&AlsaMIDIInput::received, this);
                // If this throws, the catch logs the error and the names appended so far are
                // returned.
                input->openPort(i, kPortName);
                kept.emplace(name, std::move(input));
            }
            names.append(QString::fromStdString(name));
        }
        sources_ = std::move(kept);  // sources gone from the list close here
    } catch (const RtMidiError& error) {
        qCWarning(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[MIDIEngine] Could not connect the MIDI sources: %1")
                   .arg(QString::fromStdString(error.getMessage()));
    }
    return names;
}

void AlsaMIDIInput::close()
{
    // Closing joins each input's thread: no callback runs afterwards.
    sources_.clear();
    virtualPort_.reset();
    mainContext_.reset();
}

void AlsaMIDIInput::received(double /*stamp*/, std::vector<unsigned char>* message, void* self)
{
    auto* input = static_cast<AlsaMIDIInput*>(self);
    if (!message || message->empty() || !input->mainContext_)
        return;
    // Longer messages, such as large SysEx, are cut to kMaxPacketBytes.
    const auto size = qsizetype(std::min<std::size_t>(message->size(), kMaxPacketBytes));
    std::vector<QByteArray> batch{QByteArray(reinterpret_cast<const char*>(message->data()), size)};
    // The handler and batch are captured by value; destroying mainContext_ drops queued calls not
    // yet run.
    QMetaObject::invokeMethod(
        input->mainContext_.get(), [handler = input->handler_, batch = std::move(batch)] {
            if (handler)
                handler(batch);
        },
        Qt::QueuedConnection);
}

}  // namespace tv::control
