#pragma once
// The Art-Net input as the external-control manager owns it: the node and
// its DMX mapping engine, wired together. The manager hears the fired
// triggers through ControlEngineEvents::performAction; the master volume of
// a mapped channel goes through setMasterVolumeHandler (not gated by the
// visual mapping mode). Main thread only.

#include "control/ControlEngines.h"
#include "control/artnet/ArtNetEngine.h"
#include "control/artnet/ArtNetServer.h"

#include <functional>
#include <memory>

namespace tv::control {

class ArtNetInput final : public ArtNetLink {
public:
    struct Options {
        ArtNetServer::Options server;
        platform::UserDefaults* defaults = nullptr;  // the universe's store; none: standard
    };

    explicit ArtNetInput(Options options);
    ~ArtNetInput() override;

    void setEvents(ControlEngineEvents events) override;
    void setMasterVolumeHandler(std::function<void(float level)> handler);
    [[nodiscard]] bool isEngineEnabled() override { return engine_.isEnabled(); }
    void setEngineEnabled(bool on) override { engine_.setEnabled(on); }
    void startServer() override { server_->enable(); }
    void stopServer() override { server_->stop(); }
    [[nodiscard]] bool isServerRunning() override { return server_->isRunning(); }
    [[nodiscard]] qint64 targetUniverse() override { return engine_.targetUniverse(); }
    void setTargetUniverse(qint64 universe) override;
    void setMappings(const std::vector<model::ArtNetDMXMapping>& mappings) override { engine_.setMappings(mappings); }

    // For the settings views.
    [[nodiscard]] ArtNetServer& server() { return *server_; }
    [[nodiscard]] ArtNetEngine& engine() { return engine_; }

private:
    void wire();

    ControlEngineEvents events_;
    std::function<void(float)> masterVolume_;
    std::unique_ptr<ArtNetServer> server_;
    ArtNetEngine engine_;
};

}  // namespace tv::control
