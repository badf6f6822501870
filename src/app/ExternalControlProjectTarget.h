#pragma once
// The external-control settings a project carries, on the manager: project
// files and control are siblings, so the application adapts one to the
// other. Main thread only.

#include "project/ExternalControlTarget.h"

namespace tv::control {
class ExternalControlManager;
}

namespace tv::app {

class ExternalControlProjectTarget final : public project::ExternalControlTarget {
public:
    // `manager` outlives the target.
    explicit ExternalControlProjectTarget(control::ExternalControlManager& manager) : manager_(manager) {}

    quint16 oscServerPort() override;
    bool isOSCServerRunning() override;
    bool isLTCEngineRunning() override;
    bool isArtNetEngineEnabled() override;
    qint64 artNetUniverse() override;
    std::vector<model::ArtNetDMXMapping> artNetMappings() override;
    bool isMIDIEnabled() override;
    bool isTimecodeChaseEnabled() override;
    void setOSCServerPort(quint16 port) override;
    void setOSCEnabled(bool on) override;
    void setTimecodeChaseEnabled(bool on) override;
    void setLTCEnabled(bool on) override;
    void setArtNetEnabled(bool on) override;
    void setArtNetUniverse(qint64 universe) override;
    void setArtNetMappings(std::vector<model::ArtNetDMXMapping> mappings) override;
    void setMIDIEnabled(bool on) override;
    void stopOSCServer() override;
    void stopLTCEngine() override;
    void setArtNetEngineEnabled(bool on) override;
    void stopArtNetServer() override;

private:
    control::ExternalControlManager& manager_;
};

}  // namespace tv::app
