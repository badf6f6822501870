#pragma once
// The MIDI, LTC and Art-Net engines as the external-control manager drives
// them and hears from them. Each engine implements its link; the manager
// owns the engine through it, hands it its events once, switches it, gives
// it the mapping lists it keeps (the manager stores them) and reads what
// the playout side and the timecode following need. An absent engine (a
// null link) is an input that never runs. Every call and every event is on
// the main thread (an engine hops there from its MIDI, audio or network
// thread itself).

#include "model/ArtNetDMXMapping.h"
#include "model/MIDIActionType.h"
#include "model/MIDICCMapping.h"
#include "model/MIDINoteMapping.h"
#include "model/SMPTETimecode.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv::control {

// What every engine reports back.
struct ControlEngineEvents {
    // A matched note or controller mapping, or a DMX channel that fired.
    std::function<void(model::MIDIActionType action, const QString& targetIdentifier)> performAction;
    // A decoded timecode position (LTC frame or MTC position); `present`
    // follows the signal: set by each position, cleared after the engine's
    // silence (LTC 2 s, MTC 0.5 s).
    std::function<void(const model::SMPTETimecode& timecode)> timecode;
    std::function<void(bool present)> signal;
    // Any published state of the engine changed (views refresh).
    std::function<void()> changed;
};

class MIDIEngineLink {
public:
    struct Events : ControlEngineEvents {
        // Every note-on and control change the engine's own learn did not
        // take, before it matches its mappings; channel 0...15.
        std::function<void(quint8 note, qint64 channel)> learnNote;
        std::function<void(quint8 controller, qint64 channel)> learnController;
        // Every program change while program changes are enabled.
        std::function<void(qint64 program)> programChange;
        // A mapped controller's level (0...1); not gated by the mapping mode.
        std::function<void(float level)> masterVolume;
    };

    virtual ~MIDIEngineLink() = default;
    virtual void setEvents(Events events) = 0;
    [[nodiscard]] virtual bool isEnabled() = 0;
    // Sets the MIDI client up or tears it down.
    virtual void setEnabled(bool on) = 0;
    // Termination: closes the client and every source connection.
    virtual void teardown() = 0;
    // The lists the engine matches, in order; it stores neither.
    virtual void setNoteMappings(const std::vector<model::MIDINoteMapping>& mappings) = 0;
    virtual void setCCMappings(const std::vector<model::MIDICCMapping>& mappings) = 0;
    // The last full MTC position; its rate is the MTC rate. None before one.
    [[nodiscard]] virtual std::optional<model::SMPTETimecode> lastMTCTimecodeValue() = 0;
};

class LTCEngineLink {
public:
    virtual ~LTCEngineLink() = default;
    virtual void setEvents(ControlEngineEvents events) = 0;
    // Opens the input off the main thread; a failure leaves it off and is
    // reported nowhere (the engine's own status says why).
    virtual void start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() = 0;
    // The rate the decoder reads at.
    [[nodiscard]] virtual model::LTCFrameRate frameRate() = 0;
};

// The Art-Net node (server) and its DMX mapping engine as one input.
class ArtNetLink {
public:
    virtual ~ArtNetLink() = default;
    virtual void setEvents(ControlEngineEvents events) = 0;
    [[nodiscard]] virtual bool isEngineEnabled() = 0;
    // The mapping engine's switch alone.
    virtual void setEngineEnabled(bool on) = 0;
    // The user wants the node listening: retry count reset, listener (re)made.
    virtual void startServer() = 0;
    // The wish to run off, reconnection and listener cancelled.
    virtual void stopServer() = 0;
    [[nodiscard]] virtual bool isServerRunning() = 0;
    // Stored by the engine under "artNetUniverse".
    [[nodiscard]] virtual qint64 targetUniverse() = 0;
    virtual void setTargetUniverse(qint64 universe) = 0;
    // The list the engine matches, in order; it does not store it.
    virtual void setMappings(const std::vector<model::ArtNetDMXMapping>& mappings) = 0;
};

// The engines the manager is made with; any may be null.
struct ControlEngineSet {
    std::unique_ptr<MIDIEngineLink> midi;
    std::unique_ptr<LTCEngineLink> ltc;
    std::unique_ptr<ArtNetLink> artNet;
};

}  // namespace tv::control
