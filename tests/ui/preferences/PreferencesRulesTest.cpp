// The preferences' rules over plain inputs: the categories and their
// groups, the pickers' choices, the fade grid, the shortcut filter, the
// update hold and version line, and the acknowledgements' filter and
// badges.

#include "ui/common/ThemeColors.h"
#include "ui/preferences/PreferenceCategory.h"
#include "ui/preferences/PreferencesRules.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

namespace prefs_rules = preferences_rules;
using C = PreferenceCategory;

// The table gives each category its title and sidebar group in declaration order; the test checks
// the count, each sidebar row's group, the sidebar order, the title round trip, and that near-miss
// titles give no category.
TEST(PreferenceCategories, ThirteenTitlesInFourGroupsAndOnlyExactTitlesMakeACategory)
{
    const struct {
        C category;
        const char* title;
        const char* group;
    } table[] = {
        {C::general, "General", "General"},
        {C::cueDefaults, "Cue Defaults", "General"},
        {C::shortcuts, "Shortcuts", "General"},
        {C::watchfolders, "Watchfolders", "General"},
        {C::audioOutput, "Audio Output", "Audio & Video Output"},
        {C::ndiOutput, "NDI Output", "Audio & Video Output"},
        {C::osc, "OSC / UDP Controls", "External Control"},
        {C::midi, "MIDI Controls", "External Control"},
        {C::timecode, "Timecode Input", "External Control"},
        {C::dmx, "DMX Controls", "External Control"},
        {C::stageSync, "LAN Redundancy", "External Control"},
        {C::about, "About", "About"},
        {C::acknowledgements, "Acknowledgements", "About"},
    };
    // The loops below index the table, the category list and the sidebar order by the same i, so
    // the sizes must match first.
    ASSERT_EQ(std::size(table), kAllPreferenceCategories.size());
    std::vector<C> inSidebarOrder;
    for (const auto& section : preferenceSidebarSections()) {
        for (C category : section.categories) {
            inSidebarOrder.push_back(category);
            // Every category the sidebar lists is expected in the table; the row found is
            // dereferenced without a check.
            const auto* row = std::find_if(std::begin(table), std::end(table),
                                           [&](const auto& r) { return r.category == category; });
            EXPECT_EQ(section.title, QString::fromUtf8(row->group)) << row->title;
        }
    }
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(kAllPreferenceCategories[i], table[i].category);
        EXPECT_EQ(inSidebarOrder[i], table[i].category) << "the sidebar lists the categories in declaration order";
        EXPECT_EQ(title(table[i].category), QString::fromUtf8(table[i].title));
        EXPECT_EQ(preferenceCategoryFromTitle(QString::fromUtf8(table[i].title)), table[i].category);
    }
    // Wrong case, a trailing space, a prefix, empty text and a lower-case word all give nullopt,
    // so only an exact title match yields a category.
    for (const char* text : {"general", "General ", "OSC", "", "DMX controls"})
        EXPECT_EQ(preferenceCategoryFromTitle(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(PreferencesRules, PickersFindTheirRowAndLeaveUnknownValuesUnselected)
{
    // Stored minutes 0, 1, 5, 10, 15 and 30 map to rows 0 through 5; 7 and -1 are not in the list
    // and give no row.
    const std::pair<std::int64_t, std::optional<int>> intervals[] = {
        {0, 0}, {1, 1}, {5, 2}, {10, 3}, {15, 4}, {30, 5}, {7, std::nullopt}, {-1, std::nullopt}};
    for (auto [minutes, row] : intervals)
        EXPECT_EQ(prefs_rules::autoSaveChoiceIndex(minutes), row) << minutes;
    EXPECT_EQ(prefs_rules::autoSaveChoices()[0].title, u"Disabled"_s);
    EXPECT_EQ(prefs_rules::autoSaveChoices()[5].title, u"Every 30 min"_s);
    // Gravity strings match exactly in lower case, so "Fit" with a capital F, like an empty
    // string, finds no row.
    const std::pair<const char*, std::optional<int>> gravities[] = {
        {"fit", 0}, {"fill", 1}, {"stretch", 2}, {"Fit", std::nullopt}, {"", std::nullopt}};
    for (auto [stored, row] : gravities)
        EXPECT_EQ(prefs_rules::gravityChoiceIndex(QString::fromUtf8(stored)), row) << stored;
    EXPECT_EQ(prefs_rules::gravityChoices()[2].title, u"Stretch (Fill Canvas)"_s);
}

TEST(PreferencesRules, FadesSnapToQuarterSecondsAndShowTheStoredValue)
{
    // Steps are quarter seconds, counted from zero and clamped to 0 through 20: 0.3 / 0.25 = 1.2
    // gives step 1, 1.2 / 0.25 = 4.8 gives step 5, 7 s clamps to step 20 and -1 to step 0. The
    // text always shows the stored seconds to two decimals, never the snapped value.
    const struct {
        double seconds;
        int step;
        const char* text;
    } table[] = {{0, 0, "0.00s"}, {0.25, 1, "0.25s"}, {0.3, 1, "0.30s"}, {5, 20, "5.00s"},
                 {7, 20, "7.00s"}, {-1, 0, "-1.00s"}, {1.2, 5, "1.20s"}};
    for (const auto& c : table) {
        EXPECT_EQ(prefs_rules::fadeSliderStep(c.seconds), c.step) << c.seconds;
        EXPECT_EQ(prefs_rules::fadeDurationText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
    // The inverse direction: step 1 is 0.25 s and step 20 is 5 s, and step 25, past the end, still
    // gives 5 s.
    EXPECT_EQ(prefs_rules::fadeSecondsForStep(1), 0.25);
    EXPECT_EQ(prefs_rules::fadeSecondsForStep(20), 5.0);
    EXPECT_EQ(prefs_rules::fadeSecondsForStep(25), 5.0);
}

TEST(PreferencesRules, TheShortcutFilterMatchesTitlesOrKeysIgnoringCaseAsTyped)
{
    // An empty filter passes every row. Matching ignores case on the row's side, and the filter is
    // not trimmed: "down " occurs inside "down arrow", while " down" occurs in neither the title
    // nor the key.
    const struct {
        const char* title;
        const char* current;
        const char* filter;
        bool passes;
    } table[] = {
        {"Take / Go", "Return", "", true},
        {"Take / Go", "Unassigned", "unassigned", true},
        {"Take / Go", "Return", "UNASSIGNED", false},
        {"Delete Selected Cue", "Ctrl+Backspace", "backspace", true},
        {"Select Next Cue", "Down Arrow", "down", true},
        {"Select Next Cue", "Down Arrow", "down ", true},
        {"Select Next Cue", "Down Arrow", " down", false},
        {"Select Next Cue", "Down Arrow", "zzz", false},
    };
    for (const auto& c : table)
        EXPECT_EQ(prefs_rules::passesShortcutFilter(QString::fromUtf8(c.title), QString::fromUtf8(c.current),
                                              QString::fromUtf8(c.filter)),
                  c.passes)
            << c.title << " / " << c.filter;
    // While recording, the chip shows the prompt in place of the key; otherwise it shows the
    // current key text.
    EXPECT_EQ(prefs_rules::shortcutChipText(true, u"Return"_s), u"Press shortcut\u2026"_s);
    EXPECT_EQ(prefs_rules::shortcutChipText(false, u"Return"_s), u"Return"_s);
    EXPECT_EQ(prefs_rules::restoreTooltip(u"Return"_s), u"Restore the default (Return)"_s);
}

TEST(PreferencesRules, UpdatesHoldWhileAShowIsActiveOrOutputsAreOpen)
{
    const QString paused = u"\u26A0\uFE0F Software updates are paused while a show is active \u2014 clear the program "
                           "and close outputs to update."_s;
    const QString locked = u"\u26A0\uFE0F Software updates are locked out while Show Mode is active."_s;
    // A hold comes from an active show or open outputs. The button needs both a possible check and
    // no hold. A warning appears only under a hold, with the locked-out text when Show Mode is
    // locked and the paused text otherwise. In the last row, a Show Mode lock alone makes no hold,
    // because isUpdateHold does not take it.
    const struct {
        bool showActive, outputsOpen, showModeLocked, canCheck;
        bool enabled;
        std::optional<QString> warning;
        bool holdTooltip;
    } table[] = {
        {false, false, false, true, true, std::nullopt, false},
        {false, false, false, false, false, std::nullopt, false},
        {true, false, false, true, false, paused, true},
        {true, false, true, true, false, locked, true},
        {false, true, false, true, false, paused, true},
        {false, false, true, true, true, std::nullopt, false},
    };
    for (const auto& c : table) {
        const bool hold = prefs_rules::isUpdateHold(c.showActive, c.outputsOpen);
        EXPECT_EQ(prefs_rules::isUpdateButtonEnabled(c.canCheck, hold), c.enabled);
        EXPECT_EQ(prefs_rules::updateWarning(hold, c.showModeLocked), c.warning);
        EXPECT_EQ(prefs_rules::updateButtonTooltip(hold),
                  c.holdTooltip ? u"Updates are paused while a show is active (Show Mode locked, program loaded, or "
                                  "outputs open)"_s
                                : u"Check for software updates"_s);
    }
    // The line is "Version", the version, then the build in parentheses.
    EXPECT_EQ(prefs_rules::versionLine(u"1.0"_s, u"1"_s), u"Version 1.0 (Build 1)"_s);
}

std::vector<prefs_rules::ThirdPartyComponent> sampleComponents()
{
    const auto row = [](const char* id, const char* name, const char* licence, const char* category,
                        const char* summary) {
        prefs_rules::ThirdPartyComponent c;
        c.id = QString::fromUtf8(id);
        c.name = QString::fromUtf8(name);
        c.licenseType = QString::fromUtf8(licence);
        c.category = QString::fromUtf8(category);
        c.summary = QString::fromUtf8(summary);
        c.copyright = u"2020 The Authors"_s;
        return c;
    };
    return {row("apache", "Promise Kit", "Apache License 2.0 \u00B7 MIT", "Asynchronous Execution", "Futures."),
            row("updates", "Updater", "MIT \u00B7 BSD \u00B7 zlib", "Software Updates", "Checks for updates."),
            row("share", "Frame Share", "BSD 2-Clause License", "GPU Inter-App Video Sharing", "Shares frames.")};
}

TEST(PreferencesRules, TheAcknowledgementsFilterSearchesFiveFieldsLowerCasedAndUntrimmed)
{
    const auto components = sampleComponents();
    // Collects the ids of the filtered components in list order, so the expected lists also check
    // order.
    const auto ids = [&](const char* query) {
        QStringList found;
        for (const auto& c : prefs_rules::filteredComponents(components, QString::fromUtf8(query)))
            found.append(c.id);
        return found;
    };
    EXPECT_EQ(ids(""), (QStringList{u"apache"_s, u"updates"_s, u"share"_s}));
    // Three spaces keep all three components, just as the empty query does.
    EXPECT_EQ(ids("   "), (QStringList{u"apache"_s, u"updates"_s, u"share"_s}));
    // An upper-case query still finds the lower-cased category of the share component.
    EXPECT_EQ(ids("GPU INTER-APP"), QStringList{u"share"_s});
    // Only "apache license 2.0 · mit" has a space before "mit"; the updater's licence starts with
    // "MIT", so nothing precedes it.
    EXPECT_EQ(ids(" mit"), QStringList{u"apache"_s}) << "the space must precede the text";
    EXPECT_EQ(ids("authors"), (QStringList{u"apache"_s, u"updates"_s, u"share"_s})) << "copyright is searched";
    EXPECT_EQ(ids("apache"), QStringList{u"apache"_s}) << "the licence is searched";
    EXPECT_EQ(ids("futures"), QStringList{u"apache"_s});
}

TEST(PreferencesRules, BadgeColoursFollowTheLicenceNames)
{
    // The rows show precedence. Apache wins over the MIT in the same name (orange). MIT or Expat
    // wins over BSD, zlib and LGPL (green). zlib alone is yellow and BSD alone is blue. Any GPL or
    // LGPL without MIT is purple, and the NDI licence is cyan.
    const struct {
        const char* licence;
        QColor colour;
    } table[] = {
        {"Apache License 2.0 \u00B7 MIT", system_color::orange()},
        {"MIT \u00B7 BSD \u00B7 zlib", system_color::green()},
        {"other-mit", system_color::green()},
        {"Expat and LGPL-2.1+", system_color::green()},
        {"zlib License", system_color::yellow()},
        {"BSD-2-Clause", system_color::blue()},
        {"LGPL-3 or GPL-2", system_color::purple()},
        {"GPL-2+", system_color::purple()},
        {"Vizrt NDI SDK License", system_color::cyan()},
    };
    for (const auto& c : table)
        EXPECT_EQ(prefs_rules::licenseBadgeColor(QString::fromUtf8(c.licence)), c.colour) << c.licence;
}

TEST(PreferencesRules, TheCopyrightLineIsTheFirstCopyrightFieldOfTheNotice)
{
    EXPECT_EQ(prefs_rules::firstCopyrightLine(u"Format: x\n\nFiles: *\nCopyright: 2016 The Qt Company Ltd.\n"
                                        "           2020 Others\nLicense: LGPL-3\n"_s),
              u"2016 The Qt Company Ltd."_s);
    EXPECT_EQ(prefs_rules::firstCopyrightLine(u"Copyright:\n  Copyright: 1999 A\n"_s), u"1999 A"_s);
    EXPECT_EQ(prefs_rules::firstCopyrightLine(u"no fields here"_s), QString());
    // The X.Org libraries' files predate the fields: their first notice.
    EXPECT_EQ(prefs_rules::firstCopyrightLine(u"Downloaded from x.org\n\nCopyright \u00A9 2000, Compaq Computer "
                                              "Corporation,\nCopyright \u00A9 2002, HP\n"_s),
              u"2000, Compaq Computer Corporation"_s);
    // The first line, which has no holder after the word, is passed over, and the "(C)" marker is
    // stripped from the line that follows.
    EXPECT_EQ(prefs_rules::firstCopyrightLine(u"Copyright holders of new code should...\n"
                                              "  Copyright (C) 2003-2006 Jamey Sharp\n"_s),
              u"2003-2006 Jamey Sharp"_s);
}

}  // namespace
}  // namespace tv::ui
