// The per-frame building blocks: callables kept in place (or on the heap
// when too large) behave as std::function does, and recycled blocks come
// back to the next allocation of their size.

#include "platform/InlineFunction.h"
#include "platform/RecyclingAllocator.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace tv::platform {
namespace {

using Small = InlineFunction<int(int), 32>;

TEST(InlineFunction, CopiesMovesAndDestroysItsCallableOnceWhereverItIsKept)
{
    // One capture that fits in place, one that needs the heap: both must
    // call, copy, move and release their captures exactly as std::function.
    const auto token = std::make_shared<int>(7);
    const std::array<char, 64> padding{};
    struct Case {
        const char* name;
        Small function;
    };
    Case cases[] = {
        {"in place", Small([token](int x) { return x + *token; })},
        {"on the heap", Small([token, padding](int x) { return x + *token + padding[0]; })},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.function);
        EXPECT_EQ(c.function(1), 8);
        const long held = token.use_count();
        Small copy = c.function;
        EXPECT_EQ(token.use_count(), held + 1) << "a copy holds its own captures";
        EXPECT_EQ(copy(2), 9);
        Small moved = std::move(copy);
        EXPECT_FALSE(copy) << "a moved-from function is empty";  // NOLINT: tested on purpose
        EXPECT_EQ(token.use_count(), held + 1) << "a move copies nothing";
        EXPECT_EQ(moved(3), 10);
        moved = c.function;
        EXPECT_EQ(token.use_count(), held + 1) << "assignment released what it replaced";
        moved = nullptr;
        EXPECT_FALSE(moved);
        EXPECT_EQ(token.use_count(), held);
    }
}

TEST(InlineFunction, ReturnsWhatTheCallableReturnsAndPassesReferencesThrough)
{
    InlineFunction<std::string(std::string&)> append = [suffix = std::string("!")](std::string& text) {
        text += suffix;
        return text;
    };
    std::string text = "go";
    EXPECT_EQ(append(text), "go!");
    EXPECT_EQ(text, "go!") << "the argument is the caller's object, not a copy";
    EXPECT_FALSE(InlineFunction<void()>());
}

struct Payload {
    std::array<double, 6> values{};
};

TEST(RecyclingAllocator, AFreedBlockServesTheNextAllocationOfItsSize)
{
    RecyclingAllocator<Payload> allocator;
    // Whatever the list held before: take two, give both back.
    Payload* first = allocator.allocate(1);
    Payload* second = allocator.allocate(1);
    EXPECT_NE(first, second);
    allocator.deallocate(first, 1);
    EXPECT_EQ(allocator.allocate(1), first) << "the freed block comes back";
    allocator.deallocate(second, 1);
    allocator.deallocate(first, 1);

    // With allocate_shared the object and its control block share one
    // recycled block.
    const void* made = nullptr;
    {
        auto shared = std::allocate_shared<Payload>(allocator);
        made = shared.get();
    }
    const auto again = std::allocate_shared<Payload>(allocator);
    EXPECT_EQ(static_cast<const void*>(again.get()), made);

    // Arrays are not recycled.
    Payload* array = allocator.allocate(3);
    allocator.deallocate(array, 3);
}

}  // namespace
}  // namespace tv::platform
