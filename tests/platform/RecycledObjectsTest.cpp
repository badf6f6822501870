// The pool of recycled objects: objects come back to it, and the pool with
// its waiting objects goes once nothing else holds it, also when the
// objects hand out shared_ptrs to themselves.

#include "platform/RecycledObjects.h"

#include <gtest/gtest.h>

#include <memory>

namespace tv::platform {
namespace {

int liveObjects = 0;

class SelfSharing final : public std::enable_shared_from_this<SelfSharing> {
public:
    SelfSharing() { ++liveObjects; }
    ~SelfSharing() { --liveObjects; }
    SelfSharing(const SelfSharing&) = delete;
    SelfSharing& operator=(const SelfSharing&) = delete;
    void recycle() { ++recycled; }
    int recycled = 0;
};

TEST(RecycledObjects, AReturnedObjectIsHandedOutAgain)
{
    liveObjects = 0;
    auto pool = std::make_shared<RecycledObjects<SelfSharing>>(4);
    SelfSharing* first = nullptr;
    {
        auto object = pool->take([] { return new SelfSharing; });
        first = object.get();
        (void)object->shared_from_this();
    }
    EXPECT_EQ(pool->idleCount(), 1U);
    auto again = pool->take([] { return new SelfSharing; });
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(again->recycled, 1);
    EXPECT_EQ(again->shared_from_this(), again) << "the second life shares its own control block";
}

// Regression: the deleter kept its pool, and a waiting object's weak
// self-reference kept the deleter: the pool of a destroyed queue and every
// object in it were never freed.
TEST(RecycledObjects, ThePoolAndItsWaitingObjectsGoWithTheLastOtherHolder)
{
    liveObjects = 0;
    std::weak_ptr<RecycledObjects<SelfSharing>> watched;
    {
        auto pool = std::make_shared<RecycledObjects<SelfSharing>>(4);
        watched = pool;
        auto a = pool->take([] { return new SelfSharing; });
        auto b = pool->take([] { return new SelfSharing; });
        (void)a->shared_from_this();
        EXPECT_EQ(liveObjects, 2);
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(liveObjects, 0);
}

TEST(RecycledObjects, AnObjectLetGoAfterThePoolsLastOtherHolderIsStillFreed)
{
    liveObjects = 0;
    std::shared_ptr<SelfSharing> late;
    std::weak_ptr<RecycledObjects<SelfSharing>> watched;
    {
        auto pool = std::make_shared<RecycledObjects<SelfSharing>>(4);
        watched = pool;
        late = pool->take([] { return new SelfSharing; });
    }
    EXPECT_FALSE(watched.expired()) << "a handed-out object keeps its pool";
    late.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(liveObjects, 0);
}

}  // namespace
}  // namespace tv::platform
