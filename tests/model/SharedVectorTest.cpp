// SharedVector: copies share their elements until one of them changes, and
// a change never shows in another copy.

#include "model/SharedVector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tv::model {
namespace {

// A copy starts out sharing with the original; each case applies one kind of change to a fresh
// copy and checks that the change lands there, that the shared copy still reads {1, 2, 3}, and
// that the two no longer share.
TEST(SharedVector, CopiesShareUntilOneChanges)
{
    SharedVector<int> original{1, 2, 3};
    // Const, so only const access ever reaches it.
    const SharedVector<int> copy = original;
    EXPECT_TRUE(copy.sharesWith(original));

    struct Case {
        const char* what;
        // A plain function pointer works because none of the lambdas below captures anything.
        void (*change)(SharedVector<int>&);
        std::vector<int> expected;
    } cases[] = {
        {"element", [](SharedVector<int>& v) { v[1] = 9; }, {1, 9, 3}},
        {"append", [](SharedVector<int>& v) { v.push_back(4); }, {1, 2, 3, 4}},
        {"insert at a position", [](SharedVector<int>& v) { v.insert(v.cbegin() + 1, 7); }, {1, 7, 2, 3}},
        {"erase at a position", [](SharedVector<int>& v) { v.erase(v.cbegin()); }, {2, 3}},
        {"erase matching", [](SharedVector<int>& v) { v.eraseIf([](int x) { return x == 2; }); }, {1, 3}},
        {"iterate mutably", [](SharedVector<int>& v) { for (int& x : v) x *= 2; }, {2, 4, 6}},
        {"clear", [](SharedVector<int>& v) { v.clear(); }, {}},
    };
    for (const auto& k : cases) {
        // Each case copies copy afresh, so one case's change cannot leak into the next.
        SharedVector<int> changed = copy;
        k.change(changed);
        EXPECT_EQ(changed.toVector(), k.expected) << k.what;
        EXPECT_EQ(copy.toVector(), (std::vector<int>{1, 2, 3})) << k.what << " showed in a copy";
        // Holds even for clear, whose result is empty: after any change the copies stop sharing.
        EXPECT_FALSE(changed.sharesWith(copy)) << k.what;
    }
}

// One element written in a copy of a long list must not copy the others
// (an undo step of one clip's edit held a copy of every clip of its track).
TEST(SharedVector, AChangeCopiesOnlyTheElementsItReaches)
{
    // The elements are vectors, so each is a distinct object whose address can be compared.
    const SharedVector<std::vector<int>> original{{1}, {2}, {3}};
    // Elements are one object while shared: their addresses tell.
    const auto sameElement = [&](const SharedVector<std::vector<int>>& changed, std::size_t i, std::size_t j) {
        return &changed[i] == &original[j];
    };

    // Insert and erase shift positions, so a shared entry pairs an index of the changed copy with
    // one of the original: after an insert at the front, changed[1] must still be original[0].
    struct Case {
        const char* what;
        void (*change)(SharedVector<std::vector<int>>&);
        std::vector<std::vector<int>> expected;
        // Index pairs (changed, original) still shared, and indices of the changed copy not shared.
        std::vector<std::pair<std::size_t, std::size_t>> shared;
        std::vector<std::size_t> own;
    } cases[] = {
        {"element by index", [](auto& v) { v[1].push_back(9); }, {{1}, {2, 9}, {3}}, {{0, 0}, {2, 2}}, {1}},
        {"front and back", [](auto& v) { v.back()[0] = 7; }, {{1}, {2}, {7}}, {{0, 0}, {1, 1}}, {2}},
        {"through a position",
         [](auto& v) {
             auto at = v.begin() + 1;
             at->clear();
         },
         {{1}, {}, {3}},
         {{0, 0}, {2, 2}},
         {1}},
        {"insert", [](auto& v) { v.insert(v.cbegin(), {0}); }, {{0}, {1}, {2}, {3}}, {{1, 0}, {2, 1}, {3, 2}}, {0}},
        {"erase", [](auto& v) { v.erase(v.cbegin()); }, {{2}, {3}}, {{0, 1}, {1, 2}}, {}},
        {"append", [](auto& v) { v.push_back({4}); }, {{1}, {2}, {3}, {4}}, {{0, 0}, {1, 1}, {2, 2}}, {3}},
    };
    for (const auto& k : cases) {
        SharedVector<std::vector<int>> changed = original;
        k.change(changed);
        EXPECT_EQ(changed, k.expected) << k.what;
        EXPECT_EQ(original, (std::vector<std::vector<int>>{{1}, {2}, {3}})) << k.what << " showed in the original";
        for (const auto& [i, j] : k.shared)
            EXPECT_TRUE(sameElement(changed, i, j)) << k.what << ": element " << i << " was copied";
        // An element listed as own must match no element of the original, not just the one at its
        // index.
        for (const std::size_t i : k.own) {
            for (std::size_t j = 0; j < original.size(); ++j)
                EXPECT_FALSE(sameElement(changed, i, j)) << k.what << ": element " << i << " is still shared";
        }
    }
}

TEST(SharedVector, ReadsAndChangelessErasuresKeepSharing)
{
    const SharedVector<int> original{1, 2, 3};
    SharedVector<int> copy = original;
    int sum = 0;
    for (const int x : std::as_const(copy))
        sum += x;
    EXPECT_EQ(sum, 6);
    // eraseIf returns how many elements it removed, and nothing here exceeds 5.
    EXPECT_EQ(copy.eraseIf([](int x) { return x > 5; }), 0u);
    EXPECT_TRUE(copy.sharesWith(original));
    EXPECT_EQ(copy, original);
    // Built separately, equal values do not share yet compare equal: equality goes by value,
    // sharesWith by storage.
    SharedVector<int> equalByValue{1, 2, 3};
    EXPECT_FALSE(equalByValue.sharesWith(original));
    EXPECT_EQ(equalByValue, original);
    EXPECT_TRUE(SharedVector<int>{}.empty());
}

}  // namespace
}  // namespace tv::model
