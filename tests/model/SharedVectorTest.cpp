// SharedVector: copies share their elements until one of them changes, and
// a change never shows in another copy.

#include "model/SharedVector.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::model {
namespace {

TEST(SharedVector, CopiesShareUntilOneChanges)
{
    SharedVector<int> original{1, 2, 3};
    const SharedVector<int> copy = original;
    EXPECT_TRUE(copy.sharesWith(original));

    struct Case {
        const char* what;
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
        SharedVector<int> changed = copy;
        k.change(changed);
        EXPECT_EQ(changed.vector(), k.expected) << k.what;
        EXPECT_EQ(copy.vector(), (std::vector<int>{1, 2, 3})) << k.what << " showed in a copy";
        EXPECT_FALSE(changed.sharesWith(copy)) << k.what;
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
    EXPECT_EQ(copy.eraseIf([](int x) { return x > 5; }), 0u);
    EXPECT_TRUE(copy.sharesWith(original));
    EXPECT_EQ(copy, original);
    SharedVector<int> equalByValue{1, 2, 3};
    EXPECT_FALSE(equalByValue.sharesWith(original));
    EXPECT_EQ(equalByValue, original);
    EXPECT_TRUE(SharedVector<int>{}.empty());
}

}  // namespace
}  // namespace tv::model
