#pragma once
// The stage-sync settings a project carries. Each setter assigns with its
// change handling (storing, restarting or stopping the link). Implemented by
// the control folder. Main thread only.

#include "model/SyncRedundancyRole.h"

#include <QString>
#include <QtGlobal>

namespace tv::project {

class StageSyncTarget {
public:
    virtual ~StageSyncTarget() = default;

    [[nodiscard]] virtual model::SyncRedundancyRole role() = 0;
    [[nodiscard]] virtual QString peerIPAddress() = 0;
    [[nodiscard]] virtual quint16 syncPort() = 0;
    [[nodiscard]] virtual bool isAutoTakeoverEnabled() = 0;

    // A change to master or backup starts the link; to standalone stops it.
    virtual void setRole(model::SyncRedundancyRole role) = 0;
    // Stores the address, drops the connection, marks the peer disconnected.
    virtual void setPeerIPAddress(const QString& address) = 0;
    // Stores the port and restarts the link.
    virtual void setSyncPort(quint16 port) = 0;
    virtual void setAutoTakeoverEnabled(bool on) = 0;
};

}  // namespace tv::project
