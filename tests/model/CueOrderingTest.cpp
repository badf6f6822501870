/*
 * Checks CueOrdering, which ranks cues by cue number. Texts that parse as relational cue numbers
 * come first, in numeric order component by component, and everything else follows, collated under
 * a fixed English locale. Cues with equal numbers, or with both texts empty, fall back to name and
 * then identifier text. Unparsed texts that collate alike do not fall back, so the relation is not
 * a strict weak ordering; the sort tests check that sorting stays stable and keeps every cue
 * anyway. PlaylistItem gets the same order through sortCues and cueLessThan.
 */
#include "model/CueOrdering.h"
#include "model/PlaylistItem.h"

#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>

#include <random>

using namespace tv::model;

namespace {

// Holds only the three fields the tests set; CueOrdering accepts it as well as PlaylistItem.
struct Cue {
    QString cueID;
    QString name;
    QUuid id;
};

// All cues share one default identifier unless a case passes its own, so identifiers decide only
// where a test sets them.
Cue cue(const char* cueID, const char* name = "", const char* id = "00000000-0000-0000-0000-000000000001")
{
    return {QString::fromUtf8(cueID), QString::fromUtf8(name), QUuid::fromString(QLatin1StringView(id))};
}

// Pinning the locale keeps collation, and so the expected results, the same on every machine.
CueOrdering pinnedOrdering() { return CueOrdering(QLocale(QLocale::English, QLocale::UnitedStates)); }

}  // namespace

TEST(CueOrdering, Comparisons)
{
    struct Case {
        Cue left;
        Cue right;
        bool less;
        bool greater;  // right < left
    };
    // Each case is checked in both directions, so the table covers antisymmetry too; for example
    // "1.5" comes before "1.10" because 5 is less than 10 in the second component.
    const Case cases[] = {
        {cue("5"), cue(""), true, false},
        {cue("5"), cue("Intro"), true, false},
        {cue("2"), cue("10"), true, false},
        {cue("1.5"), cue("1.10"), true, false},
        {cue("1"), cue("1.0"), true, false},
        {cue("", "Clip 2"), cue("", "Clip 10"), true, false},
        {cue("", "clip b"), cue("", "Clip A"), false, true},
        {cue("Intro 2"), cue("intro 10"), true, false},
        // Same number: names, then identifiers decide.
        {cue("1.05", "B"), cue("1.5", "A"), false, true},
        {cue("1.05", "Same", "00000000-0000-0000-0000-00000000000a"),
         cue("1.5", "Same", "00000000-0000-0000-0000-00000000000b"), true, false},
        // Both empty and same name: identifier text, upper-case hex.
        {cue("", "X", "ffffffff-0000-0000-0000-000000000000"), cue("", "X", "00000000-0000-0000-0000-000000000000"),
         false, true},
        // Unparsed texts that collate alike compare neither way, names unused.
        {cue("a", "1"), cue("A", "2"), false, false},
        // Identical cues.
        {cue("3", "X"), cue("3", "X"), false, false},
    };
    const CueOrdering ordering = pinnedOrdering();
    for (const Case& c : cases) {
        EXPECT_EQ(ordering.lessThan(c.left, c.right), c.less)
            << c.left.cueID.toStdString() << "/" << c.left.name.toStdString() << " < "
            << c.right.cueID.toStdString() << "/" << c.right.name.toStdString();
        EXPECT_EQ(ordering.lessThan(c.right, c.left), c.greater)
            << c.right.cueID.toStdString() << "/" << c.right.name.toStdString() << " < "
            << c.left.cueID.toStdString() << "/" << c.left.name.toStdString();
    }
}

// "a" and "A" compare neither way, so a stable sort must keep "first" before "second", after the
// numbered cues 1 and 3.
TEST(CueOrdering, SortIsStableForCuesThatCompareNeitherWay)
{
    std::vector<Cue> cues = {cue("a", "first"), cue("3"), cue("A", "second"), cue("1")};
    pinnedOrdering().sort(cues);
    ASSERT_EQ(cues.size(), 4U);
    EXPECT_EQ(cues[0].cueID, QStringLiteral("1"));
    EXPECT_EQ(cues[1].cueID, QStringLiteral("3"));
    EXPECT_EQ(cues[2].name, QStringLiteral("first"));
    EXPECT_EQ(cues[3].name, QStringLiteral("second"));
}

TEST(CueOrdering, SortsAFullShowWithInconsistentTies)
{
    // Many cues whose numbers collide, whose unparsed texts collate alike
    // ("a"/"A") and whose names repeat: the ordering is not a strict weak
    // ordering here, and sorting must still terminate with every cue kept.
    const char* texts[] = {"a", "A", "", "1", "1.0", "1.00", "1.05", "1.5", "Q2", "2", "b", "B", "10", "x 3"};
    // Fixed seed 7 makes the 5000 cues the same on every run.
    std::mt19937 random(7);
    std::vector<Cue> cues;
    for (int i = 0; i < 5000; ++i) {
        Cue c;
        c.cueID = QString::fromUtf8(texts[random() % std::size(texts)]);
        c.name = (random() % 2) ? QStringLiteral("Clip") : QStringLiteral("clip");
        // Fresh identifiers let the set comparison below catch a lost or duplicated cue, given
        // that the sizes already match.
        c.id = QUuid::createUuid();
        cues.push_back(c);
    }
    std::vector<Cue> sorted = cues;
    pinnedOrdering().sort(sorted);
    ASSERT_EQ(sorted.size(), cues.size());
    QSet<QUuid> before;
    QSet<QUuid> after;
    for (size_t i = 0; i < cues.size(); ++i) {
        before.insert(cues[i].id);
        after.insert(sorted[i].id);
    }
    EXPECT_EQ(before, after);
    // Numbered cues first, ascending by number.
    const CueOrdering ordering = pinnedOrdering();
    size_t firstUnnumbered = 0;
    // Finds the end of the numbered prefix; every later cue must then be unnumbered.
    while (firstUnnumbered < sorted.size() && RelationalCueNumber::parse(sorted[firstUnnumbered].cueID))
        ++firstUnnumbered;
    for (size_t i = firstUnnumbered; i < sorted.size(); ++i)
        EXPECT_FALSE(RelationalCueNumber::parse(sorted[i].cueID)) << i;
    // Numbered cues must never step down; the order among unnumbered ones is not checked.
    for (size_t i = 1; i < firstUnnumbered; ++i) {
        const auto previous = *RelationalCueNumber::parse(sorted[i - 1].cueID);
        const auto current = *RelationalCueNumber::parse(sorted[i].cueID);
        EXPECT_FALSE(current < previous) << i;
    }
}

TEST(CueOrdering, SortOrdersNumbersNaturally)
{
    // Expected: "1" before "1.0", "Q1.5" parsed as 1.5 and so placed before "1.10", and the empty
    // cue ID last.
    std::vector<Cue> cues = {cue("10"), cue(""), cue("1.10"), cue("Q1.5"), cue("2"), cue("1"), cue("1.0")};
    pinnedOrdering().sort(cues);
    QStringList ids;
    for (const Cue& c : cues)
        ids << c.cueID;
    EXPECT_EQ(ids, (QStringList{"1", "1.0", "Q1.5", "1.10", "2", "10", ""}));
}

TEST(CueOrdering, PlaylistItemsSortByCueNumber)
{
    std::vector<PlaylistItem> items(4);
    const char* numbers[] = {"10", "", "2", "1.5"};
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].cueID = QString::fromUtf8(numbers[i]);
        items[i].id = QUuid::createUuid();
    }
    // Sorts the items in place by the same cue-number rules.
    sortCues(items);
    QStringList ids;
    for (const PlaylistItem& item : items)
        ids << item.cueID;
    EXPECT_EQ(ids, (QStringList{"1.5", "2", "10", ""}));
    EXPECT_TRUE(cueLessThan(items[0], items[1]));
    EXPECT_FALSE(cueLessThan(items[1], items[0]));
    // An item never sorts before itself.
    EXPECT_FALSE(cueLessThan(items[2], items[2]));
}
