/*
 * Maps each setting a project file reads or writes onto the external-control manager, one call per
 * method, with no state besides the manager reference.
 */
#include "app/ExternalControlProjectTarget.h"

#include "control/ControlMappingStore.h"
#include "control/ExternalControlManager.h"
#include "control/osc/OSCServer.h"

namespace tv::app {

quint16 ExternalControlProjectTarget::oscServerPort() { return manager_.oscServer().port(); }

bool ExternalControlProjectTarget::isOSCServerRunning() { return manager_.oscServer().isRunning(); }

bool ExternalControlProjectTarget::isLTCEngineRunning()
{
    // The LTC engine is optional; without one it reads as not running.
    return manager_.ltcEngine() && manager_.ltcEngine()->isRunning();
}

bool ExternalControlProjectTarget::isArtNetEngineEnabled()
{
    // With no Art-Net part, the engine reads as disabled.
    return manager_.artNet() && manager_.artNet()->isEngineEnabled();
}

qint64 ExternalControlProjectTarget::artNetUniverse()
{
    // With no Art-Net part, the universe reads as 0.
    return manager_.artNet() ? manager_.artNet()->targetUniverse() : 0;
}

std::vector<model::ArtNetDMXMapping> ExternalControlProjectTarget::artNetMappings()
{
    return manager_.mappings().artNetMappings();
}

// MIDI reads as off when there is no MIDI engine.
bool ExternalControlProjectTarget::isMIDIEnabled() { return manager_.midiEngine() && manager_.midiEngine()->isEnabled(); }

bool ExternalControlProjectTarget::isTimecodeChaseEnabled() { return manager_.isTimecodeChaseEnabled(); }

void ExternalControlProjectTarget::setOSCServerPort(quint16 port) { manager_.oscServer().setPort(port); }

// OSC on and off go through the manager, while the port is set on the server itself.
void ExternalControlProjectTarget::setOSCEnabled(bool on) { manager_.setOSCEnabled(on); }

void ExternalControlProjectTarget::setTimecodeChaseEnabled(bool on) { manager_.setIsTimecodeChaseEnabled(on); }

void ExternalControlProjectTarget::setLTCEnabled(bool on) { manager_.setLTCEnabled(on); }

void ExternalControlProjectTarget::setArtNetEnabled(bool on) { manager_.setArtNetEnabled(on); }

void ExternalControlProjectTarget::setArtNetUniverse(qint64 universe)
{
    // Without an Art-Net part, the universe is dropped, not kept for later.
    if (manager_.artNet())
        manager_.artNet()->setTargetUniverse(universe);
}

void ExternalControlProjectTarget::setArtNetMappings(std::vector<model::ArtNetDMXMapping> mappings)
{
    manager_.setArtNetMappings(std::move(mappings));
}

void ExternalControlProjectTarget::setMIDIEnabled(bool on)
{
    // Without a MIDI engine, the setting is dropped.
    if (manager_.midiEngine())
        manager_.midiEngine()->setEnabled(on);
}

void ExternalControlProjectTarget::stopOSCServer() { manager_.oscServer().stop(); }

void ExternalControlProjectTarget::stopLTCEngine()
{
    // Stopping an absent LTC engine does nothing.
    if (manager_.ltcEngine())
        manager_.ltcEngine()->stop();
}

void ExternalControlProjectTarget::setArtNetEngineEnabled(bool on)
{
    if (manager_.artNet())
        manager_.artNet()->setEngineEnabled(on);
}

void ExternalControlProjectTarget::stopArtNetServer()
{
    // Stopping an absent Art-Net server does nothing.
    if (manager_.artNet())
        manager_.artNet()->stopServer();
}

}  // namespace tv::app
