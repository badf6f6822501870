#pragma once
// The settings tabs of external control, stage sync and the watch folders,
// made for the preferences window from the owners the services reach.
// Main thread only.

#include "ui/PanelServices.h"

#include <QString>

class QWidget;

namespace tv::ui {

class PreferencesWindow;
struct OSCPortTexts;  // ui/preferences/PreferencesViewModel.h

enum class ControlSettingsPane { watchfolders, osc, midi, timecode, dmx, stageSync };

// The sidebar title of each pane.
[[nodiscard]] QString controlSettingsPaneTitle(ControlSettingsPane pane);
// The pane, on its owner; null when the services do not reach that owner
// (or its engine is absent on this machine). `portTexts`: the window's OSC
// port texts; none: the OSC tab keeps its own.
[[nodiscard]] QWidget* makeControlSettingsPane(ControlSettingsPane pane, const PanelServices& services,
                                               OSCPortTexts* portTexts = nullptr);
// Adds every pane that can be made to `window`, each in a scroll area; the
// OSC tab edits the window's port texts.
void addControlSettingsPanes(PreferencesWindow& window, const PanelServices& services);

}  // namespace tv::ui
