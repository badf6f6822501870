#pragma once
// The stage-sync settings a project carries, on the stage-sync engine:
// project files and control are siblings, so the application adapts one to
// the other. Main thread only.

#include "project/StageSyncTarget.h"

namespace tv::control {
class StageSyncEngine;
}

namespace tv::app {

class StageSyncProjectTarget final : public project::StageSyncTarget {
public:
    // `engine` outlives the target.
    explicit StageSyncProjectTarget(control::StageSyncEngine& engine) : engine_(engine) {}

    [[nodiscard]] model::SyncRedundancyRole role() override;
    [[nodiscard]] QString peerIPAddress() override;
    [[nodiscard]] quint16 syncPort() override;
    [[nodiscard]] bool isAutoTakeoverEnabled() override;
    void setRole(model::SyncRedundancyRole role) override;
    void setPeerIPAddress(const QString& address) override;
    void setSyncPort(quint16 port) override;
    void setAutoTakeoverEnabled(bool on) override;

private:
    control::StageSyncEngine& engine_;
};

}  // namespace tv::app
