/*
 * Checks PlaybackTimeTracker, a QObject holding a preview time and a program time. Each time can
 * be set through its setter or through the Qt property system. Every assignment emits
 * objectWillChange while the old value is still stored, then the changed signal of that property.
 * This happens even when the new value equals the old one. makeShared returns a shared owner. When
 * the last reference is released on another thread, destruction is handed back to the object's own
 * thread.
 */
#include "model/PlaybackTimeTracker.h"

#include "support/TestSupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using tv::model::PlaybackTimeTracker;

TEST(PlaybackTimeTracker, StartsAtZero)
{
    const PlaybackTimeTracker tracker;
    // Both playheads begin at zero.
    EXPECT_EQ(tracker.previewTime(), 0.0);
    EXPECT_EQ(tracker.programTime(), 0.0);
}

TEST(PlaybackTimeTracker, EachWriteLeavesTheOtherPlayheadAlone)
{
    PlaybackTimeTracker tracker;
    tracker.setPreviewTime(12.5);
    EXPECT_EQ(tracker.previewTime(), 12.5);
    EXPECT_EQ(tracker.programTime(), 0.0);
    tracker.setProgramTime(3.25);
    EXPECT_EQ(tracker.programTime(), 3.25);
    EXPECT_EQ(tracker.previewTime(), 12.5);
}

TEST(PlaybackTimeTracker, EveryAssignmentSignalsItsOwnProperty)
{
    PlaybackTimeTracker tracker;
    QSignalSpy preview(&tracker, &PlaybackTimeTracker::previewTimeChanged);
    QSignalSpy program(&tracker, &PlaybackTimeTracker::programTimeChanged);
    QSignalSpy willChange(&tracker, &PlaybackTimeTracker::objectWillChange);

    tracker.setPreviewTime(1.0);
    tracker.setPreviewTime(1.0);  // unchanged values are announced too
    tracker.setProgramTime(0.0);

    ASSERT_EQ(preview.count(), 2);
    // The second emission still carries 1.0, the value that was assigned.
    EXPECT_EQ(preview.at(1).at(0).toDouble(), 1.0);
    ASSERT_EQ(program.count(), 1);
    EXPECT_EQ(program.at(0).at(0).toDouble(), 0.0);
    // Three setter calls give three objectWillChange emissions, one per call, whichever property
    // they change.
    EXPECT_EQ(willChange.count(), 3);
}

TEST(PlaybackTimeTracker, WillChangeFiresBeforeTheValueChanges)
{
    PlaybackTimeTracker tracker;
    double seenBefore = -1.0;
    // The slot reads programTime during the emission. Seeing 0 rather than 8 shows that the signal
    // fires before the new value is stored.
    QObject::connect(&tracker, &PlaybackTimeTracker::objectWillChange, [&] { seenBefore = tracker.programTime(); });
    tracker.setProgramTime(8.0);
    EXPECT_EQ(seenBefore, 0.0);
}

TEST(PlaybackTimeTracker, PropertiesAreReadableThroughTheMetaObject)
{
    PlaybackTimeTracker tracker;
    QSignalSpy program(&tracker, &PlaybackTimeTracker::programTimeChanged);
    // setProperty returns true only for a declared, writable property. It goes through the setter,
    // so the changed signal fires once.
    ASSERT_TRUE(tracker.setProperty("programTime", 4.5));
    EXPECT_EQ(tracker.programTime(), 4.5);
    EXPECT_EQ(program.count(), 1);
    EXPECT_EQ(tracker.property("previewTime").toDouble(), 0.0);
}

// Releasing the last shared reference on a worker thread must not destroy
// the object there: the teardown is handed to its own (main) thread.
TEST(PlaybackTimeTracker, LastReleaseOnAnotherThreadDestroysOnTheMainThread)
{
    auto tracker = PlaybackTimeTracker::makeShared();
    QThread* destroyedOn = nullptr;
    QObject::connect(tracker.get(), &QObject::destroyed, [&] { destroyedOn = QThread::currentThread(); });
    QPointer<PlaybackTimeTracker> watch(tracker.get());

    // The lambda takes the only owner by move, so the reset on the worker thread drops the last
    // reference there.
    std::thread worker([held = std::move(tracker)]() mutable { held.reset(); });
    worker.join();

    // Destruction arrives later on the main thread, so the test waits until the QPointer clears
    // rather than checking right after join.
    ASSERT_TRUE(tv::test::waitUntil([&] { return watch.isNull(); }));
    EXPECT_EQ(destroyedOn, QThread::currentThread());
}

TEST(PlaybackTimeTracker, LastReleaseOnItsOwnThreadDestroysAtOnce)
{
    auto tracker = PlaybackTimeTracker::makeShared();
    QPointer<PlaybackTimeTracker> watch(tracker.get());
    // On the owning thread, the last release deletes the object at once, with no pass of the event
    // loop needed.
    tracker.reset();
    EXPECT_TRUE(watch.isNull());
}
