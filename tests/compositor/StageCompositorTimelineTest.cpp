// The stage compositor's documents, snapping and zoom, playhead and
// markers and selection, on recording fakes and a manual clock.

#include "compositor/StageCompositorFakes.h"
#include "compositor/TimelineSnapping.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <future>
#include <limits>

namespace tv::compositor::editing_test {
namespace {

// Fed in wherever a time, zoom or offset should be rejected.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A fresh uuid each time keeps markers at the same time distinct.
model::CompositionMarker markerAt(double time)
{
    model::CompositionMarker marker;
    marker.id = QUuid::createUuid();
    marker.time = time;
    return marker;
}

// The reach is 12 points over the zoom. At 30 pt/s that is 0.4 s, so 9.7 reaches 10.0 (0.3 away)
// but not 20. At 20 pt/s it is 0.6 s; a request at 10.0 is 0.5 from both the playhead at 9.5 and
// the marker at 10.5, and the tie keeps the playhead. At 0.5 pt/s the reach is 12 s, yet the
// playhead at 50 is 20 s from 30.
TEST(TimelineSnapping, NearestCandidateWithinTheThreshold)
{
    struct Case {
        const char* what;
        double pixelsPerSecond;
        double playhead;
        std::vector<double> markers;
        double request;
        double expected;
    } cases[] = {
        {"12 points at 30 pt/s reach a marker 0.3 s away", 30, 50, {10.0}, 9.7, 10.0},
        {"the nearer of two markers", 30, 50, {9.4, 9.9}, 9.7, 9.9},
        {"equal distances keep the earlier candidate (playhead)", 20, 9.5, {10.5}, 10.0, 9.5},
        {"nothing in reach: unchanged", 30, 50, {20.0}, 9.7, 9.7},
        {"below 1 pt/s the threshold is taken at 1 pt/s", 0.5, 50, {}, 30.0, 30.0},
    };
    for (const auto& k : cases) {
        auto timeline = compositionOf({});
        for (double t : k.markers)
            timeline.markers.push_back(markerAt(t));
        // The context holds the timeline, zoom, playhead and whether snapping is on. The second
        // argument names a layer whose edges are left out.
        EXPECT_DOUBLE_EQ(snapTime({timeline, k.pixelsPerSecond, k.playhead, true}, std::nullopt, k.request, 12), k.expected)
            << k.what;
    }
    auto timeline = compositionOf({{{100, 110}}});
    // 100.1 lies within 0.4 s of the layer's start at 100, so only snapping being off, or the
    // layer being excluded, keeps it.
    EXPECT_EQ(snapTime({timeline, 30, 50, false}, std::nullopt, 100.1, 12), 100.1) << "snapping off";
    EXPECT_EQ(snapTime({timeline, 30, 50, true}, timeline.tracks[0].layers[0].id, 100.1, 12), 100.1)
        << "the excluded layer's edges";
}

// A moved clip snaps by either end within 14 points. At 5 pt/s (2.8 s), a 4 s clip at 3 has its
// start and end each 2 s from the marker at 5, and the start wins. At 30 pt/s (about 0.47 s), a 3
// s clip at −1.1 ends at 1.9, 0.1 from the marker at 2. That gives a start of −1, which is raised
// to 0. With snapping off, −2 is still raised to 0.
TEST(TimelineSnapping, MovedClipAndTrimmedEnd)
{
    auto timeline = compositionOf({});
    timeline.markers.push_back(markerAt(5.0));
    EXPECT_DOUBLE_EQ(snapMovedClip({timeline, 5, 100, true}, {}, 3.0, 4.0, 14), 5.0) << "the start wins a tie";
    timeline.markers = {markerAt(2.0)};
    EXPECT_DOUBLE_EQ(snapMovedClip({timeline, 30, 100, true}, {}, -1.1, 3.0, 14), 0.0)
        << "an end snapped to 2 puts a 3 s clip at 0, never below";
    EXPECT_DOUBLE_EQ(snapMovedClip({timeline, 30, 100, false}, {}, -2.0, 3.0, 14), 0.0);

    // The 10 s source placed from 5 to 15 repeats at 15 and 25, so a trimmed end at 24.8 snaps to
    // 25. An end requested before the start is held at 5.1, 0.1 s after timelineIn, whether or not
    // snapping is on. An image has no repeat boundaries.
    auto clip = videoLayer(5, 15);
    clip.source.duration = 10.0;
    auto withClip = compositionOf({});
    EXPECT_DOUBLE_EQ(snapTrimOut({withClip, 30, 100, true}, clip, 24.8, 14), 25.0) << "the second repeat boundary";
    EXPECT_DOUBLE_EQ(snapTrimOut({withClip, 30, 100, true}, clip, 4.0, 14), 5.1) << "the shortest clip";
    EXPECT_DOUBLE_EQ(snapTrimOut({withClip, 30, 100, false}, clip, 4.0, 14), 5.1);
    clip.source.mediaType = model::MediaType::image;
    EXPECT_DOUBLE_EQ(snapTrimOut({withClip, 30, 100, true}, clip, 24.8, 14), 24.8) << "stills do not repeat";
}

// Zoom to fit divides the width by the duration: 600 points over 60 s is 10 pt/s. A zero duration
// gives 400, and an hour gives 1 rather than 600/3600.
TEST(TimelineSnapping, ZoomToFit)
{
    EXPECT_EQ(zoomToFitPixelsPerSecond(600, 0), 400.0);
    EXPECT_EQ(zoomToFitPixelsPerSecond(600, 3600), 1.0);
    EXPECT_DOUBLE_EQ(zoomToFitPixelsPerSecond(600, 60), 10.0);
}

// Every test starts with one track holding one layer from 0 to 20 s, so the duration is 20 s
// unless markers or layers reach further.
class StageCompositorModel : public ::testing::Test {
protected:
    CompositorRig rig;
    std::unique_ptr<StageCompositorViewModel> model = rig.make(compositionOf({{{0, 20}}}));
};

TEST_F(StageCompositorModel, NewCompositionIsOneEmptyTrackWithNoHistory)
{
    // An edit is made first, so the reset has history and a dirty state to clear.
    model->performEdit(QStringLiteral("Edit Layer"), std::nullopt,
                       [&] { model->editableTimeline().tracks[0].layers[0].opacity = 0.5; });
    model->newComposition();
    ASSERT_EQ(model->timeline().tracks.size(), 1U);
    EXPECT_EQ(model->timeline().name, QStringLiteral("Untitled Composition"));
    EXPECT_EQ(model->timeline().tracks[0].name, QStringLiteral("Track 1"));
    EXPECT_FALSE(model->undoManager().canUndo());
    EXPECT_FALSE(model->isDirty());
}

// A cue with no stored composition opens an empty one with no tracks, named after the cue, and
// that composition is written back to the cue. A cue with one opens it.
TEST_F(StageCompositorModel, BeginEditingTakesTheCuesCompositionOrANamedEmptyOne)
{
    model::PlaylistItem plain;
    plain.id = QUuid::createUuid();
    plain.name = QStringLiteral("Walk-in");
    model::PlaylistItem stored = plain;
    stored.id = QUuid::createUuid();
    stored.compositionTimeline = std::make_shared<const model::CompositionTimeline>(compositionOf({{{0, 4}}}));
    rig.host->items = {plain, stored};
    model->beginEditingItem(plain.id);
    EXPECT_TRUE(model->timeline().tracks.empty());
    EXPECT_EQ(model->timeline().name, QStringLiteral("Walk-in"));
    ASSERT_TRUE(rig.host->items[0].compositionTimeline) << "the cue receives the empty composition";
    model->beginEditingItem(stored.id);
    EXPECT_EQ(model->timeline(), *stored.compositionTimeline);
    model->beginEditingItem(QUuid::createUuid());
    EXPECT_EQ(model->editingItemID(), stored.id) << "an unknown cue changes nothing";
}

// The slow read blocks until released, so the fast read, started second, finishes first and is
// shown. When the slow read ends later, its result is dropped because a newer open was made. Only
// the applied file is listed among the recents, and opening leaves no undo history.
TEST_F(StageCompositorModel, OpenedDocumentReplacesTheCompositionAndTheNewestOpenWins)
{
    std::promise<void> releaseSlow;
    auto slow = releaseSlow.get_future().share();
    const auto slowTimeline = compositionOf({{{0, 1}}});
    const auto fastTimeline = compositionOf({{{0, 2}}, {}});
    {
        // The reader is swapped under readMutex, as the reads run on the global thread pool.
        std::lock_guard lock(rig.host->readMutex);
        // Captures by value: a copy of the shared future and of both timelines, so each pool
        // thread has its own.
        rig.host->reader = [=](const QString& path) -> model::Result<model::CompositionProjectData> {
            model::CompositionProjectData data;
            if (path.endsWith(u"slow.tsvqc")) {
                slow.wait();
                data.timeline = slowTimeline;
            } else {
                data.timeline = fastTimeline;
            }
            return data;
        };
    }
    model->openComposition(QUrl::fromLocalFile(QStringLiteral("/shows/slow.tsvqc")));
    model->openComposition(QUrl::fromLocalFile(QStringLiteral("/shows/fast.tsvqc")));
    // The fast file is applied while the slow read is still blocked.
    ASSERT_TRUE(tv::test::waitUntil([&] { return model->timeline() == fastTimeline; }));
    // Releasing the slow read, waiting for the pool and then processing events lets its late
    // result be delivered before the check.
    releaseSlow.set_value();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(model->timeline(), fastTimeline) << "the older read finished last and changed nothing";
    EXPECT_EQ(model->currentCompositionURL(), QUrl::fromLocalFile(QStringLiteral("/shows/fast.tsvqc")));
    ASSERT_EQ(model->recentCompositions().size(), 1U);
    EXPECT_FALSE(model->undoManager().canUndo());
}

// Track heights of 96 and 50 are taken as expanded and 44 as compact. A zoom of 0 or NaN becomes
// 1, and 1000 is capped at 400. The curve named "sparkle" is no known type and is dropped. A NaN
// chase offset leaves 0.
TEST_F(StageCompositorModel, StateConfigClampsAndDropsWhatItCannotUse)
{
    const QUuid layer = model->timeline().tracks[0].layers[0].id;
    struct Case {
        double trackHeight;
        double zoom;
        TimelineTrackHeight expectedHeight;
        double expectedZoom;
    } cases[] = {
        {96, 0, TimelineTrackHeight::expanded, 1},
        {50, 1000, TimelineTrackHeight::expanded, 400},
        {44, kNaN, TimelineTrackHeight::compact, 1},
    };
    for (const auto& k : cases) {
        model::StageCompositorStateConfig state;
        state.trackHeight = k.trackHeight;
        state.pixelsPerSecond = k.zoom;
        state.unfoldedCurves[layer] = {QStringLiteral("opacity"), QStringLiteral("sparkle")};
        state.selectedLayerID = layer;
        state.timecodeChaseOffset = kNaN;
        model->applyStateConfig(state);
        EXPECT_EQ(model->trackHeight(), k.expectedHeight) << k.trackHeight;
        EXPECT_EQ(model->pixelsPerSecond(), k.expectedZoom) << k.zoom;
        EXPECT_EQ(model->unfoldedCurveTypes(layer), std::set<UnfoldedCurveType>{UnfoldedCurveType::opacity});
        EXPECT_EQ(model->selectedLayerIDs(), QSet<QUuid>{layer}) << "no set stored: the primary alone";
        EXPECT_EQ(model->timecodeChaseOffset(), 0.0) << "an offset that is no number is not taken";
    }
    // makeStateConfig writes the selection out as a list of ids, here the single layer.
    EXPECT_EQ(model->makeStateConfig().selectedLayerIDs, std::vector<QUuid>{layer});
}

// The marker at 25 extends the end past the layer's 20. Requests are clamped to 0–25, and NaN goes
// to the end. Snapping is off so that requests are not pulled onto layer edges or the marker.
TEST_F(StageCompositorModel, PlayheadStaysWithinTheEndOfLayersAndMarkers)
{
    model->setIsSnappingEnabled(false);
    struct Case {
        double request;
        double expected;
    } cases[] = {{-3, 0}, {15, 15}, {40, 25}, {kNaN, 25}};
    model->performEdit(QStringLiteral("Add Marker"), std::nullopt, [&] { model->insertMarker(markerAt(25)); });
    for (const auto& k : cases) {
        model->setScrubTime(false, k.request);
        EXPECT_EQ(model->scrubTime(), k.expected) << k.request;
    }
    // Playback started from the end begins again at 0.
    model->startScrubPlayback();
    EXPECT_EQ(model->scrubTime(), 0.0) << "playback from beyond the duration starts at 0";
    model->stopScrubPlayback();
}

// The clock is first moved on a second and the recorded calls cleared. The first scrub then seeks
// at once. A second scrub 0.05 s later is held back: nothing 0.099 s after it, then the trailing
// seek to 2.0 after 0.101 s.
TEST_F(StageCompositorModel, ScrubResyncsAtOnceThenAfterTheBurst)
{
    rig.advance(1.0);
    rig.preview.calls.clear();
    model->setScrubTime(false, 1.0);
    rig.advance(0.05);
    model->setScrubTime(false, 2.0);
    EXPECT_EQ(rig.preview.count(QStringLiteral("previewSeek")), 1);
    rig.advance(0.099);
    EXPECT_EQ(rig.preview.count(QStringLiteral("previewSeek")), 1);
    rig.advance(0.002);
    EXPECT_EQ(rig.preview.calls.filter(QStringLiteral("previewSeek")),
              QStringList({QStringLiteral("previewSeek(0,1)"), QStringLiteral("previewSeek(0,2)")}));
}

// From 19 s, 0.5 s of playback reaches 19.5 within one 60 Hz frame, and another 0.6 s passes 20.
// Without looping, playback stops exactly on 20; with looping, it goes on from 0.
TEST_F(StageCompositorModel, PlaybackStopsOrLoopsAtTheEnd)
{
    for (bool loop : {false, true}) {
        model->setIsLoopPlaybackEnabled(loop);
        model->setScrubTime(false, 19.0);
        model->startScrubPlayback();
        rig.advance(0.5);
        EXPECT_NEAR(model->scrubTime(), 19.5, 1.0 / 60);
        rig.advance(0.6);
        if (loop) {
            EXPECT_TRUE(model->isScrubPlaying());
            EXPECT_LT(model->scrubTime(), 0.1) << "looping restarts at 0";
            model->stopScrubPlayback();
        } else {
            EXPECT_FALSE(model->isScrubPlaying());
            EXPECT_EQ(model->scrubTime(), 20.0) << "stops on the duration";
        }
        const double stoppedAt = model->scrubTime();
        // Once stopped, moving the clock no longer moves the playhead.
        rig.advance(1.0);
        EXPECT_EQ(model->scrubTime(), stoppedAt) << "no tick after the stop";
    }
}

// Markers are inserted out of order. From 10.0, the next-marker jump skips both 10.0 and 10.03 as
// under the playhead and lands on 14. Past the last marker it goes to the duration, 20.
TEST_F(StageCompositorModel, MarkerJumpsSkipTheMarkerUnderThePlayhead)
{
    model->performEdit(QStringLiteral("Add Marker"), std::nullopt, [&] {
        for (double t : {10.03, 10.0, 14.0})
            model->insertMarker(markerAt(t));
    });
    model->setScrubTime(false, 10.0);
    model->goToNextMarker();
    EXPECT_EQ(model->scrubTime(), 14.0);
    model->goToNextMarker();
    EXPECT_EQ(model->scrubTime(), 20.0) << "past the last marker: the duration";
    model->goToPreviousMarker();
    EXPECT_EQ(model->scrubTime(), 14.0);
    const QUuid first = model->timeline().markers[0].id;
    // A time of −3 is clamped to 0.
    model->performEdit(QStringLiteral("Edit Marker"), std::nullopt,
                       [&] { model->updateMarker(first, std::nullopt, -3.0, std::nullopt); });
    EXPECT_EQ(model->timeline().markers[0].time, 0.0);
    // A NaN time changes nothing, so no undo step is added.
    const auto before = model->undoManager().undoCount();
    model->performEdit(QStringLiteral("Edit Marker"), std::nullopt,
                       [&] { model->updateMarker(first, std::nullopt, kNaN, std::nullopt); });
    EXPECT_EQ(model->undoManager().undoCount(), before) << "a time that is no number changes nothing";
}

// Track 0 holds a (0–5) and b (5–10), track 1 holds c (2–3), track 2 holds a clip at 8–9, and
// tracks 3 and 4 are empty. Extending with c twice toggles it off again. Toggling the primary off
// passes the role to a remaining member. Extending with no id changes nothing, and toggling the
// last member off leaves no primary.
TEST_F(StageCompositorModel, ExtendingSelectionAndMarquee)
{
    model->setTimeline(compositionOf({{{0, 5}, {5, 10}}, {{2, 3}}, {{8, 9}}, {}, {}}));
    const auto& tracks = model->timeline().tracks;
    const QUuid a = tracks[0].layers[0].id, b = tracks[0].layers[1].id, c = tracks[1].layers[0].id;
    model->selectLayer(a, false);
    model->selectLayer(b, true);
    model->selectLayer(c, true);
    model->selectLayer(c, true);
    EXPECT_EQ(model->selectedLayerIDs(), (QSet<QUuid>{a, b}));
    ASSERT_TRUE(model->selectedLayerID());
    EXPECT_TRUE(model->selectedLayerIDs().contains(*model->selectedLayerID())) << "the primary is a remaining member";
    model->selectLayer(a, true);
    EXPECT_EQ(model->selectedLayerID(), b);
    model->selectLayer(std::nullopt, true);
    EXPECT_EQ(model->selectedLayerIDs(), QSet<QUuid>{b});
    model->selectLayer(b, true);
    EXPECT_FALSE(model->selectedLayerID());

    // Each case is a row range and a time range. Clips touching the range's ends count, rows past
    // the last track are ignored, and an inverted range selects nothing.
    struct Case {
        int first, last;
        double start, end;
        QSet<QUuid> expected;
    } cases[] = {
        {-4, 0, 5, 5, {a, b}},                           // touching ends overlap
        {1, 9, 0, 100, {c, tracks[2].layers[0].id}},     // rows beyond the last are dropped
        {0, 2, 6, 1, {}},                                // start after end
    };
    for (const auto& k : cases) {
        model->selectLayersInMarquee(k.first, k.last, false, k.start, k.end);
        EXPECT_EQ(model->selectedLayerIDs(), k.expected) << k.first << ".." << k.last;
    }
    model->selectLayer(a, false);
    // An extending marquee over the empty tracks 3 and 4 keeps the existing selection.
    model->selectLayersInMarquee(3, 4, true, 0, 100);
    EXPECT_EQ(model->selectedLayerIDs(), QSet<QUuid>{a}) << "an extending marquee that hits nothing";
}

// The anchor free starts at 0 and is dragged to 10, keeping its 2 s length. The locked layer keeps
// 4 although it is selected. The move is one step, and a NaN target changes nothing.
TEST_F(StageCompositorModel, GroupDragMovesUnlockedSelectedClips)
{
    model->setTimeline(compositionOf({{{0, 2}, {4, 6}}}));
    auto timeline = model->timeline();
    timeline.tracks[0].layers[1].isLocked = true;
    model->setTimeline(timeline);
    const QUuid free = timeline.tracks[0].layers[0].id, locked = timeline.tracks[0].layers[1].id;
    model->selectLayer(free, false);
    model->selectLayer(locked, true);
    model->performEdit(QStringLiteral("Move Layers"), std::nullopt,
                       [&] { model->dragSelectedLayers({{free, 0.0}, {locked, 4.0}}, free, false, 10.0); });
    EXPECT_EQ(model->timeline().tracks[0].layers[0].timelineIn, 10.0);
    EXPECT_EQ(model->timeline().tracks[0].layers[0].timelineOut, 12.0);
    EXPECT_EQ(model->timeline().tracks[0].layers[1].timelineIn, 4.0);
    EXPECT_EQ(model->undoManager().undoCount(), 1);
    model->dragSelectedLayers({{free, 0.0}}, free, false, kNaN);
    EXPECT_EQ(model->undoManager().undoCount(), 1);
}

}  // namespace
}  // namespace tv::compositor::editing_test
