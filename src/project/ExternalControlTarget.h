#pragma once
// The external-control state a project carries and a new project switches
// off: OSC, LTC, Art-Net, MIDI and timecode chase. Setters run the change
// handling a user's change runs. Implemented by the control folder. Main
// thread only.

#include "model/ArtNetDMXMapping.h"

#include <QtGlobal>

#include <vector>

namespace tv::project {

class ExternalControlTarget {
public:
    virtual ~ExternalControlTarget() = default;

    [[nodiscard]] virtual quint16 oscServerPort() = 0;
    [[nodiscard]] virtual bool isOSCServerRunning() = 0;
    [[nodiscard]] virtual bool isLTCEngineRunning() = 0;
    [[nodiscard]] virtual bool isArtNetEngineEnabled() = 0;
    [[nodiscard]] virtual qint64 artNetUniverse() = 0;
    [[nodiscard]] virtual std::vector<model::ArtNetDMXMapping> artNetMappings() = 0;
    [[nodiscard]] virtual bool isMIDIEnabled() = 0;
    [[nodiscard]] virtual bool isTimecodeChaseEnabled() = 0;

    virtual void setOSCServerPort(quint16 port) = 0;
    // Starts or stops the OSC server.
    virtual void setOSCEnabled(bool on) = 0;
    virtual void setTimecodeChaseEnabled(bool on) = 0;
    // Starts or stops the LTC engine.
    virtual void setLTCEnabled(bool on) = 0;
    // Starts or stops the Art-Net server and stores the flag.
    virtual void setArtNetEnabled(bool on) = 0;
    // Stores the universe.
    virtual void setArtNetUniverse(qint64 universe) = 0;
    // Stores the mappings.
    virtual void setArtNetMappings(std::vector<model::ArtNetDMXMapping> mappings) = 0;
    // Sets the MIDI client up or tears it down.
    virtual void setMIDIEnabled(bool on) = 0;

    // ---- a new project ----
    virtual void stopOSCServer() = 0;
    virtual void stopLTCEngine() = 0;
    // The engine's flag alone; the server is stopped by stopArtNetServer.
    virtual void setArtNetEngineEnabled(bool on) = 0;
    // The wish to run off, reconnections and listeners cancelled.
    virtual void stopArtNetServer() = 0;
};

}  // namespace tv::project
