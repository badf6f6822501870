/*
 * Adapts the project's stage-sync settings to the stage-sync engine. Every getter and setter
 * forwards straight to the engine held by reference, so saving and loading a project read and
 * change the engine's live role, peer address, port and takeover switch.
 */
#include "app/StageSyncProjectTarget.h"

#include "control/stagesync/StageSyncEngine.h"

namespace tv::app {

// Reports the engine's current role at the moment of the call.
model::SyncRedundancyRole StageSyncProjectTarget::role() { return engine_.currentRole(); }
QString StageSyncProjectTarget::peerIPAddress() { return engine_.peerIPAddress(); }
quint16 StageSyncProjectTarget::syncPort() { return engine_.syncPort(); }
bool StageSyncProjectTarget::isAutoTakeoverEnabled() { return engine_.isAutoTakeoverEnabled(); }
void StageSyncProjectTarget::setRole(model::SyncRedundancyRole role) { engine_.setRole(role); }
void StageSyncProjectTarget::setPeerIPAddress(const QString& address) { engine_.setPeerIPAddress(address); }
void StageSyncProjectTarget::setSyncPort(quint16 port) { engine_.setSyncPort(port); }
void StageSyncProjectTarget::setAutoTakeoverEnabled(bool on) { engine_.setAutoTakeoverEnabled(on); }

}  // namespace tv::app
