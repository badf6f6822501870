/*
 * Maps each preference category to its sidebar title and symbol, reads a category back from its
 * exact title, and holds the fixed grouping of categories into sidebar sections. The title switch
 * is the one place the text lives; the reverse lookup searches through it, so the two cannot drift
 * apart.
 */
#include "ui/preferences/PreferenceCategory.h"

namespace tv::ui {

QString title(PreferenceCategory category)
{
    switch (category) {
    case PreferenceCategory::general: return QStringLiteral("General");
    case PreferenceCategory::cueDefaults: return QStringLiteral("Cue Defaults");
    case PreferenceCategory::shortcuts: return QStringLiteral("Shortcuts");
    case PreferenceCategory::watchfolders: return QStringLiteral("Watchfolders");
    case PreferenceCategory::audioOutput: return QStringLiteral("Audio Output");
    case PreferenceCategory::ndiOutput: return QStringLiteral("NDI Output");
    case PreferenceCategory::osc: return QStringLiteral("OSC / UDP Controls");
    case PreferenceCategory::midi: return QStringLiteral("MIDI Controls");
    case PreferenceCategory::timecode: return QStringLiteral("Timecode Input");
    case PreferenceCategory::dmx: return QStringLiteral("DMX Controls");
    case PreferenceCategory::stageSync: return QStringLiteral("LAN Redundancy");
    case PreferenceCategory::about: return QStringLiteral("About");
    case PreferenceCategory::acknowledgements: return QStringLiteral("Acknowledgements");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer. Every
    // listed category returns above, so no real category has an empty title.
    return {};
}

std::optional<PreferenceCategory> preferenceCategoryFromTitle(QStringView text)
{
    // A linear search through title(), so renaming a title changes what this accepts with nothing
    // else to edit. The compare is exact and case-sensitive: "general" or "OSC" gives nothing.
    for (PreferenceCategory category : kAllPreferenceCategories) {
        if (title(category) == text)
            return category;
    }
    return std::nullopt;
}

Symbol symbol(PreferenceCategory category)
{
    switch (category) {
    case PreferenceCategory::general: return Symbol::settings;
    case PreferenceCategory::cueDefaults: return Symbol::sliders;
    case PreferenceCategory::shortcuts: return Symbol::keyboard;
    case PreferenceCategory::watchfolders: return Symbol::folder;
    case PreferenceCategory::audioOutput: return Symbol::speaker;
    case PreferenceCategory::ndiOutput: return Symbol::radioWaves;
    case PreferenceCategory::osc: return Symbol::network;
    case PreferenceCategory::midi: return Symbol::midiMap;
    case PreferenceCategory::timecode: return Symbol::clock;
    case PreferenceCategory::dmx: return Symbol::lightbulb;
    case PreferenceCategory::stageSync: return Symbol::sync;
    case PreferenceCategory::about: return Symbol::info;
    case PreferenceCategory::acknowledgements: return Symbol::document;
    }
    // Same fallback as title(): only an out-of-range value gets here, and it gets the general
    // symbol.
    return Symbol::settings;
}

const std::vector<PreferenceSidebarSection>& preferenceSidebarSections()
{
    using C = PreferenceCategory;
    // Built once on the first call (thread-safe initialisation of a function-local static) and
    // kept for the program's life, so the returned reference stays valid. Each of the thirteen
    // categories sits in exactly one section.
    static const std::vector<PreferenceSidebarSection> sections = {
        {QStringLiteral("General"), {C::general, C::cueDefaults, C::shortcuts, C::watchfolders}},
        {QStringLiteral("Audio & Video Output"), {C::audioOutput, C::ndiOutput}},
        {QStringLiteral("External Control"), {C::osc, C::midi, C::timecode, C::dmx, C::stageSync}},
        {QStringLiteral("About"), {C::about, C::acknowledgements}},
    };
    return sections;
}

}  // namespace tv::ui
