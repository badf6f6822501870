#include "output/DestinationFallbackTracker.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tv;

namespace {

model::CanvasDisplayConfig destination(const QString& name)
{
    model::CanvasDisplayConfig d;
    d.id = QUuid::createUuid();
    d.name = name;
    return d;
}

}  // namespace

TEST(DestinationFallbackTracker, FailuresWithoutASuccessGiveNothingButStillReport)
{
    test::IsolatedErrorManager errors;
    output::DestinationFallbackTracker<int> tracker(QStringLiteral("Display"), 30, &errors.manager());
    const model::CanvasDisplayConfig stage = destination(QStringLiteral("Stage Left"));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(tracker.fallbackValue(stage), std::nullopt);
    test::pumpEvents();
    ASSERT_EQ(errors.history().size(), 1);
    const diagnostics::ErrorLogEntry& entry = errors.history().front();
    EXPECT_EQ(entry.severity, diagnostics::ErrorSeverity::warning);
    EXPECT_EQ(entry.category, diagnostics::KnownErrorCategory::renderPipelineFailure);
    EXPECT_EQ(entry.title, QStringLiteral("Display Render Pipeline Failure"));
    EXPECT_EQ(entry.message, QStringLiteral("StageRegion failed to render for 'Stage Left' (30 consecutive frames). "
                                            "Re-emitting last good frame or dropping."));
}

TEST(DestinationFallbackTracker, LastGoodValueIsResentAndEachRunReportedOnce)
{
    test::IsolatedErrorManager errors;
    output::DestinationFallbackTracker<int> tracker(QStringLiteral("DeckLink"), 30, &errors.manager());
    const model::CanvasDisplayConfig out = destination(QStringLiteral("Output 1"));
    for (int frame = 1; frame <= 10; ++frame)
        tracker.recordSuccess(out, frame);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(tracker.fallbackValue(out), 10) << i;
    test::pumpEvents();
    EXPECT_EQ(errors.history().size(), 1);

    tracker.recordSuccess(out, 11);
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(tracker.fallbackValue(out), 11);
    test::pumpEvents();
    EXPECT_EQ(errors.history().size(), 1);
    EXPECT_EQ(tracker.fallbackValue(out), 11);
    test::pumpEvents();
    EXPECT_EQ(errors.history().size(), 2);
}

TEST(DestinationFallbackTracker, DestinationsAndTrackersKeepSeparateRuns)
{
    test::IsolatedErrorManager errors;
    output::DestinationFallbackTracker<QString> syphon(QStringLiteral("Frame Sharing"), 3, &errors.manager());
    output::DestinationFallbackTracker<QString> sdi(QStringLiteral("DeckLink"), 3, &errors.manager());
    const model::CanvasDisplayConfig a = destination(QStringLiteral("A"));
    const model::CanvasDisplayConfig b = destination(QStringLiteral("B"));
    syphon.recordSuccess(a, QStringLiteral("syphon-a"));
    sdi.recordSuccess(a, QStringLiteral("sdi-a"));
    EXPECT_EQ(syphon.fallbackValue(a), QStringLiteral("syphon-a"));
    EXPECT_EQ(syphon.fallbackValue(a), QStringLiteral("syphon-a"));
    EXPECT_EQ(syphon.fallbackValue(b), std::nullopt);
    EXPECT_EQ(sdi.fallbackValue(a), QStringLiteral("sdi-a"));
    test::pumpEvents();
    EXPECT_TRUE(errors.history().isEmpty());
    EXPECT_EQ(syphon.fallbackValue(a), QStringLiteral("syphon-a"));
    test::pumpEvents();
    ASSERT_EQ(errors.history().size(), 1);
    EXPECT_EQ(errors.history().front().title, QStringLiteral("Frame Sharing Render Pipeline Failure"));
}

TEST(DestinationFallbackTracker, FailuresFromManyThreadsReportExactlyOnce)
{
    test::IsolatedErrorManager errors;
    output::DestinationFallbackTracker<int> tracker(QStringLiteral("Display"), 30, &errors.manager());
    const model::CanvasDisplayConfig out = destination(QStringLiteral("Output 1"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                (void)tracker.fallbackValue(out);
        });
    for (std::thread& thread : threads)
        thread.join();
    test::pumpEvents();
    EXPECT_EQ(errors.history().size(), 1);
}
