// Numbers for new cues and for cues without one.

#include "project/CueNumbering.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tv::test {
namespace {
// The open path fills blank numbers in place; new cues take the next one.

std::vector<model::PlaylistItem> cuesNumbered(const QStringList& numbers)
{
    std::vector<model::PlaylistItem> items;
    for (const auto& number : numbers) {
        model::PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/a.mov")), QStringLiteral("a"),
                                model::MediaType::video);
        cue.cueID = number;
        items.push_back(cue);
    }
    return items;
}

TEST(CueNumberingOnOpen, NextNumberIsOneAboveTheLargest)
{
    const struct {
        QStringList numbers;
        QString next;
    } cases[] = {
        {{}, QStringLiteral("1")},
        {{QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("Q10")}, QStringLiteral("11")},
        {{QStringLiteral(""), QStringLiteral("intro"), QStringLiteral("  ")}, QStringLiteral("4")},
        {{QStringLiteral("7"), QStringLiteral("3")}, QStringLiteral("8")},
        {{QStringLiteral(" 12 \n")}, QStringLiteral("13")},
        // Beyond the 64-bit range, or its largest value: no number.
        {{QStringLiteral("99999999999999999999"), QStringLiteral("5")}, QStringLiteral("6")},
        {{QStringLiteral("9223372036854775807")}, QStringLiteral("2")},
        {{QStringLiteral("9223372036854775806")}, QStringLiteral("9223372036854775807")},
        {{QStringLiteral("1e30")}, QStringLiteral("2")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(project::nextCueNumber(cuesNumbered(c.numbers)), c.next) << c.numbers.join(u'|').toStdString();
}

TEST(CueNumberingOnOpen, BlankNumbersAreFilledInPlace)
{
    const struct {
        QStringList before;
        QStringList after;
    } cases[] = {
        {{"", "", "", ""}, {"1", "2", "3", "4"}},
        {{"", "1", ""}, {"2", "1", "3"}},
        {{"3", " ", "", "1"}, {"3", "2", "4", "1"}},
    };
    for (const auto& c : cases) {
        auto items = cuesNumbered(c.before);
        project::assignMissingCueNumbers(items);
        QStringList after;
        for (const auto& item : items)
            after << item.cueID;
        EXPECT_EQ(after, c.after) << c.before.join(u'|').toStdString();
    }
}

}  // namespace
}  // namespace tv::test
