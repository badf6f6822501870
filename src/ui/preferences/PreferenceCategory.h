#pragma once
// The thirteen categories of the preferences window's sidebar, in their
// four groups. A category's title is its raw value: the sidebar's text and
// the only text a category is made from. Pure, any thread.

#include "ui/common/SymbolIcon.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tv::ui {

enum class PreferenceCategory {
    general,
    cueDefaults,
    shortcuts,
    watchfolders,
    audioOutput,
    ndiOutput,
    osc,
    midi,
    timecode,
    dmx,
    stageSync,
    about,
    acknowledgements,
};

inline constexpr std::array<PreferenceCategory, 13> kAllPreferenceCategories = {
    PreferenceCategory::general,   PreferenceCategory::cueDefaults, PreferenceCategory::shortcuts,
    PreferenceCategory::watchfolders, PreferenceCategory::audioOutput, PreferenceCategory::ndiOutput,
    PreferenceCategory::osc,       PreferenceCategory::midi,        PreferenceCategory::timecode,
    PreferenceCategory::dmx,       PreferenceCategory::stageSync,   PreferenceCategory::about,
    PreferenceCategory::acknowledgements,
};

// "General", "OSC / UDP Controls", "LAN Redundancy", ...
[[nodiscard]] QString title(PreferenceCategory category);
// Exactly one of the thirteen titles; nothing for any other text.
[[nodiscard]] std::optional<PreferenceCategory> preferenceCategoryFromTitle(QStringView title);
[[nodiscard]] Symbol symbol(PreferenceCategory category);

struct PreferenceSidebarSection {
    QString title;
    std::vector<PreferenceCategory> categories;
};
// "General", "Audio & Video Output", "External Control", "About", in order.
[[nodiscard]] const std::vector<PreferenceSidebarSection>& preferenceSidebarSections();

}  // namespace tv::ui
