/*
 * Checks the timeline edit functions on small timelines built by the helpers below: reordering
 * tracks and the layer stacking it sets, the track a new or pasted layer lands on, lookups by id,
 * copy, paste and duplicate, the loop toggle, split, start and end trims, ripple, moving a layer
 * between tracks, and removal. Each test builds a fresh CompositionTimeline, calls one edit and
 * compares track order, layer times and zIndex. Every zIndex checked fits (track count minus track
 * index) times 1000 plus the layer's place in its track: the second layer of the first of three
 * tracks gets 3001.
 */
#include "compositor/TimelineEdits.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "model/MediaType.h"
#include "model/PlaylistItem.h"

#include <gtest/gtest.h>

#include <limits>

namespace tv::compositor {
namespace timeline_edits_test {

using model::CompositionTimeline;
using model::CompositionTrack;
using model::Layer;
using model::MediaType;

// A NaN time, used wherever an edit is expected to refuse the time it is given.
constexpr double kTimelineNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a layer spanning in to out with a fresh id, so each call gives a distinct layer; its
// source is a clip at a fixed path of the given media type, and its duration defaults to 30 s,
// while nullopt leaves the source length unknown.
Layer clip(double in, double out, MediaType type = MediaType::video, std::optional<double> duration = 30.0)
{
    Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = model::PlaylistItem(QUrl::fromLocalFile(QStringLiteral("/media/clip.mov")), QStringLiteral("clip"),
                                       type);
    layer.source.duration = duration;
    layer.timelineIn = in;
    layer.timelineOut = out;
    return layer;
}

// Builds a track with a fresh id holding the given layers in order; locked marks the whole track
// as locked.
CompositionTrack trackOf(const QString& name, std::vector<Layer> layers = {}, bool locked = false)
{
    CompositionTrack track;
    track.id = QUuid::createUuid();
    track.name = name;
    track.layers = std::move(layers);
    track.isLocked = locked;
    return track;
}

// Track names in timeline order, for comparing the result of a reorder.
std::vector<QString> trackNames(const CompositionTimeline& timeline)
{
    std::vector<QString> names;
    for (const CompositionTrack& track : timeline.tracks)
        names.push_back(track.name);
    return names;
}

TEST(TimelineEdits, MoveTracksByOffset)
{
    // Destination is an insertion index counted before the source is taken out: 0->2 puts A before
    // C, and 0->3 puts it at the end. 1->1 and 1->2 would leave A, B, C unchanged and report
    // false, as do a source outside 0-2 and a destination past 3.
    struct Case {
        qsizetype source;
        qsizetype destination;
        bool moved;
        std::vector<QString> order;
    };
    const Case cases[] = {
        {0, 2, true, {"B", "A", "C"}}, {2, 0, true, {"C", "A", "B"}}, {0, 3, true, {"B", "C", "A"}},
        {1, 1, false, {"A", "B", "C"}}, {1, 2, false, {"A", "B", "C"}}, {-1, 0, false, {"A", "B", "C"}},
        {3, 0, false, {"A", "B", "C"}}, {0, 4, false, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        CompositionTimeline timeline;
        for (const char* name : {"A", "B", "C"})
            timeline.tracks.push_back(trackOf(QString::fromLatin1(name), {clip(0, 1)}));
        EXPECT_EQ(moveTracks(timeline, c.source, c.destination), c.moved) << c.source << "->" << c.destination;
        EXPECT_EQ(trackNames(timeline), c.order) << c.source << "->" << c.destination;
        // After a move the stacking is rebuilt: A is now the last of three tracks, yet track 0's
        // first layer is expected at 3000, so zIndex follows position, not the track.
        if (c.moved) {
            EXPECT_EQ(timeline.tracks[0].layers[0].zIndex, 3000);
        }
    }
}

TEST(TimelineEdits, StackingFollowsTrackOrder)
{
    CompositionTimeline timeline;
    timeline.tracks.push_back(trackOf(QStringLiteral("Track 1"), {clip(0, 1), clip(1, 2)}));
    timeline.tracks.push_back(trackOf(QStringLiteral("Track 3"), {clip(0, 1)}));
    // With two tracks, the first layer of track 0 gets 2000 and the second 2001.
    normalizeZIndices(timeline);
    EXPECT_EQ(timeline.tracks[0].layers[1].zIndex, 2001);
    // A third track raises every existing layer by 1000 and takes the same default name.
    EXPECT_EQ(defaultTrackName(timeline.tracks.size()), QStringLiteral("Track 3"));
    appendTrack(timeline, defaultTrackName(timeline.tracks.size()));
    EXPECT_EQ(timeline.tracks[0].layers[1].zIndex, 3001);
    EXPECT_EQ(timeline.tracks[1].layers[0].zIndex, 2000);
    // Layers appended to the new bottom track are stacked 1000 and 1001 in list order.
    appendLayerToTrack(timeline, 2, clip(0, 1));
    appendLayerToTrack(timeline, 2, clip(1, 2));
    EXPECT_EQ(timeline.tracks[2].layers[0].zIndex, 1000);
    EXPECT_EQ(timeline.tracks[2].layers[1].zIndex, 1001);
    // defaultTrackName takes the current track count: 2 gives "Track 3" and 0 gives "Track 1".
    EXPECT_EQ(defaultTrackName(0), QStringLiteral("Track 1"));
}

TEST(TimelineEdits, NewLayerTargetTrack)
{
    CompositionTimeline timeline;
    timeline.tracks.push_back(trackOf(QStringLiteral("locked"), {}, true));
    timeline.tracks.push_back(trackOf(QStringLiteral("open")));
    timeline.tracks.push_back(trackOf(QStringLiteral("given")));
    // A given unlocked track wins; a given locked track or an unknown id falls back to the first
    // unlocked track, index 1 here.
    EXPECT_EQ(newLayerTargetTrack(timeline, timeline.tracks[2].id, false), 2u);
    EXPECT_EQ(newLayerTargetTrack(timeline, timeline.tracks[0].id, false), 1u);
    EXPECT_EQ(newLayerTargetTrack(timeline, QUuid::createUuid(), false), 1u);
    // With the last argument true the result is nullopt, even though unlocked tracks exist.
    EXPECT_EQ(newLayerTargetTrack(timeline, std::nullopt, true), std::nullopt);
    timeline.tracks[1].isLocked = timeline.tracks[2].isLocked = true;
    // With every track locked there is no target.
    EXPECT_EQ(newLayerTargetTrack(timeline, std::nullopt, false), std::nullopt);
}

TEST(TimelineEdits, LookupFindsTheLayerInPlaceAndHonoursItsLock)
{
    CompositionTimeline timeline;
    Layer locked = clip(0, 1);
    locked.isLocked = true;
    timeline.tracks.push_back(trackOf(QStringLiteral("A"), {clip(0, 1)}));
    timeline.tracks.push_back(trackOf(QStringLiteral("B"), {clip(2, 3), locked}));
    // findLayer returns a pointer into the timeline's own storage and ignores the layer lock that
    // makes findUnlockedLayer return null.
    EXPECT_EQ(findLayer(timeline, locked.id), &timeline.tracks[1].layers[1]);
    EXPECT_EQ(findUnlockedLayer(timeline, locked.id), nullptr);
    EXPECT_EQ(findUnlockedLayer(timeline, timeline.tracks[0].layers[0].id), &timeline.tracks[0].layers[0]);
    EXPECT_EQ(findLayer(timeline, QUuid::createUuid()), nullptr);
    // trackIndexOfLayer gives the index of the track that holds the layer, and nullopt for an
    // unknown id.
    EXPECT_EQ(trackIndexOfLayer(timeline, locked.id), 1u);
    EXPECT_EQ(trackIndexOfLayer(timeline, QUuid::createUuid()), std::nullopt);
}

TEST(TimelineEdits, PasteStartsAtThePlayheadKeepingDistances)
{
    CompositionTimeline timeline;
    timeline.tracks.push_back(trackOf(QStringLiteral("A"), {clip(10, 11), clip(12, 15)}));
    const QSet<QUuid> selection{timeline.tracks[0].layers[0].id, timeline.tracks[0].layers[1].id};
    const std::vector<LayerClipboardEntry> entries = copyLayers(timeline, selection);
    ASSERT_EQ(entries.size(), 2u);
    // The earliest copied start lands on the playhead and the others keep their distance from it:
    // 10-11 and 12-15 pasted at 3 give 3-4 and 5-8. The copies get new ids and are appended to the
    // same track.
    const std::vector<QUuid> pasted = pasteLayers(timeline, entries, 3.0);
    ASSERT_EQ(pasted.size(), 2u);
    ASSERT_EQ(timeline.tracks[0].layers.size(), 4u);
    const Layer& first = timeline.tracks[0].layers[2];
    const Layer& second = timeline.tracks[0].layers[3];
    EXPECT_EQ(first.id, pasted[0]);
    EXPECT_FALSE(selection.contains(first.id));
    EXPECT_EQ(first.timelineIn, 3.0);
    EXPECT_EQ(first.timelineOut, 4.0);
    EXPECT_EQ(second.timelineIn, 5.0);
    EXPECT_EQ(second.timelineOut, 8.0);
    // The fourth layer of the only track: 1000 + 3.
    EXPECT_EQ(second.zIndex, 1003);
    EXPECT_EQ(second.source, entries[1].layer.source) << "everything inside the layer is copied";

    // An empty clipboard or a NaN playhead pastes nothing, and the track keeps its four layers.
    EXPECT_TRUE(pasteLayers(timeline, {}, 3.0).empty());
    EXPECT_TRUE(pasteLayers(timeline, entries, kTimelineNaN).empty());
    EXPECT_EQ(timeline.tracks[0].layers.size(), 4u);
}

TEST(TimelineEdits, PasteFindsAnotherTrackWhenItsOwnIsGoneOrLocked)
{
    // The entries come from a track that the target timeline does not have.
    CompositionTimeline source;
    source.tracks.push_back(trackOf(QStringLiteral("gone"), {clip(0, 2)}));
    const std::vector<LayerClipboardEntry> entries =
        copyLayers(source, QSet<QUuid>{source.tracks[0].layers[0].id});

    CompositionTimeline timeline;
    timeline.tracks.push_back(trackOf(QStringLiteral("locked"), {}, true));
    timeline.tracks.push_back(trackOf(QStringLiteral("open")));
    // The first track is locked, so the paste lands in the first unlocked one.
    pasteLayers(timeline, entries, 0.0);
    EXPECT_EQ(timeline.tracks[1].layers.size(), 1u);

    // With every track locked, a new track is appended, named as defaultTrackName gives for two
    // tracks.
    timeline.tracks[1].isLocked = true;
    pasteLayers(timeline, entries, 0.0);
    ASSERT_EQ(timeline.tracks.size(), 3u);
    EXPECT_EQ(timeline.tracks[2].name, QStringLiteral("Track 3"));
    EXPECT_EQ(timeline.tracks[2].layers.size(), 1u);
}

TEST(TimelineEdits, DuplicateFollowsTheLayerNudged)
{
    CompositionTimeline timeline;
    Layer layer = clip(4, 6);
    layer.x = 0.88;
    layer.y = 0.1;
    timeline.tracks.push_back(trackOf(QStringLiteral("A"), {layer, clip(0, 1)}));
    // The copy starts where the original ends, so 4-6 becomes 6-8. It is appended after the
    // track's other layers, which gives index 2 and zIndex 1002.
    const std::vector<QUuid> duplicates = duplicateLayers(timeline, QSet<QUuid>{layer.id});
    ASSERT_EQ(duplicates.size(), 1u);
    ASSERT_EQ(timeline.tracks[0].layers.size(), 3u);
    const Layer& copy = timeline.tracks[0].layers[2];
    EXPECT_EQ(copy.id, duplicates[0]);
    EXPECT_EQ(copy.timelineIn, 6.0);
    EXPECT_EQ(copy.timelineOut, 8.0);
    // y is shifted from 0.1 to 0.15, but x stops at 0.9 instead of 0.93, so the shift of x is held
    // at 0.9.
    EXPECT_EQ(copy.x, 0.9);
    EXPECT_NEAR(copy.y, 0.15, 1e-12);
    EXPECT_EQ(copy.zIndex, 1002);
}

TEST(TimelineEdits, LoopToggleTarget)
{
    CompositionTimeline timeline;
    Layer looping = clip(0, 1);
    looping.isLooping = true;
    const Layer still = clip(1, 2);
    Layer alsoLooping = clip(2, 3);
    alsoLooping.isLooping = true;
    timeline.tracks.push_back(trackOf(QStringLiteral("A"), {looping, still, alsoLooping}));
    // True when at least one selected layer does not loop; false only when every selected layer
    // loops.
    EXPECT_TRUE(loopTargetForSelection(timeline, {looping.id, still.id}));
    EXPECT_FALSE(loopTargetForSelection(timeline, {looping.id, alsoLooping.id}));
    EXPECT_TRUE(loopTargetForSelection(timeline, {looping.id, QUuid::createUuid()}))
        << "an id that names no layer counts as not looping";
}

TEST(TimelineEdits, SplitKeepsEverythingOnBothHalves)
{
    CompositionTimeline timeline;
    Layer layer = clip(2, 10);
    layer.source.inPoint = 1.0;
    layer.fadeInDuration = 0.5;
    layer.fadeOutDuration = 0.7;
    layer.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::opacity, 1.0, 0.5);
    timeline.tracks.push_back(trackOf(QStringLiteral("A"), {layer}));
    // Splitting the 2-10 clip at 5 s: the original keeps its id and becomes 2-5, and a new layer
    // takes 5-10 with its in-point moved by the 3 s cut off, 1 + 3 = 4. Both halves keep the
    // keyframes, the second keeps the fade-in, and the first keeps the fade-out. The new half sits
    // right after the original, at zIndex 1001.
    const std::optional<SplitHalves> halves = splitLayerAt(timeline, layer.id, 5.0);
    ASSERT_TRUE(halves);
    ASSERT_EQ(timeline.tracks[0].layers.size(), 2u);
    const Layer& first = timeline.tracks[0].layers[0];
    const Layer& second = timeline.tracks[0].layers[1];
    EXPECT_EQ(halves->first, layer.id);
    EXPECT_EQ(halves->second, second.id);
    EXPECT_EQ(first.timelineOut, 5.0);
    EXPECT_EQ(second.timelineIn, 5.0);
    EXPECT_EQ(second.timelineOut, 10.0);
    EXPECT_EQ(first.source.inPoint, 1.0);
    EXPECT_EQ(second.source.inPoint, 4.0);
    EXPECT_EQ(second.keyframes, layer.keyframes);
    EXPECT_EQ(first.keyframes, layer.keyframes);
    EXPECT_EQ(second.fadeInDuration, 0.5);
    EXPECT_EQ(first.fadeOutDuration, 0.7);
    EXPECT_EQ(second.zIndex, 1001);
}

TEST(TimelineEdits, SplitNeedsRoomAndAnUnlockedTrack)
{
    struct Case {
        const char* name;
        double time;
        bool trackLocked;
        bool layerLocked;
        bool splits;
    };
    // A cut exactly 0.1 s from either end is refused, so each half must be longer than 0.1 s. A
    // locked track refuses the split, but a locked layer alone does not.
    const Case cases[] = {
        {"exactly 0.1 s in", 2.1, false, false, false},
        {"exactly 0.1 s before the end", 9.9, false, false, false},
        {"not finite", kTimelineNaN, false, false, false},
        {"locked track", 5.0, true, false, false},
        {"locked layer", 5.0, false, true, true},
    };
    for (const Case& c : cases) {
        CompositionTimeline timeline;
        Layer layer = clip(2, 10);
        layer.isLocked = c.layerLocked;
        timeline.tracks.push_back(trackOf(QStringLiteral("A"), {layer}, c.trackLocked));
        // A copy taken before the split, to show that a refused split leaves the timeline equal to
        // it.
        const CompositionTimeline before = timeline;
        EXPECT_EQ(splitLayerAt(timeline, layer.id, c.time).has_value(), c.splits) << c.name;
        if (!c.splits) {
            EXPECT_EQ(timeline, before) << c.name;
        }
    }
}

TEST(TimelineEdits, TrimStart)
{
    // expectedIn and expectedInPoint are the new start and source in-point; expectedDelta is the
    // new start minus the old 4 s, which is also the edge's reference.
    struct Case {
        const char* name;
        MediaType type;
        bool looping;
        double inPoint;
        double time;
        double expectedIn;
        double expectedInPoint;
        double expectedDelta;
    };
    // Each clip lies from 4 s to 10 s.
    const Case cases[] = {
        {"video at its first frame cannot start earlier", MediaType::video, false, 0.0, 2.0, 4.0, 0.0, 0.0},
        {"video with media before its in-point", MediaType::video, false, 1.5, 2.0, 2.5, 0.0, -1.5},
        {"video later", MediaType::video, false, 0.0, 6.0, 6.0, 2.0, 2.0},
        {"never shorter than 0.1 s", MediaType::video, false, 0.0, 12.0, 9.9, 5.9, 5.9},
        {"looping clip moves down to 0", MediaType::video, true, 0.0, -3.0, 0.0, 0.0, -4.0},
        {"still image grows freely", MediaType::image, false, 0.0, 1.0, 1.0, 0.0, -3.0},
    };
    // Worked cases: a video with in-point 1.5 pulled to 2 s can only reveal 1.5 s of media, so it
    // starts at 2.5 with in-point 0. Pulled to 12 it stops 0.1 s before the 10 s end, at 9.9, with
    // in-point 5.9. A looping clip pulled to -3 stops at 0, and a still image has no media limit.
    for (const Case& c : cases) {
        Layer layer = clip(4, 10, c.type);
        layer.isLooping = c.looping;
        layer.source.inPoint = c.inPoint;
        const std::optional<TrimmedEdge> edge = trimLayerStart(layer, c.time);
        ASSERT_TRUE(edge) << c.name;
        EXPECT_NEAR(layer.timelineIn, c.expectedIn, 1e-12) << c.name;
        EXPECT_NEAR(layer.source.inPoint, c.expectedInPoint, 1e-12) << c.name;
        EXPECT_NEAR(edge->delta, c.expectedDelta, 1e-12) << c.name;
        EXPECT_EQ(edge->reference, 4.0) << c.name;
        EXPECT_EQ(layer.timelineOut, 10.0) << c.name;
        // For a still, the source length follows the new span: 10 - 1 = 9, for both duration and
        // outPoint.
        if (c.type == MediaType::image) {
            EXPECT_EQ(layer.source.duration, 9.0) << c.name;
            EXPECT_EQ(layer.source.outPoint, 9.0) << c.name;
        }
    }
    Layer layer = clip(4, 10);
    EXPECT_FALSE(trimLayerStart(layer, kTimelineNaN));
    EXPECT_EQ(layer.timelineIn, 4.0);
}

TEST(TimelineEdits, TrimEnd)
{
    // Trimming the end of a 0-5 clip: going past the media's 5 s turns looping on, a nullopt
    // duration lets 60 s stay unlooped, an end before the start is held at 0.1 s, and a still
    // takes its new length as its duration.
    struct Case {
        const char* name;
        MediaType type;
        std::optional<double> duration;
        double time;
        double expectedOut;
        bool loops;
    };
    // Each clip lies from 0 s to 5 s with its in-point at 0.
    const Case cases[] = {
        {"longer than the media loops", MediaType::video, 5.0, 6.0, 6.0, true},
        {"within the media", MediaType::video, 5.0, 4.0, 4.0, false},
        {"no duration counts as an hour", MediaType::video, std::nullopt, 60.0, 60.0, false},
        {"never shorter than 0.1 s", MediaType::video, 5.0, -2.0, 0.1, false},
        {"still image", MediaType::image, 10.0, 12.0, 12.0, false},
    };
    for (const Case& c : cases) {
        Layer layer = clip(0, 5, c.type, c.duration);
        const std::optional<TrimmedEdge> edge = trimLayerEnd(layer, c.time);
        ASSERT_TRUE(edge) << c.name;
        EXPECT_NEAR(layer.timelineOut, c.expectedOut, 1e-12) << c.name;
        EXPECT_EQ(layer.isLooping, c.loops) << c.name;
        EXPECT_EQ(edge->reference, 5.0) << c.name;
        EXPECT_NEAR(edge->delta, c.expectedOut - 5.0, 1e-12) << c.name;
        // A still's duration and outPoint become its new length; for video, outPoint equals the
        // new end because the in-point is 0.
        if (c.type == MediaType::image) {
            EXPECT_EQ(layer.source.duration, c.expectedOut) << c.name;
            EXPECT_EQ(layer.source.outPoint, c.expectedOut) << c.name;
        } else {
            EXPECT_NEAR(*layer.source.outPoint, c.expectedOut, 1e-12) << c.name;
        }
    }
    Layer layer = clip(0, 5);
    // An infinite time is refused like NaN, and the end stays at 5.
    EXPECT_FALSE(trimLayerEnd(layer, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(layer.timelineOut, 5.0);
}

TEST(TimelineEdits, RippleMovesLaterClipsOfUnlockedTracks)
{
    CompositionTimeline timeline;
    Layer trimmed = clip(0, 10);
    timeline.tracks.push_back(trackOf(QStringLiteral("A"), {trimmed, clip(10, 14), clip(3, 5)}));
    timeline.tracks.push_back(trackOf(QStringLiteral("B"), {clip(11, 12)}));
    timeline.tracks.push_back(trackOf(QStringLiteral("locked"), {clip(11, 12)}, true));
    // The end trim of the 0-10 clip to 12 yields an edge with reference 10 and delta 2.
    const std::optional<TrimmedEdge> edge = trimLayerEnd(timeline.tracks[0].layers[0], 12.0);
    ASSERT_TRUE(edge);
    // Only layers that start at or after the reference, on unlocked tracks, move by the delta:
    // 10-14 becomes 12-16 and B's clip moves from 11 to 13. The 3-5 clip, the trimmed clip itself
    // and the locked track stay put.
    rippleAfterTrim(timeline, trimmed.id, *edge);
    EXPECT_EQ(timeline.tracks[0].layers[0].timelineOut, 12.0);
    EXPECT_EQ(timeline.tracks[0].layers[1].timelineIn, 12.0);
    EXPECT_EQ(timeline.tracks[0].layers[1].timelineOut, 16.0);
    EXPECT_EQ(timeline.tracks[0].layers[2].timelineIn, 3.0);
    EXPECT_EQ(timeline.tracks[1].layers[0].timelineIn, 13.0);
    EXPECT_EQ(timeline.tracks[2].layers[0].timelineIn, 11.0);

    // Backwards, starts stop at 0 and lengths stay.
    rippleAfterTrim(timeline, trimmed.id, TrimmedEdge{3.0, -20.0});
    EXPECT_EQ(timeline.tracks[0].layers[1].timelineIn, 0.0);
    EXPECT_EQ(timeline.tracks[0].layers[1].timelineOut, 4.0);
    const CompositionTimeline before = timeline;
    // A delta of 0.0005 s changes nothing at all.
    rippleAfterTrim(timeline, trimmed.id, TrimmedEdge{0.0, 0.0005});
    EXPECT_EQ(timeline, before);
}

TEST(TimelineEdits, MoveToTrack)
{
    CompositionTimeline timeline;
    Layer layer = clip(4, 6);
    timeline.tracks.push_back(trackOf(QStringLiteral("A"), {layer, clip(0, 1)}, true));
    timeline.tracks.push_back(trackOf(QStringLiteral("B"), {clip(0, 1)}));

    // A target that does not exist changes nothing: the layer is not lost.
    const CompositionTimeline before = timeline;
    // Refused: an unknown target track, a NaN start when times are not kept, and an unknown layer.
    EXPECT_FALSE(moveLayerToTrack(timeline, layer.id, QUuid::createUuid(), 0.0, true));
    EXPECT_FALSE(moveLayerToTrack(timeline, layer.id, timeline.tracks[1].id, kTimelineNaN, false));
    EXPECT_FALSE(moveLayerToTrack(timeline, QUuid::createUuid(), timeline.tracks[1].id, 0.0, true));
    EXPECT_EQ(timeline, before);

    // From a locked track, to a new start.
    EXPECT_TRUE(moveLayerToTrack(timeline, layer.id, timeline.tracks[1].id, -3.0, false));
    ASSERT_EQ(timeline.tracks[0].layers.size(), 1u);
    ASSERT_EQ(timeline.tracks[1].layers.size(), 2u);
    EXPECT_EQ(timeline.tracks[1].layers[1].id, layer.id);
    EXPECT_EQ(timeline.tracks[1].layers[1].timelineIn, 0.0);
    EXPECT_EQ(timeline.tracks[1].layers[1].timelineOut, 2.0);
    EXPECT_EQ(timeline.tracks[1].layers[1].zIndex, 1001);

    // To its own track with kept times: last in the list.
    const QUuid other = timeline.tracks[1].layers[0].id;
    // With times kept, the 9.0 start is ignored, and the layer is moved behind the other layer of
    // its own track.
    EXPECT_TRUE(moveLayerToTrack(timeline, other, timeline.tracks[1].id, 9.0, true));
    EXPECT_EQ(timeline.tracks[1].layers[1].id, other);
    EXPECT_EQ(timeline.tracks[1].layers[1].timelineIn, 0.0);

    // offsetTrackIndex adds the offset to the index and clamps to 0..count-1: 1 + 5 gives 2 of 3,
    // and 1 - 5 gives 0.
    EXPECT_EQ(offsetTrackIndex(1, 5, 3), 2u);
    EXPECT_EQ(offsetTrackIndex(1, -5, 3), 0u);
    EXPECT_EQ(offsetTrackIndex(0, 1, 3), 1u);
}

TEST(TimelineEdits, RemoveTakesTheLayerFromLockedTracksToo)
{
    CompositionTimeline timeline;
    Layer layer = clip(0, 1);
    layer.isLocked = true;
    timeline.tracks.push_back(trackOf(QStringLiteral("A"), {layer}, true));
    // Removal ignores both the layer lock and the track lock; a second removal finds nothing and
    // returns false.
    EXPECT_TRUE(removeLayerEverywhere(timeline, layer.id));
    EXPECT_TRUE(timeline.tracks[0].layers.empty());
    EXPECT_FALSE(removeLayerEverywhere(timeline, layer.id));
}

}  // namespace timeline_edits_test
}  // namespace tv::compositor
