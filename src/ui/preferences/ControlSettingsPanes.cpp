#include "ui/preferences/ControlSettingsPanes.h"

#include "control/ExternalControlManager.h"
#include "control/artnet/ArtNetInput.h"
#include "control/ltc/LTCEngine.h"
#include "control/midi/MIDIEngine.h"
#include "control/stagesync/StageSyncEngine.h"
#include "ui/preferences/ArtNetSettingsTab.h"
#include "ui/preferences/MIDISettingsTab.h"
#include "ui/preferences/OSCSettingsTab.h"
#include "ui/preferences/PreferencesWindow.h"
#include "ui/preferences/StageSyncSettingsTab.h"
#include "ui/preferences/TimecodeSettingsTab.h"
#include "ui/preferences/WatchfolderSettingsTab.h"
#include "watchfolders/WatchfolderManager.h"

#include <QScrollArea>

namespace tv::ui {

QString controlSettingsPaneTitle(ControlSettingsPane pane)
{
    switch (pane) {
    case ControlSettingsPane::watchfolders:
        return QStringLiteral("Watchfolders");
    case ControlSettingsPane::osc:
        return QStringLiteral("OSC / UDP Controls");
    case ControlSettingsPane::midi:
        return QStringLiteral("MIDI Controls");
    case ControlSettingsPane::timecode:
        return QStringLiteral("Timecode Input");
    case ControlSettingsPane::dmx:
        return QStringLiteral("DMX Controls");
    case ControlSettingsPane::stageSync:
        return QStringLiteral("LAN Redundancy");
    }
    return {};
}

QWidget* makeControlSettingsPane(ControlSettingsPane pane, const PanelServices& services, OSCPortTexts* portTexts)
{
    if (pane == ControlSettingsPane::watchfolders) {
        auto* manager = services.watchfolders ? services.watchfolders() : nullptr;
        return manager ? new WatchfolderSettingsTab(services, *manager) : nullptr;
    }
    if (pane == ControlSettingsPane::stageSync) {
        auto* engine = services.stageSync ? services.stageSync() : nullptr;
        return engine ? new StageSyncSettingsTab(services, *engine) : nullptr;
    }
    control::ExternalControlManager* manager = services.externalControl ? services.externalControl() : nullptr;
    if (!manager)
        return nullptr;
    auto* midi = dynamic_cast<control::MIDIEngine*>(manager->midiEngine());
    switch (pane) {
    case ControlSettingsPane::osc:
        return new OSCSettingsTab(services, *manager, portTexts);
    case ControlSettingsPane::midi:
        return midi ? new MIDISettingsTab(services, *manager, *midi) : nullptr;
    case ControlSettingsPane::timecode:
        return new TimecodeSettingsTab(services, *manager, dynamic_cast<control::LTCEngine*>(manager->ltcEngine()), midi);
    case ControlSettingsPane::dmx: {
        auto* artNet = dynamic_cast<control::ArtNetInput*>(manager->artNet());
        return artNet ? new ArtNetSettingsTab(services, *manager, *artNet) : nullptr;
    }
    default:
        return nullptr;
    }
}

void addControlSettingsPanes(PreferencesWindow& window, const PanelServices& services)
{
    for (ControlSettingsPane pane :
         {ControlSettingsPane::watchfolders, ControlSettingsPane::osc, ControlSettingsPane::midi,
          ControlSettingsPane::timecode, ControlSettingsPane::dmx, ControlSettingsPane::stageSync}) {
        QWidget* content = makeControlSettingsPane(pane, services);
        if (!content)
            continue;
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        window.addPane(controlSettingsPaneTitle(pane), scroll);
    }
}

}  // namespace tv::ui
