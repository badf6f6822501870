// The cue list's rules on plain cues: the rows groups leave shown, the time
// texts, the row colours and badge sizes, the auto-follow modes and their
// step, the jump palette and badges, the menu titles and the preview
// panel's in and out points.

#include "model/PlaylistItem.h"
#include "playout/CueBatchOperations.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/PreviewRules.h"
#include "ui/playlist/CueRowLayout.h"
#include "ui/playlist/PlaylistRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

namespace row_rules = playlist_rules;
using model::MediaType;
using model::PlaylistItem;

// Builds a cue with an empty URL and a video type by default. These rules look only at the fields
// that each test sets after this call.
PlaylistItem plainCue(const QString& name, MediaType type = MediaType::video)
{
    return PlaylistItem(QUrl(), name, type);
}

// Builds a group cue. Its expansion flag decides whether the cues after it, up to the next group,
// are listed.
PlaylistItem groupCue(const QString& name, bool expanded)
{
    PlaylistItem g = plainCue(name, MediaType::group);
    g.isGroupExpanded = expanded;
    return g;
}

// Runs displayedItems and returns the names in shown order. When indices is given, it also
// collects each row's originalIndex. The cases below show that this index counts from 1 in the
// full list, so the sixth cue reports 6.
QStringList shownNames(const std::vector<PlaylistItem>& items, QList<qint64>* indices = nullptr)
{
    QStringList names;
    for (const row_rules::DisplayedItem& row : row_rules::displayedItems(items)) {
        names << row.item->name;
        if (indices)
            indices->append(row.originalIndex);
    }
    return names;
}

// A collapsed group hides every cue up to the next group, and an expanded group hides nothing. In
// the first case B and C vanish behind G1, while D stays under the expanded G2 and keeps its
// full-list position 6.
TEST(PlaylistRules, GroupsHideTheirCuesUpToTheNextGroup)
{
    struct Case {
        const char* what;
        std::vector<PlaylistItem> items;
        QStringList shown;
        QList<qint64> indices;
    };
    const std::vector<Case> cases{
        {"collapsed and expanded groups",
         {plainCue(u"A"_s), groupCue(u"G1"_s, false), plainCue(u"B"_s), plainCue(u"C"_s), groupCue(u"G2"_s, true), plainCue(u"D"_s)},
         {u"A"_s, u"G1"_s, u"G2"_s, u"D"_s},
         {1, 2, 5, 6}},
        {"a collapsed last group hides all after it",
         {plainCue(u"A"_s), groupCue(u"G"_s, false), plainCue(u"B"_s), plainCue(u"C"_s)},
         {u"A"_s, u"G"_s},
         {1, 2}},
        {"a collapsed group as the last cue hides nothing",
         {plainCue(u"A"_s), plainCue(u"B"_s), groupCue(u"G"_s, false)},
         {u"A"_s, u"B"_s, u"G"_s},
         {1, 2, 3}},
        {"no cues", {}, {}, {}},
    };
    // Each case checks the shown names and their original positions. Case text is streamed into
    // both expectations so a failure names its case.
    for (const Case& c : cases) {
        QList<qint64> indices;
        EXPECT_EQ(shownNames(c.items, &indices), c.shown) << c.what;
        EXPECT_EQ(indices, c.indices) << c.what;
    }
}

// Both halves switch to hours together once either value reaches 3600. So 5 s against 4000 s gives
// 00:00:05 / 01:06:40. Seconds are truncated, so 61.9 shows 01:01. Negatives clamp to zero and
// hours do not wrap, so 360000 shows 100:00:00.
TEST(PlaylistRules, TimeTexts)
{
    struct Case {
        double time;
        std::optional<double> duration;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A missing duration, or a time that is NaN or too large to format, shows dashes in the same
    // field layout as its other half. For example, 1e30 with no duration gives dashes in hour form
    // on both sides.
    const std::vector<Case> cases{
        {0, 95, "00:00 / 01:35"},
        {61.9, 95, "01:01 / 01:35"},
        {3599.9, 3000, "59:59 / 50:00"},
        {3600, 3000, "01:00:00 / 00:50:00"},
        {5, 4000, "00:00:05 / 01:06:40"},
        {12, std::nullopt, "00:12 / --:--"},
        {3612, std::nullopt, "01:00:12 / --:--:--"},
        {-3, 95, "00:00 / 01:35"},
        {360000, std::nullopt, "100:00:00 / --:--:--"},
        {std::nan(""), 95, "--:-- / 01:35"},
        {inf, 95, "--:--:-- / 00:01:35"},  // an endless time counts as past the hour
        {1e30, std::nullopt, "--:--:-- / --:--:--"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row_rules::activeTimecodeText(c.time, c.duration), QString::fromUtf8(c.text)) << c.time;

    // durationText formats one value on its own rules. A missing value reads Loading..., and the
    // value truncates, so 3599.9 gives 59:59. From 3600 the text carries hours, negatives clamp to
    // 00:00, and NaN or minus infinity give dashes.
    struct Duration {
        std::optional<double> seconds;
        const char* text;
    };
    for (const Duration& d : std::vector<Duration>{{std::nullopt, "Loading..."},
                                                   {59.9, "00:59"},
                                                   {3599.5, "59:59"},
                                                   {3599.9, "59:59"},
                                                   {3600, "01:00:00"},
                                                   {360000, "100:00:00"},
                                                   {-4, "00:00"},
                                                   {std::nan(""), "--:--"},
                                                   {-inf, "--:--"}})
        EXPECT_EQ(row_rules::durationText(d.seconds), QString::fromUtf8(d.text));
}

// The bar scales time over duration onto 180 points: 61.9 / 95 × 180 ≈ 117.28. It clamps to the
// range 0 to 180. A zero duration or a NaN time gives 0, and infinity fills the bar.
TEST(PlaylistRules, ProgressBarWidth)
{
    EXPECT_DOUBLE_EQ(row_rules::progressWidth(0, 95), 0);
    EXPECT_NEAR(row_rules::progressWidth(61.9, 95), 117.3, 0.1);
    EXPECT_DOUBLE_EQ(row_rules::progressWidth(200, 95), 180);
    EXPECT_DOUBLE_EQ(row_rules::progressWidth(-1, 95), 0);
    EXPECT_DOUBLE_EQ(row_rules::progressWidth(5, 0), 0);
    EXPECT_DOUBLE_EQ(row_rules::progressWidth(std::nan(""), 95), 0);
    EXPECT_DOUBLE_EQ(row_rules::progressWidth(std::numeric_limits<double>::infinity(), 95), 180);
}

// Each case gives RowState's four flags in declaration order, plus a cue colour. Per case, it
// expects the row tint, the state mark, and the number badge's fill and text colour, all on the
// dark theme.
TEST(PlaylistRules, RowColoursByStateAndColour)
{
    const QColor red = system_color::red();
    const QColor yellow = system_color::yellow();
    const QColor blue = toQColor(model::color(model::CueColor::blue));
    const QColor background = toQColor(model::backgroundColor(model::AppTheme::darkMode, 0));
    struct Case {
        row_rules::RowState state;
        model::CueColor colour;
        QColor background;
        std::optional<QColor> mark;
        QColor badge;
        QColor badgeText;
    };
    // Badge fill for the last three cases, none of which has its second or third flag set.
    const QColor grey = withAlpha(system_color::grey(), 0.3);
    // The first case sets every flag and still paints red with white badge text, even on a blue
    // cue. With only the last two flags, the row tints yellow at 0.12 with black badge text. With
    // the last flag alone, the tint is a fainter yellow and no mark shows, despite the blue
    // colour. With no flags, a blue cue tints at 0.08, while a colourless cue keeps the plain
    // background and a transparent mark.
    const std::vector<Case> cases{
        {{true, true, true, true}, model::CueColor::blue, withAlpha(red, 0.15), red, red, Qt::white},
        {{false, false, true, true}, model::CueColor::none, withAlpha(yellow, 0.12), yellow, yellow, Qt::black},
        {{false, false, false, true}, model::CueColor::blue, withAlpha(yellow, 0.06), std::nullopt, grey, Qt::white},
        {{false, false, false, false}, model::CueColor::blue, withAlpha(blue, 0.08), std::nullopt, grey, Qt::white},
        {{false, false, false, false}, model::CueColor::none, background, QColor(Qt::transparent), grey, Qt::white},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Passes the same theme and the same second argument used for background above, so the
        // expected colours compare exactly.
        const row_rules::RowColors colours = row_rules::rowColors(c.state, c.colour, model::AppTheme::darkMode, 0);
        EXPECT_EQ(colours.background, c.background) << i;
        EXPECT_EQ(colours.stateMark.has_value(), c.mark.has_value()) << i;
        // The value is compared only when both marks exist. A mismatch in presence has already
        // failed on the line above.
        if (c.mark && colours.stateMark) {
            EXPECT_EQ(*colours.stateMark, *c.mark) << i;
        }
        // The colour bar exists exactly when the cue has a colour. This holds in every case,
        // including the all-flags case where the row itself shows red.
        EXPECT_EQ(colours.colorBar.has_value(), c.colour != model::CueColor::none) << i;
        EXPECT_EQ(colours.badgeFill, c.badge) << i;
        EXPECT_EQ(colours.badgeText, c.badgeText) << i;
    }
}

// A cue without a cue ID falls back to the position passed in. The badge is 22 wide with an
// 11-pixel font for short labels, and 36 wide with a 9-pixel font for four-character labels such
// as 1005 or 12.5.
TEST(PlaylistRules, NumberBadgeAndTitleBadges)
{
    PlaylistItem unnumbered = plainCue(u"A"_s);
    EXPECT_EQ(row_rules::badgeLabel(unnumbered, 7), u"7"_s);
    EXPECT_EQ(row_rules::badgeWidth(u"7"_s), 22);
    EXPECT_EQ(row_rules::badgeFontPixelSize(u"7"_s), 11);
    EXPECT_EQ(row_rules::badgeWidth(u"1005"_s), 36);
    EXPECT_EQ(row_rules::badgeFontPixelSize(u"1005"_s), 9);
    EXPECT_EQ(row_rules::badgeWidth(u"12.5"_s), 36);
    EXPECT_EQ(row_rules::badgeWidth(u"3"_s), 22);

    // The times sign, which speed badges end with.
    const QString times = QString(QChar(0x00D7));
    // Normal speed shows no badge. Other speeds drop trailing zeros and keep up to four
    // significant digits: 1.23456 gives 1.235 and 0.333333 gives 0.3333.
    EXPECT_EQ(row_rules::speedBadgeText(1.0), QString());
    EXPECT_EQ(row_rules::speedBadgeText(0.5), u"0.5"_s + times);
    EXPECT_EQ(row_rules::speedBadgeText(2.0), u"2"_s + times);
    EXPECT_EQ(row_rules::speedBadgeText(1.23456), u"1.235"_s + times);
    EXPECT_EQ(row_rules::speedBadgeText(0.333333), u"0.3333"_s + times);

    // A sequence badge needs a descriptor. Without one the text is empty. With 250 frames it reads
    // SEQ 250f.
    PlaylistItem sequence = plainCue(u"S"_s, MediaType::imageSequence);
    EXPECT_EQ(row_rules::sequenceBadgeText(sequence), QString());
    model::ImageSequenceDescriptor descriptor;
    descriptor.frameCount = 250;
    sequence.imageSequenceDescriptor = descriptor;
    EXPECT_EQ(row_rules::sequenceBadgeText(sequence), u"SEQ 250f"_s);
}

// Checks the precedence among a cue's link flags, the list's auto-play flag and whether the cue is
// last. Linked-to-next beats hold, and linked-to-first beats linked-up. Looping turns auto-follow
// off even under auto play. A plain cue shows autoPlay, or autoPlayWrapping when it is last.
TEST(PlaylistRules, AutoFollowModesAndHelp)
{
    struct Case {
        const char* what;
        // Sets flags on a fresh cue before the mode is read.
        std::function<void(PlaylistItem&)> set;
        bool autoPlay;
        bool last;
        row_rules::AutoFollowMode mode;
        const char* helpStart;
    };
    const QUuid target = QUuid::createUuid();
    const std::vector<Case> cases{
        {"next wins over hold", [](PlaylistItem& c) { c.isLinked = c.holdLastFrame = true; }, false, false,
         row_rules::AutoFollowMode::linkedToNext, "Auto-Follow mode: LINKED TO NEXT CUE"},
        {"first", [](PlaylistItem& c) { c.isLinkedToFirst = c.isLinkedUp = true; }, false, false,
         row_rules::AutoFollowMode::linkedToFirst, "Auto-Follow mode: LINKED TO FIRST CUE"},
        {"previous", [](PlaylistItem& c) { c.isLinkedUp = true; }, true, false, row_rules::AutoFollowMode::linkedToPrevious,
         "Auto-Follow mode: LINKED TO PREVIOUS CUE"},
        {"hold", [](PlaylistItem& c) { c.holdLastFrame = true; }, true, false, row_rules::AutoFollowMode::holdLastFrame,
         "Auto-Follow mode: HOLD LAST FRAME"},
        {"jump", [target](PlaylistItem& c) { c.jumpTargetID = target; }, true, false, row_rules::AutoFollowMode::jump,
         "Auto-Follow mode: JUMP TO SPECIFIC CUE"},
        {"looping under auto play", [](PlaylistItem& c) { c.isLooping = true; }, true, false,
         row_rules::AutoFollowMode::disabled, "Auto-Follow mode: DISABLED"},
        {"no auto play", [](PlaylistItem&) {}, false, true, row_rules::AutoFollowMode::disabled,
         "Auto-Follow mode: DISABLED"},
        {"auto play, last cue", [](PlaylistItem&) {}, true, true, row_rules::AutoFollowMode::autoPlayWrapping,
         "Auto-Follow mode: AUTO PLAY ACTIVE (Linked to first"},
        {"auto play", [](PlaylistItem&) {}, true, false, row_rules::AutoFollowMode::autoPlay,
         "Auto-Follow mode: AUTO PLAY ACTIVE (Linked to next"},
    };
    for (const Case& c : cases) {
        PlaylistItem item = plainCue(u"X"_s);
        c.set(item);
        // The second and third arguments are the auto-play flag and whether this is the last cue.
        const row_rules::AutoFollowMode mode = row_rules::autoFollowMode(item, c.autoPlay, c.last);
        EXPECT_EQ(mode, c.mode) << c.what;
        // Only the start of the help text is compared, since the auto-play texts go on to describe
        // where playout continues.
        EXPECT_TRUE(row_rules::autoFollowHelp(mode).startsWith(QString::fromUtf8(c.helpStart))) << c.what;
    }
}

TEST(PlaylistRules, AutoFollowStepsThroughTheLinkModes)
{
    // none -> next -> previous -> first -> hold -> none, as the row shows them.
    PlaylistItem item = plainCue(u"X"_s);
    item.isLooping = true;
    const std::vector<row_rules::AutoFollowMode> expected{
        row_rules::AutoFollowMode::linkedToNext, row_rules::AutoFollowMode::linkedToPrevious,
        row_rules::AutoFollowMode::linkedToFirst, row_rules::AutoFollowMode::holdLastFrame, row_rules::AutoFollowMode::autoPlay};
    for (const row_rules::AutoFollowMode mode : expected) {
        // nextAutoFollow returns an edit, which is then applied to the same cue. Each step also
        // clears looping, as the expectation below shows.
        playout::CueBatchOperations::nextAutoFollow(item)(item);
        EXPECT_EQ(row_rules::autoFollowMode(item, true, false), mode);
        EXPECT_FALSE(item.isLooping);
    }
    // Next and hold together step to previous alone.
    PlaylistItem both = plainCue(u"Y"_s);
    both.isLinked = both.holdLastFrame = true;
    playout::CueBatchOperations::nextAutoFollow(both)(both);
    EXPECT_FALSE(both.isLinked);
    EXPECT_TRUE(both.isLinkedUp);
    EXPECT_FALSE(both.isLinkedToFirst);
    EXPECT_FALSE(both.holdLastFrame);
}

// Ten distinct targets get colours in the order of their braceless UUID strings, taken from a
// palette of nine entries. The tenth wraps to entry 0, which the check below shows is cyan. A
// target that no source names gets the fallback colour.
TEST(PlaylistRules, JumpColoursFollowTheOrderOfTargetIds)
{
    std::vector<PlaylistItem> items;
    std::vector<QUuid> targets;
    for (int i = 0; i < 10; ++i) {
        targets.push_back(QUuid::createUuid());
        PlaylistItem source = plainCue(u"S%1"_s.arg(i));
        source.jumpTargetID = targets.back();
        items.push_back(source);
    }
    // A second source to the same target adds no colour.
    PlaylistItem again = plainCue(u"again"_s);
    again.jumpTargetID = targets[3];
    items.push_back(again);
    // The expected order sorts targets by the same braceless text, so the test does not depend on
    // QUuid's own ordering.
    std::vector<QUuid> sorted = targets;
    std::sort(sorted.begin(), sorted.end(),
              [](const QUuid& a, const QUuid& b) { return a.toString(QUuid::WithoutBraces) < b.toString(QUuid::WithoutBraces); });
    // The colours are built from the whole item list, and the duplicate source to targets[3] must
    // not shift the ones after it.
    const row_rules::JumpColors colours(items);
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(colours.colorOf(sorted[i]), row_rules::JumpColors::palette(static_cast<int>(i % 9))) << i;
    EXPECT_EQ(colours.colorOf(sorted[9]), system_color::cyan());
    EXPECT_EQ(colours.colorOf(QUuid::createUuid()), row_rules::JumpColors::fallback());
    EXPECT_TRUE(row_rules::JumpColors::isLight(system_color::cyan()));
    EXPECT_TRUE(row_rules::JumpColors::isLight(system_color::yellow()));
    EXPECT_FALSE(row_rules::JumpColors::isLight(row_rules::JumpColors::palette(1)));
}

// Badges name a cue by its 1-based position, then its cue ID in brackets when set, then its name.
// A targeted cue lists every source in list order. The text form uses positions and IDs, and the
// help form uses names.
TEST(PlaylistRules, JumpAndTargetedByBadges)
{
    std::vector<PlaylistItem> items;
    for (int i = 1; i <= 8; ++i)
        items.push_back(plainCue(u"Cue %1"_s.arg(i)));
    items[1].cueID = u"3"_s;
    items[7].cueID = u"10"_s;
    items[7].name = u"Twenty-two characters"_s + u"!"_s;  // 22
    ASSERT_EQ(items[7].name.size(), 22);
    items[1].jumpTargetID = items[7].id;
    items[4].jumpTargetID = items[7].id;
    const QString arrow = QString(QChar(0x2794));
    EXPECT_EQ(row_rules::jumpBadgeText(items, items[1]), u"Jump "_s + arrow + u" 8. [10] Twenty-two characters!"_s);
    EXPECT_EQ(row_rules::jumpBadgeHelp(items, items[4]), u"When finished, playout jumps directly to: Twenty-two characters!"_s);
    // Cue 2 has cue ID 3, so it reads 2. [3], while cue 5 has no ID and reads just 5.
    EXPECT_EQ(row_rules::targetedByText(items, items[7]), u"Targeted by 2. [3], 5."_s);
    EXPECT_EQ(row_rules::targetedByHelp(items, items[7]), u"This cue is the jump target for: Cue 2, Cue 5"_s);
    EXPECT_EQ(row_rules::targetedByText(items, items[0]), QString());

    items[7].name = u"Twenty-three characters"_s;  // 23
    ASSERT_EQ(items[7].name.size(), 23);
    // A name one character over the 22 kept above is cut to its first 20 characters plus three
    // dots.
    EXPECT_EQ(row_rules::jumpBadgeText(items, items[1]), u"Jump "_s + arrow + u" 8. [10] Twenty-three charact..."_s);

    items[2].jumpTargetID = QUuid::createUuid();  // names no cue
    // A jump whose target is not in the list gives no badge. A cue outside the list is referred to
    // by its bare name.
    EXPECT_EQ(row_rules::jumpBadgeText(items, items[2]), QString());
    EXPECT_EQ(row_rules::cueReference(items, plainCue(u"elsewhere"_s)), u"elsewhere"_s);
}

// jumpTargetTitle takes a 0-based index and shows it 1-based, with the cue ID in brackets only
// when set.
TEST(PlaylistRules, MenuTitlesAndSelectionRule)
{
    PlaylistItem intro = plainCue(u"Intro"_s);
    intro.cueID = u"12.5"_s;
    EXPECT_EQ(row_rules::jumpTargetTitle(2, intro), u"3. [12.5] Intro"_s);
    intro.cueID.clear();
    EXPECT_EQ(row_rules::jumpTargetTitle(2, intro), u"3. Intro"_s);

    struct Case {
        bool selected;
        qsizetype count;
        bool batch;
    };
    // A row action covers the whole selection only when the row is selected and more than one cue
    // is selected. A lone selected row, or an unselected one, acts alone.
    for (const Case& c : std::vector<Case>{{true, 3, true}, {true, 1, false}, {false, 3, false}, {true, 2, true}})
        EXPECT_EQ(row_rules::actsOnSelection(c.selected, c.count), c.batch) << c.selected << c.count;
}

TEST(PlaylistRules, PreviewInAndOutPoints)
{
    struct Case {
        const char* what;
        bool setIn;
        double time;
        double in;
        std::optional<double> out;
        std::optional<double> duration;
        double wantIn;
        std::optional<double> wantOut;
    };
    const std::vector<Case> cases{
        {"SET IN past the out point", true, 12.0, 0, 10, 60, 12.0, 12.1},
        {"SET IN near the end", true, 12.0, 0, 10, 12.05, 12.0, 12.05},
        {"SET IN without an out point", true, 12.0, 0, std::nullopt, 60, 12.0, std::nullopt},
        {"SET OUT before the in point", false, 3.0, 5, std::nullopt, 60, 2.9, 3.0},
        {"SET OUT near the start", false, 0.05, 5, std::nullopt, 60, 0, 0.05},
        {"SET OUT after the in point", false, 8, 5, 9, 60, 5, 8},
    };
    for (const Case& c : cases) {
        PlaylistItem item = plainCue(u"X"_s);
        item.inPoint = c.in;
        item.outPoint = c.out;
        item.duration = c.duration;
        // Both rules return an edited copy; the item built for the case is left as it was.
        const PlaylistItem edited = c.setIn ? row_rules::withInPointAt(item, c.time) : row_rules::withOutPointAt(item, c.time);
        EXPECT_NEAR(edited.inPoint, c.wantIn, 1e-9) << c.what;
        ASSERT_EQ(edited.outPoint.has_value(), c.wantOut.has_value()) << c.what;
        if (c.wantOut) {
            EXPECT_NEAR(*edited.outPoint, *c.wantOut, 1e-9) << c.what;
        }
    }
    // The go-to-out time is the out point if set, else the duration, else 0.
    PlaylistItem bare = plainCue(u"X"_s);
    EXPECT_EQ(row_rules::gotoOutTime(bare), 0);
    bare.duration = 40;
    EXPECT_EQ(row_rules::gotoOutTime(bare), 40);
    bare.outPoint = 30;
    EXPECT_EQ(row_rules::gotoOutTime(bare), 30);
}

TEST(PlaylistRules, RowLayoutHitsTheStripButtonsOutsideTheContent)
{
    // The layout is computed from the row width and the badge label alone. A two-character label
    // still gets the 22-wide badge.
    const CueRowLayout::Cue l = CueRowLayout::cue(900, u"12"_s);
    EXPECT_EQ(CueRowLayout::hitCue(l, l.loop.center()), CueRowLayout::Hit::loop);
    EXPECT_EQ(CueRowLayout::hitCue(l, l.autoFollow.center()), CueRowLayout::Hit::autoFollow);
    EXPECT_EQ(CueRowLayout::hitCue(l, l.mute.center()), CueRowLayout::Hit::mute);
    EXPECT_EQ(CueRowLayout::hitCue(l, l.remove.center()), CueRowLayout::Hit::remove);
    // The empty space right of the name selects.
    EXPECT_EQ(CueRowLayout::hitCue(l, QPointF(l.text.right() - 2, l.text.center().y())), CueRowLayout::Hit::content);
    // The content area stops short of the strip buttons, so a click on a button never also lands
    // on the content. The strip begins kStripSpacing after the time slot.
    EXPECT_FALSE(l.content.intersects(l.loop));
    EXPECT_DOUBLE_EQ(l.badge.width(), 22);
    EXPECT_DOUBLE_EQ(l.loop.left() - l.timeSlot.right(), CueRowLayout::kStripSpacing);
}

TEST(PreviewRules, BarGeometryAndSeeks)
{
    // The arguments are the duration, in point, out point and bar width. In and out land at 2/10
    // and 8/10 of 200, which are 40 and 160, and the span between them is 120 wide.
    const preview_rules::BarGeometry g = preview_rules::barGeometry(10, 2, 8, 200);
    EXPECT_DOUBLE_EQ(g.inX, 40);
    EXPECT_DOUBLE_EQ(g.outX, 160);
    EXPECT_DOUBLE_EQ(g.spanWidth, 120);
    EXPECT_DOUBLE_EQ(g.spanX, 40);
    const preview_rules::BarGeometry open = preview_rules::barGeometry(10, 0, std::nullopt, 200);
    EXPECT_DOUBLE_EQ(open.outMarkerX, 198);  // 2 pt before the right edge
    const preview_rules::BarGeometry none = preview_rules::barGeometry(std::nullopt, 0, std::nullopt, 200);
    // A missing duration becomes 0.1. An out point before the in point collapses the span to width
    // 0 rather than going negative.
    EXPECT_DOUBLE_EQ(none.duration, 0.1);
    const preview_rules::BarGeometry backwards = preview_rules::barGeometry(10, 8, 2, 200);
    EXPECT_DOUBLE_EQ(backwards.spanWidth, 0);

    // seekTime maps x over the width onto the duration and clamps. So 100 of 200 gives 5 s, and
    // points outside give 0 or 10.
    EXPECT_DOUBLE_EQ(preview_rules::seekTime(0, 200, 10), 0);
    EXPECT_DOUBLE_EQ(preview_rules::seekTime(250, 200, 10), 10);
    EXPECT_DOUBLE_EQ(preview_rules::seekTime(-30, 200, 10), 0);
    EXPECT_DOUBLE_EQ(preview_rules::seekTime(100, 200, 10), 5);
    // The playhead uses 192 of the 200 points: 5 of 10 s lands at 96. A time past the end stays at
    // 192, and a zero duration pins it at 0.
    EXPECT_DOUBLE_EQ(preview_rules::playheadX(3, 0, 200), 0);
    EXPECT_DOUBLE_EQ(preview_rules::playheadX(5, 10, 200), 96);
    EXPECT_DOUBLE_EQ(preview_rules::playheadX(50, 10, 200), 192);
}

TEST(PreviewRules, WaveformReductionAndOutline)
{
    std::vector<float> thousand(1000);
    for (size_t i = 0; i < thousand.size(); ++i)
        thousand[i] = static_cast<float>(i % 7) / 7.0F;
    // 1000 values are reduced to 150 peaks of about 6.67 values each. Each peak is its bucket's
    // maximum.
    const std::vector<float> peaks = preview_rules::resamplePeaks(thousand, preview_rules::peakCount(150));
    ASSERT_EQ(peaks.size(), 150U);
    EXPECT_FLOAT_EQ(peaks[0], 5.0F / 7.0F);  // the largest of the first 6 values (0 ... 5/7)
    const std::vector<float> eighty(80, 0.5F);
    // Fewer values than the peak count come back at their own length. The peak count stays between
    // 20 and 300, and 150 is kept as is.
    EXPECT_EQ(preview_rules::resamplePeaks(eighty, preview_rules::peakCount(150)).size(), 80U);
    EXPECT_EQ(preview_rules::peakCount(10), 20);
    EXPECT_EQ(preview_rules::peakCount(5000), 300);
    // Negative values reduce to 0.
    EXPECT_EQ(preview_rules::resamplePeaks({-1.0F, -2.0F, -3.0F, -4.0F}, 2), (std::vector<float>{0.0F, 0.0F}));

    // The arguments are the peaks, the width and the height. Heights scale into the middle 80 %,
    // so for 30 points a peak of 1 reaches y 3 and the bottom edge sits at 27. Column i sits at
    // width × i / N, so the second of two columns is at 50.
    const QPainterPath path = preview_rules::waveformPolygon({1.0F, 0.0F}, 100, 30);
    // Move, two columns down the top, two back along the bottom, close.
    ASSERT_GE(path.elementCount(), 4);
    EXPECT_DOUBLE_EQ(path.elementAt(1).y, 3);   // a peak of 1 reaches 10 % from the top
    EXPECT_DOUBLE_EQ(path.elementAt(2).x, 50);  // the last column at W (N-1)/N
    EXPECT_DOUBLE_EQ(path.boundingRect().bottom(), 27);  // and 10 % from the bottom
    EXPECT_TRUE(preview_rules::waveformPolygon({}, 100, 30).isEmpty());
}

TEST(PreviewRules, ImageGravity)
{
    const QRectF area(0, 0, 160, 90);
    // A square in a 160×90 area fits as a centred 90×90 square at x 35. Fill covers the area with
    // a centred 160×160 square at y −35. Stretch returns the area itself.
    EXPECT_EQ(preview_rules::gravityRect(QSizeF(100, 100), area, u"fit"_s), QRectF(35, 0, 90, 90));
    EXPECT_EQ(preview_rules::gravityRect(QSizeF(100, 100), area, u"fill"_s), QRectF(0, -35, 160, 160));
    EXPECT_EQ(preview_rules::gravityRect(QSizeF(100, 100), area, u"stretch"_s), area);
    // The comparison is exact: "Fill" draws as fit.
    EXPECT_EQ(preview_rules::gravityRect(QSizeF(100, 100), area, u"Fill"_s), QRectF(35, 0, 90, 90));
}

}  // namespace
}  // namespace tv::ui
