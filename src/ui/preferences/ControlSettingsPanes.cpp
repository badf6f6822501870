/*
 * Maps each control settings pane to its sidebar title and to the tab that edits it, and registers
 * pane factories with the preferences window. makeControlSettingsPane resolves the owner through
 * the services' getters on every call. Watch folders and stage sync have getters of their own; the
 * other four panes hang off the external-control manager, whose engines are checked with
 * dynamic_cast. ownerReachable repeats these checks without building anything, so
 * addControlSettingsPanes installs a factory only for panes whose owner exists at that moment.
 */
#include "ui/preferences/ControlSettingsPanes.h"

#include "control/ExternalControlManager.h"
#include "control/artnet/ArtNetInput.h"
#include "control/ltc/LTCEngine.h"
#include "control/midi/MIDIEngine.h"
#include "control/stagesync/StageSyncEngine.h"
#include "ui/preferences/ArtNetSettingsTab.h"
#include "ui/preferences/MIDISettingsTab.h"
#include "ui/preferences/OSCSettingsTab.h"
#include "ui/preferences/PreferenceCategory.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/PreferencesWindow.h"
#include "ui/preferences/StageSyncSettingsTab.h"
#include "ui/preferences/TimecodeSettingsTab.h"
#include "ui/preferences/WatchfolderSettingsTab.h"
#include "watchfolders/WatchfolderManager.h"

#include <utility>

namespace tv::ui {

// Every enumerator has a case. The empty string after the switch is returned only for a value
// outside the enum.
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

// Each getter is a callable that may be empty (checked before calling) and may return null; either
// way no tab is made.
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
    // Found once and shared by the MIDI and timecode tabs.
    auto* midi = dynamic_cast<control::MIDIEngine*>(manager->midiEngine());
    switch (pane) {
    case ControlSettingsPane::osc:
        return new OSCSettingsTab(services, *manager, portTexts);
    case ControlSettingsPane::midi:
        return midi ? new MIDISettingsTab(services, *manager, *midi) : nullptr;
    case ControlSettingsPane::timecode:
        // The timecode tab is built even when the LTC engine or the MIDI engine is null; both
        // pointers pass through as they are.
        return new TimecodeSettingsTab(services, *manager, dynamic_cast<control::LTCEngine*>(manager->ltcEngine()), midi);
    case ControlSettingsPane::dmx: {
        auto* artNet = dynamic_cast<control::ArtNetInput*>(manager->artNet());
        return artNet ? new ArtNetSettingsTab(services, *manager, *artNet) : nullptr;
    }
    default:
        return nullptr;
    }
}

namespace {

// OSC and timecode need only the manager, so they fall through to true. Only MIDI and DMX also
// depend on an engine type.
bool ownerReachable(ControlSettingsPane pane, const PanelServices& services)
{
    if (pane == ControlSettingsPane::watchfolders)
        return services.watchfolders && services.watchfolders();
    if (pane == ControlSettingsPane::stageSync)
        return services.stageSync && services.stageSync();
    control::ExternalControlManager* manager = services.externalControl ? services.externalControl() : nullptr;
    if (!manager)
        return false;
    if (pane == ControlSettingsPane::midi)
        return dynamic_cast<control::MIDIEngine*>(manager->midiEngine()) != nullptr;
    if (pane == ControlSettingsPane::dmx)
        return dynamic_cast<control::ArtNetInput*>(manager->artNet()) != nullptr;
    return true;
}

}  // namespace

void addControlSettingsPanes(PreferencesWindow& window, const PanelServices& services)
{
    static constexpr std::pair<ControlSettingsPane, PreferenceCategory> kPanes[] = {
        {ControlSettingsPane::watchfolders, PreferenceCategory::watchfolders},
        {ControlSettingsPane::osc, PreferenceCategory::osc},
        {ControlSettingsPane::midi, PreferenceCategory::midi},
        {ControlSettingsPane::timecode, PreferenceCategory::timecode},
        {ControlSettingsPane::dmx, PreferenceCategory::dmx},
        {ControlSettingsPane::stageSync, PreferenceCategory::stageSync},
    };
    // Reachability is checked once, here. A factory can still return null if its owner disappears
    // before the window asks for the pane.
    for (const auto& [pane, category] : kPanes) {
        // Only owners the services reach get a pane; the rest show the background.
        if (!ownerReachable(pane, services))
            continue;
        // pane is captured by value. The tab is built from the model's services and OSC port
        // texts, not from the services passed to this function.
        window.setPaneFactory(category, [pane](PreferencesViewModel& model, QWidget* parent) -> QWidget* {
            QWidget* content = makeControlSettingsPane(pane, model.services(), &model.oscPortTexts());
            // A null pane is returned as it is, with no parent set.
            if (content)
                content->setParent(parent);
            return content;
        });
    }
}

}  // namespace tv::ui
