// The views' once-per-turn refresh: any number of requests in one turn run
// the refresh once on the next; a request made while it runs is served on
// the turn after; a refresh pending when its owner goes never runs.

#include "ui/common/CoalescedRefresh.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace tv::ui {
namespace {

void nextTurn() { QCoreApplication::sendPostedEvents(); }

TEST(CoalescedRefreshTest, RequestsOfOneTurnRunOnceOnTheNext)
{
    QObject context;
    int runs = 0;
    CoalescedRefresh refresh(&context, [&runs] { ++runs; });
    refresh.request();
    refresh.request();
    refresh.request();
    EXPECT_TRUE(refresh.isPending());
    EXPECT_EQ(runs, 0);
    nextTurn();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(refresh.isPending());
    nextTurn();
    EXPECT_EQ(runs, 1);
}

TEST(CoalescedRefreshTest, RequestsOfLaterTurnsRunAgain)
{
    QObject context;
    int runs = 0;
    CoalescedRefresh refresh(&context, [&runs] { ++runs; });
    for (int turn = 1; turn <= 3; ++turn) {
        refresh.request();
        nextTurn();
        EXPECT_EQ(runs, turn);
    }
}

TEST(CoalescedRefreshTest, RequestDuringTheRefreshIsServedOnTheFollowingTurn)
{
    QObject context;
    int runs = 0;
    std::unique_ptr<CoalescedRefresh> refresh;
    refresh = std::make_unique<CoalescedRefresh>(&context, [&] {
        ++runs;
        if (runs == 1)
            refresh->request();
    });
    refresh->request();
    QCoreApplication::sendPostedEvents(&context);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(refresh->isPending());
    QCoreApplication::sendPostedEvents(&context);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(refresh->isPending());
}

TEST(CoalescedRefreshTest, ContextDestroyedWithARefreshPendingNeverRunsIt)
{
    int runs = 0;
    auto context = std::make_unique<QObject>();
    CoalescedRefresh refresh(context.get(), [&runs] { ++runs; });
    refresh.request();
    context.reset();
    nextTurn();
    EXPECT_EQ(runs, 0);
}

TEST(CoalescedRefreshTest, RefreshDestroyedWhilePendingNeverRuns)
{
    // A view that drops its refresh member (or is torn down member by member)
    // while its context lives on.
    QObject context;
    int runs = 0;
    auto refresh = std::make_unique<CoalescedRefresh>(&context, [&runs] { ++runs; });
    refresh->request();
    refresh.reset();
    nextTurn();
    EXPECT_EQ(runs, 0);
}

// A view owning its refresh, as the views do.
class RefreshingView final : public QObject {
public:
    explicit RefreshingView(int& runs) : runs_(runs) { }
    void changed() { refreshSoon_.request(); }

private:
    int& runs_;
    CoalescedRefresh refreshSoon_{this, [this] { ++runs_; }};
};

TEST(CoalescedRefreshTest, ViewDestroyedWithARefreshPendingNeverRunsIt)
{
    int runs = 0;
    auto view = std::make_unique<RefreshingView>(runs);
    view->changed();
    view.reset();
    nextTurn();
    EXPECT_EQ(runs, 0);
}

TEST(CoalescedRefreshTest, RefreshThatDestroysItsViewReturnsSafely)
{
    int runs = 0;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::unique_ptr<CoalescedRefresh> refresh;
    refresh = std::make_unique<CoalescedRefresh>(context.get(), [&] {
        ++runs;
        refresh.reset();
    });
    refresh->request();
    nextTurn();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(refresh, nullptr);
}

}  // namespace
}  // namespace tv::ui
