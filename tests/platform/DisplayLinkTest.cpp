/*
 * Tests DisplayLink, which runs a tick callback on its own named thread each time its tick source
 * delivers a tick, but only between start() and stop() and only while unpaused. Most tests drive
 * it with ManualTickSource, whose tick() returns whether a running link took the tick, so the test
 * controls timing exactly. Others use SteadyClockTickSource or the link's default source. Links
 * start paused, and stop() waits for a running tick unless it is called from inside that tick or
 * given false. Threads of stopped links are reused, with at most kMaxWaitingThreads left waiting,
 * and each ends once waitingThreadLifetime passes with no link taking it.
 */
#include "platform/DisplayLink.h"
#include "platform/ManualTickSource.h"
#include "platform/SteadyClockTickSource.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

using namespace tv::platform;
using namespace std::chrono_literals;

namespace {

// Label given to each link; the tests expect it as the Qt object name of the tick thread.
const QString kLabel = QStringLiteral("com.tessaro.mediaengine.displayLink");

// A link driven by hand, recording on the link's thread what each tick saw.
struct ManualLink {
    ManualLink()
    {
        // The callback captures this, so a ManualLink must stay where it was built.
        link = std::make_unique<DisplayLink>(kLabel, source, [this](DisplayLink::Clock::time_point time) {
            times.push_back(time);  // only the link's thread writes, the test reads after tick() returns
            threads.push_back(std::this_thread::get_id());
            if (onTick)
                onTick();
        });
    }

    // Shared with the link; the test keeps its own handle so it can drive ticks.
    std::shared_ptr<ManualTickSource> source = std::make_shared<ManualTickSource>();
    std::vector<DisplayLink::Clock::time_point> times;
    std::vector<std::thread::id> threads;
    // Optional extra work a test runs inside each tick, on the link's thread.
    std::function<void()> onTick;
    std::unique_ptr<DisplayLink> link;  // last: stopped before what its tick uses goes
};

// The threads of this process.
qsizetype processThreadCount()
{
    // Linux only: each entry under /proc/self/task is one thread of this process.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

DisplayLink::Clock::time_point at(std::chrono::milliseconds offset)
{
    // Time points counted from the clock's epoch, so at(16ms) is 16 ms after it; only their order
    // and equality matter here.
    return DisplayLink::Clock::time_point(offset);
}

}  // namespace

TEST(DisplayLink, TicksOnlyWhileStartedAndRunning)
{
    ManualLink m;
    EXPECT_TRUE(m.link->isPaused());
    EXPECT_FALSE(m.link->isRunning());
    m.link->start();
    EXPECT_TRUE(m.link->isRunning());
    // The link is running but still paused, so tick() returns false.
    EXPECT_FALSE(m.source->tick(at(1ms))) << "a link starts paused";

    m.link->setPaused(false);
    EXPECT_TRUE(m.source->tick(at(16ms)));
    EXPECT_TRUE(m.source->tick(at(33ms)));
    m.link->setPaused(true);
    EXPECT_FALSE(m.source->tick(at(50ms)));
    m.link->setPaused(false);
    EXPECT_TRUE(m.source->tick(at(66ms)));

    // The tick at 50 ms, sent while paused, is missing from the list.
    EXPECT_EQ(m.times, (std::vector{at(16ms), at(33ms), at(66ms)}));
    EXPECT_EQ(m.source->deliveredTicks(), 3u);
    m.link->stop();
    EXPECT_FALSE(m.link->isRunning());
    // After stop the source refuses ticks, and no callback runs.
    EXPECT_FALSE(m.source->tick(at(83ms)));
    EXPECT_EQ(m.times.size(), 3u);
}

TEST(DisplayLink, TicksRunOnOneNamedThreadOfTheirOwn)
{
    ManualLink m;
    QString objectName;
    // Thread names are read back from the OS. The OS name is expected to be the short
    // "displayLink" and not the full label.
    char osName[32] = {};
    m.onTick = [&] {
        objectName = QThread::currentThread()->objectName();
        pthread_getname_np(pthread_self(), osName, sizeof osName);
    };
    m.link->start();
    m.link->setPaused(false);
    ASSERT_TRUE(m.source->tick());
    ASSERT_TRUE(m.source->tick());
    ASSERT_EQ(m.threads.size(), 2u);
    // Both ticks ran on one thread, and not on the test's thread.
    EXPECT_EQ(m.threads[0], m.threads[1]);
    EXPECT_NE(m.threads[0], std::this_thread::get_id());
    EXPECT_EQ(objectName, kLabel);
    EXPECT_STREQ(osName, "displayLink");
}

TEST(DisplayLink, TickMayPauseAndStopItsOwnLink)
{
    ManualLink m;
    // Pausing from inside a tick takes effect for the next tick.
    m.onTick = [&] { m.link->setPaused(true); };
    m.link->start();
    m.link->setPaused(false);
    ASSERT_TRUE(m.source->tick());
    EXPECT_TRUE(m.link->isPaused());
    EXPECT_FALSE(m.source->tick()) << "paused by its own tick";

    // Stopping from the tick must not wait for the tick (that would deadlock).
    m.onTick = [&] { m.link->stop(); };
    m.link->setPaused(false);
    ASSERT_TRUE(m.source->tick());
    EXPECT_FALSE(m.link->isRunning());
    EXPECT_FALSE(m.source->tick());
    m.link.reset();  // the detached thread has run out or does so on its own
}

TEST(DisplayLink, StopWaitsForTheRunningTick)
{
    ManualLink m;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    // Keeps the tick inside its callback until release, so stop() is called while a tick is
    // running.
    m.onTick = [&] {
        entered = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    };
    m.link->start();
    m.link->setPaused(false);
    // tick() blocks while the callback runs, so it is driven from a thread of its own.
    std::thread driver([&] { (void)m.source->tick(); });
    while (!entered)
        std::this_thread::yield();
    std::atomic<bool> stopReturned{false};
    std::thread stopper([&] {
        m.link->stop();
        stopReturned = true;
    });
    // 20 ms gives stop() time to return too early; it must still be blocked here.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(stopReturned) << "stop() returned while a tick was still running";
    release = true;
    stopper.join();
    EXPECT_TRUE(finished);
    driver.join();
}

TEST(DisplayLink, StopWithoutWaitingLetsTheTickFinishOnItsOwn)
{
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    // The callback holds the only other owner of sentinel, so sentinelAlive expires exactly when
    // the thread lets go of its copy of the callback.
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> sentinelAlive = sentinel;
    auto source = std::make_shared<ManualTickSource>();
    auto link = std::make_unique<DisplayLink>(kLabel, source,
                                              [&entered, &release, sentinel = std::move(sentinel)](auto) {
                                                  entered = true;
                                                  while (!release)
                                                      std::this_thread::yield();
                                              });
    link->start();
    link->setPaused(false);
    std::thread driver([source] { (void)source->tick(); });
    while (!entered)
        std::this_thread::yield();
    link->stop(false);  // returns although the tick is still inside its callback
    // Destroying the link while its tick is still running must not destroy the callback that tick
    // is running.
    link.reset();
    EXPECT_FALSE(sentinelAlive.expired()) << "the running tick's function is still alive";
    release = true;
    driver.join();
    // Once released, the thread finishes the tick on its own and drops the callback.
    EXPECT_TRUE(tv::test::waitUntil([&] { return sentinelAlive.expired(); }))
        << "the thread ran out and released the tick function";
}

TEST(DisplayLink, PausingAndStoppingNeverWaitForATick)
{
    // setPaused() from another thread while a tick is blocked inside its
    // callback returns at once.
    ManualLink m;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    m.onTick = [&] {
        entered = true;
        while (!release)
            std::this_thread::yield();
    };
    m.link->start();
    m.link->setPaused(false);
    std::thread driver([&] { (void)m.source->tick(); });
    while (!entered)
        std::this_thread::yield();
    // Three pause changes in a row while the tick is blocked. If any of them waited for the tick,
    // the test would hang here, because release is only set afterwards.
    m.link->setPaused(true);
    m.link->setPaused(false);
    m.link->setPaused(true);
    EXPECT_TRUE(m.link->isPaused());
    release = true;
    driver.join();
}

// How a link is used between its start and its stop.
enum class LinkUse {
    ticked,          // unpaused after start, then ticked (a player that plays)
    unpausedFirst,   // unpaused before start, then ticked
    neverUnpaused,   // stopped paused (the player of a cue only previewed)
};

// Parameterised over LinkUse, to cover each order of start, unpause and stop.
class LinksOneAfterAnother : public ::testing::TestWithParam<LinkUse> {};

TEST_P(LinksOneAfterAnother, ReuseAFewThreads)
{
    // One link per media player and one player per cue: every cue of a show
    // made a thread and waited for it to start, on the main thread.
    const LinkUse use = GetParam();
    const QString label = QStringLiteral("com.tessaro.test.linkPerCue%1").arg(int(use));
    // Thread count before the loop, to measure what the links leave behind.
    const qsizetype before = processThreadCount();
    constexpr int kLinks = 40;
    std::set<std::thread::id> threads;
    for (int i = 0; i < kLinks; ++i) {
        auto source = std::make_shared<ManualTickSource>();
        std::thread::id ranOn;
        QString objectName;
        // ranOn and objectName are written on the link thread and read only after tick() has
        // returned.
        DisplayLink link(label, source, [&](DisplayLink::Clock::time_point) {
            ranOn = std::this_thread::get_id();
            objectName = QThread::currentThread()->objectName();
        });
        if (use == LinkUse::unpausedFirst)
            link.setPaused(false);
        link.start();
        if (use == LinkUse::ticked)
            link.setPaused(false);
        if (use != LinkUse::neverUnpaused) {
            ASSERT_TRUE(source->tick()) << "link " << i;
            EXPECT_NE(ranOn, std::this_thread::get_id());
            EXPECT_EQ(objectName, label) << "link " << i;
            threads.insert(ranOn);
        }
        link.stop();
        EXPECT_FALSE(link.isRunning());
        EXPECT_FALSE(source->tick());
    }
    // However many links were made, no more than kMaxWaitingThreads extra threads may stay.
    EXPECT_TRUE(tv::test::waitUntil(
        [&] { return processThreadCount() <= before + DisplayLink::kMaxWaitingThreads; }))
        << processThreadCount() - before << " threads more than before " << kLinks << " links";
    if (use != LinkUse::neverUnpaused) {
        // Fewer distinct thread ids than links shows that the threads of stopped links were
        // reused.
        EXPECT_LT(threads.size(), std::size_t(kLinks)) << "no link ran on the thread of a stopped one";
    }
}

// Names each instance after its use, so a failing case is easy to read.
INSTANTIATE_TEST_SUITE_P(Uses, LinksOneAfterAnother,
                         ::testing::Values(LinkUse::ticked, LinkUse::unpausedFirst, LinkUse::neverUnpaused),
                         [](const auto& info) {
                             switch (info.param) {
                             case LinkUse::ticked:
                                 return std::string("Ticked");
                             case LinkUse::unpausedFirst:
                                 return std::string("UnpausedBeforeStart");
                             case LinkUse::neverUnpaused:
                                 // Falls through to the return after the switch, so every path
                                 // returns a name.
                                 break;
                             }
                             return std::string("NeverUnpaused");
                         });

// Shortens the waiting threads' lifetime for a test.
class ShortWaitingLifetime {
public:
    // Sets the lifetime when built and restores the saved value when destroyed, even if an
    // assertion ends the test early.
    explicit ShortWaitingLifetime(std::chrono::milliseconds lifetime) { DisplayLink::setWaitingThreadLifetime(lifetime); }
    ~ShortWaitingLifetime() { DisplayLink::setWaitingThreadLifetime(saved_); }
    ShortWaitingLifetime(const ShortWaitingLifetime&) = delete;
    ShortWaitingLifetime& operator=(const ShortWaitingLifetime&) = delete;

private:
    // Member initialisers run before the constructor body, so saved_ keeps the old lifetime before
    // it is changed.
    std::chrono::milliseconds saved_ = DisplayLink::waitingThreadLifetime();
};

TEST(DisplayLink, WaitingThreadsEndWhenNoLinkComes)
{
    // A burst of players made at once under load left up to four tick
    // threads waiting for the rest of the run.
    EXPECT_EQ(DisplayLink::waitingThreadLifetime(), DisplayLink::kWaitingThreadLifetime);
    const ShortWaitingLifetime lifetime(100ms);
    const QString label = QStringLiteral("com.tessaro.test.burst");
    const qsizetype before = processThreadCount();
    {
        std::vector<std::shared_ptr<ManualTickSource>> sources;
        std::vector<std::unique_ptr<DisplayLink>> burst;
        // kMaxWaitingThreads links alive at the same time, each ticked once, then all destroyed
        // when the block ends.
        for (int i = 0; i < DisplayLink::kMaxWaitingThreads; ++i) {
            auto& source = sources.emplace_back(std::make_shared<ManualTickSource>());
            auto& link = burst.emplace_back(std::make_unique<DisplayLink>(label, source, [](auto) {}));
            link->start();
            link->setPaused(false);
            ASSERT_TRUE(source->tick());
        }
    }
    // With a 100 ms lifetime, every waiting thread must end, so the count falls back to where it
    // started.
    EXPECT_TRUE(tv::test::waitUntil([&] { return processThreadCount() <= before; }))
        << processThreadCount() - before << " threads left waiting";
}

TEST(DisplayLink, AThreadGivenALinkOutlivesItsWaitingLifetime)
{
    // A link started paused keeps the waiting thread it was given until it
    // is unpaused, however long that takes (a cue previewed, then played).
    const ShortWaitingLifetime lifetime(50ms);
    const QString label = QStringLiteral("com.tessaro.test.previewThenPlay");
    {
        // A link that is ticked and then destroyed, so a thread is left waiting for the next link.
        auto source = std::make_shared<ManualTickSource>();
        DisplayLink link(label, source, [](auto) {});
        link.start();
        link.setPaused(false);
        ASSERT_TRUE(source->tick());
    }
    auto source = std::make_shared<ManualTickSource>();
    std::atomic<bool> ticked = false;
    DisplayLink link(label, source, [&](auto) { ticked = true; });
    // Started but left paused for five lifetimes, to check that the thread given to it does not
    // end meanwhile.
    link.start();
    std::this_thread::sleep_for(250ms);  // five lifetimes
    link.setPaused(false);
    std::thread driver([&] { (void)source->tick(); });
    EXPECT_TRUE(tv::test::waitUntil([&] { return ticked.load(); })) << "the link's thread ended before its wake";
    link.stop(false);  // releases a driver no thread serves
    driver.join();
}

TEST(DisplayLink, RealThreadTicksAndStopsCleanly)
{
    std::atomic<int> ticks{0};
    std::atomic<bool> onOtherThread{true};
    const std::thread::id testThread = std::this_thread::get_id();
    // Built without a tick source, so the link runs on its own timing.
    DisplayLink link(kLabel, [&](DisplayLink::Clock::time_point) {
        if (std::this_thread::get_id() == testThread)
            onOtherThread = false;
        ++ticks;
    });
    link.start();
    link.setPaused(false);
    EXPECT_TRUE(tv::test::waitUntil([&] { return ticks.load() >= 3; }));
    link.stop();
    const int afterStop = ticks.load();
    // 50 ms without a new tick shows that stop() ended delivery.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.load(), afterStop);
    EXPECT_TRUE(onOtherThread);
}

TEST(DisplayLink, MainScreenRefreshRateIsUsable)
{
    const double rate = DisplayLink::mainScreenRefreshRate();
    EXPECT_GT(rate, 0.0);
    double fromOtherThread = 0.0;
    // Reading the rate from another thread must give the same value as on this one.
    std::thread reader([&] { fromOtherThread = DisplayLink::mainScreenRefreshRate(); });
    EXPECT_TRUE(tv::test::waitUntil([&] { return fromOtherThread > 0.0; }));
    reader.join();
    EXPECT_EQ(fromOtherThread, rate);
}

TEST(SteadyClockTickSource, PeriodFollowsTheRateAndFallsBackToSixty)
{
    struct Case {
        double rate;
        double expectedHz;
    };
    // Positive finite rates are used as given, so 120 gives a period of 1/120 s, about 8.33 ms.
    // Zero, negative, NaN and infinite rates fall back to 60 Hz.
    for (const Case& c : {Case{60.0, 60.0}, Case{120.0, 120.0}, Case{50.0, 50.0}, Case{0.0, 60.0},
                          Case{-30.0, 60.0}, Case{std::numeric_limits<double>::quiet_NaN(), 60.0},
                          Case{std::numeric_limits<double>::infinity(), 60.0}}) {
        SteadyClockTickSource source(c.rate);
        const double seconds = std::chrono::duration<double>(source.period()).count();
        EXPECT_NEAR(seconds, 1.0 / c.expectedHz, 1e-9) << "rate " << c.rate;
    }
}

TEST(SteadyClockTickSource, CloseReleasesAPausedWaiter)
{
    SteadyClockTickSource source(60.0);
    // Given a starting value so the test can see the waiter replace it with nullopt.
    std::optional<DisplayLinkTickSource::Clock::time_point> result = DisplayLinkTickSource::Clock::now();
    // The source is never unpaused, so the waiter blocks until close() releases it.
    std::thread waiter([&] { result = source.waitForNextTick(); });
    source.close();
    waiter.join();
    EXPECT_FALSE(result.has_value());
    // After close(), every wait returns at once with no time.
    EXPECT_FALSE(source.waitForNextTick().has_value());
}

TEST(SteadyClockTickSource, FirstTickComesAPeriodAfterResumeAndTimesIncrease)
{
    // 500 Hz gives a 2 ms period, so the five ticks take about 10 ms.
    SteadyClockTickSource source(500.0);
    source.setPaused(false);
    const auto start = DisplayLinkTickSource::Clock::now();
    std::optional<DisplayLinkTickSource::Clock::time_point> previous;
    for (int i = 0; i < 5; ++i) {
        const auto time = source.waitForNextTick();
        ASSERT_TRUE(time.has_value());
        // Each tick comes at least one period after resuming, and each later tick has a later
        // time.
        EXPECT_GE(*time, start + source.period());
        if (previous) {
            EXPECT_GT(*time, *previous);
        }
        previous = time;
    }
}

TEST(DisplayLink, LiveLinksOfOneLabelShowDistinctOsNames)
{
    const QString label = QStringLiteral("com.example.namedTickLink");
    struct Named {
        std::shared_ptr<ManualTickSource> source = std::make_shared<ManualTickSource>();
        std::string osName;
        std::unique_ptr<DisplayLink> link;
    };
    std::array<Named, 2> links;
    for (Named& named : links) {
        named.link = std::make_unique<DisplayLink>(
            label, named.source,
            [&named](DisplayLink::Clock::time_point) {
                char osName[32] = {};
                pthread_getname_np(pthread_self(), osName, sizeof osName);
                named.osName = osName;
            },
            QByteArrayLiteral("exampleTick"));
        named.link->start();
        named.link->setPaused(false);
    }
    for (Named& named : links)
        ASSERT_TRUE(named.source->tick());
    // Compared as sets, because which link gets which name is not fixed.
    EXPECT_EQ((std::set<std::string>{links[0].osName, links[1].osName}),
              (std::set<std::string>{"exampleTick", "exampleTick-2"}));
}
