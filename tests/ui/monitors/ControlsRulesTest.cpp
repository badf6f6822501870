// The controls panel's rules: transport values (an in point past the end
// included), the toggles' tooltips, the GOTO captions, the toolbar's
// enablement by cue count and lock, the watch-folder button and the FPS
// badge's dot and texts.

#include "model/PlaylistItem.h"
#include "ui/monitors/ControlsRules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

namespace cr = controls_rules;

TEST(ControlsRules, TransportValuesFromTheCueOnAir)
{
    // One cue object serves every row: each case overwrites its in point, out point and duration
    // before the call, so the values set here are replaced by the first row.
    model::PlaylistItem cue(QUrl(), u"c"_s, model::MediaType::video);
    cue.inPoint = 10;
    cue.outPoint = 70;
    cue.duration = 100;
    // Each row gives the cue's points and the playhead time, then the expected elapsed, remaining
    // and slider range. For the first row, in 10 and time 25 give elapsed 25 − 10 = 15, remaining
    // 70 − 25 = 45, and a slider from 10 to 70.
    const struct {
        double inPoint;
        std::optional<double> outPoint;
        std::optional<double> duration;
        double time;
        double elapsed, remaining, minimum, maximum;
    } cases[] = {
        {10, 70, 100, 25, 15, 45, 10, 70},
        {0, std::nullopt, 100, 30, 30, 70, 0, 100},       // no out point: the duration
        {0, std::nullopt, std::nullopt, 5, 5, 0, 0, 0.1},  // neither: end 0, range to 0.1 s
        {10, 70, 100, 4, 0, 66, 10, 70},                   // before the in point: elapsed 0
        {80, 50, 100, 60, 0, 0, 50, 50},                   // in point past the end: the range starts at its end
        {10, 70, 100, std::numeric_limits<double>::quiet_NaN(), 0, 0, 10, 70},
    };
    // Without an out point the duration ends the cue. With neither, the end is 0 and the slider
    // still spans 0.1 s, so its range never collapses to nothing.
    for (const auto& c : cases) {
        cue.inPoint = c.inPoint;
        cue.outPoint = c.outPoint;
        cue.duration = c.duration;
        // transportValues takes the cue by pointer, and every row passes a real cue, so hasCue
        // must be set in each.
        const cr::TransportValues v = cr::transportValues(&cue, c.time);
        EXPECT_TRUE(v.hasCue);
        EXPECT_DOUBLE_EQ(v.elapsed, c.elapsed) << c.time;
        EXPECT_DOUBLE_EQ(v.remaining, c.remaining) << c.time;
        EXPECT_DOUBLE_EQ(v.sliderMinimum, c.minimum) << c.time;
        EXPECT_DOUBLE_EQ(v.sliderMaximum, c.maximum) << c.time;
        // This holds in every row, including in point 80 past end 50, where the minimum is pulled
        // down to 50 instead of passing the maximum.
        EXPECT_LE(v.sliderMinimum, v.sliderMaximum);
    }
    // With no cue the result falls back to zero elapsed and to the same 0.1 s slider maximum that
    // a cue with neither out point nor duration gets.
    const cr::TransportValues none = cr::transportValues(nullptr, 12);
    EXPECT_FALSE(none.hasCue);
    EXPECT_EQ(none.elapsed, 0);
    EXPECT_EQ(none.sliderMaximum, 0.1);
}

TEST(ControlsRules, TooltipsAndGotoCaptions)
{
    // Known action names map to descriptive tooltips. An unknown name such as SHOW LOCK comes back
    // unchanged.
    EXPECT_EQ(cr::actionTooltip(u"freeze"_s), u"Freeze/unfreeze the project output on the current frame"_s);
    EXPECT_EQ(cr::actionTooltip(u"END ALL"_s), u"Immediately end all program playback and clear screen output"_s);
    EXPECT_EQ(cr::actionTooltip(u"SHOW LOCK"_s), u"SHOW LOCK"_s);
    EXPECT_EQ(cr::gotoTitle(10), u"10s to End"_s);
    // Seconds are truncated, not rounded: 12.7 gives 12s.
    EXPECT_EQ(cr::gotoTitle(12.7), u"12s to End"_s);
    EXPECT_EQ(cr::gotoTooltip(10), u"Seek program player to 10s to End"_s);
    // The third preset choice is the 10, 30, 60 set, the same set the controls panel test writes
    // to the settings.
    EXPECT_EQ(cr::gotoPresetChoices().at(2).presets, (std::vector<double>{10, 30, 60}));
    // The Show Lock tooltip is read as UTF-8 because it holds an em dash, while kFpsTooltip below
    // is read as Latin-1.
    EXPECT_TRUE(QString::fromUtf8(cr::kShowLockTooltip).startsWith(u"Toggle Show Mode Lockout (Ctrl+L) \u2014 "_s));
}

TEST(ControlsRules, ToolbarEnablementByCueCountAndLock)
{
    // Each row gives the lock state and cue count, then the expected sort, renumber and clear
    // enablement. Sorting needs two cues and no lock, and renumbering needs one cue and no lock.
    // Clearing cue actions ignores the lock and needs only one cue.
    const struct {
        bool locked;
        qsizetype count;
        bool sort, renumber, clear;
    } cases[] = {
        {false, 0, false, false, false}, {false, 1, false, true, true}, {false, 2, true, true, true},
        {true, 5, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cr::canSortCues(c.locked, c.count), c.sort) << c.count;
        EXPECT_EQ(cr::canRenumberCues(c.locked, c.count), c.renumber) << c.count;
        EXPECT_EQ(cr::canClearCueActions(c.count), c.clear) << c.count;
    }
}

TEST(ControlsRules, TheWatchFolderButton)
{
    // watchButton returns an empty value unless the master switch is on and at least one folder is
    // enabled.
    EXPECT_FALSE(cr::watchButton(false, 3, false));
    EXPECT_FALSE(cr::watchButton(true, 0, false));
    const auto one = cr::watchButton(true, 1, false);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->caption, u"Watched (1)"_s);
    // The tooltip picks "folder" or "folders" by the count.
    EXPECT_EQ(one->tooltip, u"Watchfolders active (1 folder monitored). Click to scan now."_s);
    const auto three = cr::watchButton(true, 3, true);
    EXPECT_EQ(three->tooltip, u"Watchfolders active (3 folders monitored). Click to scan now."_s);
    // The third argument is passed through as isScanning.
    EXPECT_TRUE(three->isScanning);
}

TEST(ControlsRules, TheFpsBadge)
{
    using D = cr::FpsDot;
    // Each row gives output FPS, engine FPS and the display refresh in Hz, then the expected dot
    // and texts. With no data there is one text. Otherwise there are three: the output, the VSync
    // note (empty at 0 Hz) and the engine figure (empty when the engine rate is 0). Against 30 Hz,
    // 29 is green, 27.9 yellow and 23.9 red. Rates in the texts are rounded, so 27.9 gives 28 and
    // 118.6 gives 119. An infinite output keeps a green dot but shows "--", while NaN counts as no
    // data.
    const struct {
        double out, engine;
        qint64 hz;
        D dot;
        std::vector<QString> texts;
    } cases[] = {
        {0, 0, 0, D::noData, {u"-- FPS"_s}},
        {0, 118.6, 0, D::red, {u"Out: 0 FPS"_s, {}, u"| Engine: 119 FPS"_s}},
        {59.5, 0, 60, D::green, {u"Out: 60 FPS"_s, u"(60Hz VSync)"_s, {}}},
        {29.0, 0, 30, D::green, {u"Out: 29 FPS"_s, u"(30Hz VSync)"_s, {}}},
        {27.9, 0, 30, D::yellow, {u"Out: 28 FPS"_s, u"(30Hz VSync)"_s, {}}},
        {23.9, 0, 30, D::red, {u"Out: 24 FPS"_s, u"(30Hz VSync)"_s, {}}},
        {48, 0, 0, D::yellow, {u"Out: 48 FPS"_s, {}, {}}},
        {50, 0, 144, D::green, {u"Out: 50 FPS"_s, u"(144Hz VSync)"_s, {}}},
        {std::numeric_limits<double>::infinity(), 0, 0, D::green, {u"Out: -- FPS"_s, {}, {}}},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, D::noData, {u"-- FPS"_s}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cr::fpsDot(c.out, c.engine, c.hz), c.dot) << c.out;
        EXPECT_EQ(cr::fpsTexts(c.out, c.engine, c.hz), c.texts) << c.out;
    }
    // The FPS tooltip spans several lines and ends with the hardware note.
    EXPECT_TRUE(QString::fromLatin1(cr::kFpsTooltip).endsWith(u"app/Linux hardware."_s));
    EXPECT_TRUE(QString::fromLatin1(cr::kFpsTooltip).contains(u'\n'));
}

}  // namespace
}  // namespace tv::ui
