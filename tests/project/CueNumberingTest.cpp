#include "project/CueNumbering.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace tv::project {
namespace {

std::vector<model::PlaylistItem> cues(std::initializer_list<const char*> numbers)
{
    std::vector<model::PlaylistItem> items;
    for (const char* number : numbers) {
        model::PlaylistItem item(QUrl::fromLocalFile("/media/a.mov"), "a", model::MediaType::video);
        item.cueID = QString::fromUtf8(number);
        items.push_back(std::move(item));
    }
    return items;
}

TEST(NextCueNumber, FollowsTheLargestNumberOrTheCount)
{
    struct Case {
        std::initializer_list<const char*> numbers;
        const char* next;
    };
    const Case cases[] = {
        {{}, "1"},
        {{"1", "2.5", "Q10"}, "11"},
        {{"A", "B", ""}, "4"},
        {{" 7 ", "3"}, "8"},
        {{"1e3"}, "1001"},
        {{"-4"}, "5"},
        {{"9223372036854775806"}, "9223372036854775807"},
        // No successor in range: counts as no number, so the count decides.
        {{"9223372036854775807", "2"}, "3"},
        {{"99999999999999999999", "A"}, "3"},
    };
    for (const Case& c : cases) {
        const auto items = cues(c.numbers);
        EXPECT_EQ(nextCueNumber(items), QString::fromUtf8(c.next)) << "for the list ending " << c.next;
    }
}

TEST(MissingCueNumbers, FillsBlanksWithTheLowestUnusedNumbersInOrder)
{
    struct Case {
        std::initializer_list<const char*> numbers;
        std::vector<std::pair<std::size_t, QString>> expected;
    };
    const Case cases[] = {
        {{"1", "", "3", " "}, {{1, "2"}, {3, "4"}}},
        {{"", "1", ""}, {{0, "2"}, {2, "3"}}},
        {{"2", "", "1", ""}, {{1, "3"}, {3, "4"}}},  // never goes back below a number given
        {{"1", "Q2"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(missingCueNumbers(cues(c.numbers)), c.expected);
}

}  // namespace
}  // namespace tv::project
