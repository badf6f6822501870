/*
 * Checks how a CompositionTimeline and its tracks and markers decode from JSON, encode back and
 * compare, and how it reports which layers play at a given time and how long it runs. Tests build
 * timelines from the helpers below: clip sets one video layer's timeline range, z-order and
 * looping, track wraps layers with a fresh id and mute and solo flags, and ids reduces a layer
 * list to its ids so that order can be compared. Decoding failures are checked against the full
 * dotted and indexed path that the error reports. The duration tests edit tracks and layers in
 * many ways after a read and compare the result against a freshly built timeline, so a stale
 * remembered result shows up as a mismatch.
 */
#include "model/CompositionTimeline.h"

#include "CueSamples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace tv::model;
using tv::test::layerWithSource;
using tv::test::parseObject;

namespace {

// Starts from a video layer that has a source and overrides only the fields these tests vary: the
// timeline range, zIndex and looping.
Layer clip(double in, double out, qint64 z = 0, bool looping = false)
{
    Layer layer = layerWithSource(MediaType::video);
    layer.timelineIn = in;
    layer.timelineOut = out;
    layer.zIndex = z;
    layer.isLooping = looping;
    return layer;
}

CompositionTrack track(std::vector<Layer> layers, bool muted = false, bool soloed = false)
{
    CompositionTrack t;
    // Each call makes a new id, so two tracks built from the same layers still differ.
    t.id = QUuid::createUuid();
    t.layers = std::move(layers);
    t.isMuted = muted;
    t.isSoloed = soloed;
    return t;
}

// Keeps the input order, so tests compare both which layers came back and in what order.
std::vector<QUuid> ids(const std::vector<Layer>& layers)
{
    std::vector<QUuid> out;
    for (const Layer& l : layers)
        out.push_back(l.id);
    return out;
}

}  // namespace

TEST(CompositionTimeline, EmptyObjectsDecodeToDefaults)
{
    // An empty object is valid input: every timeline, track and marker key checked here is
    // optional and takes its default.
    auto timeline = CompositionTimeline::fromJson(QJsonObject());
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->name, QStringLiteral("Composition"));
    EXPECT_FALSE(timeline->id.isNull());
    // The id has no fixed default: each decode makes a new one, so two decodes of the same empty
    // object differ.
    EXPECT_NE(timeline->id, CompositionTimeline::fromJson(QJsonObject())->id);
    EXPECT_TRUE(timeline->tracks.empty());
    EXPECT_TRUE(timeline->markers.empty());

    auto t = CompositionTrack::fromJson(QJsonObject());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, QStringLiteral("Track"));
    EXPECT_FALSE(t->id.isNull());
    EXPECT_TRUE(t->layers.empty());
    EXPECT_FALSE(t->isMuted || t->isSoloed || t->isLocked || t->isAudioMuted);
    EXPECT_EQ(t->color, CueColor::none);

    auto marker = CompositionMarker::fromJson(QJsonObject());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->name, QStringLiteral("Cue"));
    EXPECT_FALSE(marker->id.isNull());
    EXPECT_EQ(marker->time, 0.0);
    // Tracks default to no color but markers default to blue.
    EXPECT_EQ(marker->color, CueColor::blue);
}

TEST(CompositionTimeline, NullKeysTakeDefaults)
{
    // A null value is read as if the key were absent, both at the top level and inside a marker;
    // "tracks": null leaves an empty list instead of failing.
    auto timeline = CompositionTimeline::fromJson(parseObject(R"({"id":null,"name":null,"tracks":null,"markers":[
        {"name":null,"color":null,"time":null}]})"));
    ASSERT_TRUE(timeline) << timeline.error().toStdString();
    EXPECT_EQ(timeline->name, QStringLiteral("Composition"));
    ASSERT_EQ(timeline->markers.size(), 1U);
    EXPECT_EQ(timeline->markers[0].color, CueColor::blue);
    EXPECT_EQ(timeline->markers[0].name, QStringLiteral("Cue"));
}

TEST(CompositionTimeline, DecodingFailuresNameThePath)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // Each error names the path down to the failing key, with zero-based array indexes in brackets
    // and nested keys joined by dots. A layer's source is required even though the keys around it
    // are optional. Color names are matched exactly, so both "mauve" and "Blue" fail. In tracks[1]
    // the index counts the valid empty first track.
    const Case cases[] = {
        {R"({"tracks":[{"layers":[{"x":1}]}]})", "tracks[0].layers[0].source: required key is missing or null"},
        {R"({"tracks":[{},{"color":"mauve"}]})", "tracks[1].color: \"mauve\" is not a valid CueColor"},
        {R"({"tracks":{}})", "tracks: expected array but found object"},
        {R"({"markers":[{"time":"1"}]})", "markers[0].time: expected number but found string"},
        {R"({"markers":[{"color":"Blue"}]})", "markers[0].color: \"Blue\" is not a valid CueColor"},
        {R"({"name":3})", "name: expected string but found number"},
        {R"({"id":"x"})", "id: \"x\" is not a valid UUID"},
        {R"({"tracks":[{"isSoloed":"yes"}]})", "tracks[0].isSoloed: expected Boolean but found string"},
    };
    for (const auto& c : cases) {
        auto timeline = CompositionTimeline::fromJson(parseObject(c.json));
        // ASSERT stops at the first case that wrongly decodes, since error() would then have
        // nothing to report.
        ASSERT_FALSE(timeline) << c.json;
        EXPECT_EQ(timeline.error().toStdString(), c.error);
    }
}

TEST(CompositionTimeline, EncodesEveryKeyAndReadsBackEqual)
{
    CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = QStringLiteral("Show");
    // Between them the two tracks set each boolean flag, a name and a color away from their
    // defaults, so a key that is dropped or misread would break the round trip.
    CompositionTrack a = track({clip(0, 5, 2), clip(1, 3)});
    a.name = QStringLiteral("A");
    a.isLocked = true;
    a.isAudioMuted = true;
    a.color = CueColor::green;
    timeline.tracks = {a, track({clip(2, 4)}, true, true)};
    timeline.markers = {{QUuid::createUuid(), QStringLiteral("Go"), 1.5, CueColor::yellow},
                        {QUuid::createUuid(), QStringLiteral("Stop"), 4.0, CueColor::none}};
    auto encoded = timeline.toJson();
    ASSERT_TRUE(encoded) << encoded.error().toStdString();
    const QJsonObject object = encoded->toObject();
    // The top level writes id, name, tracks and markers. A track writes 8 keys and a marker 4,
    // even for the second marker, whose none color is written as the string "none" rather than
    // left out.
    EXPECT_EQ(object.size(), 4);
    EXPECT_EQ(object.value(QLatin1StringView("tracks")).toArray().at(0).toObject().size(), 8);
    EXPECT_EQ(object.value(QLatin1StringView("markers")).toArray().at(1).toObject().size(), 4);
    EXPECT_EQ(object.value(QLatin1StringView("markers")).toArray().at(1).toObject().value(QLatin1StringView("color")),
              QJsonValue(QStringLiteral("none")));
    auto decoded = CompositionTimeline::fromJson(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, timeline);
}

TEST(CompositionTimeline, EqualityIsOrderSensitive)
{
    CompositionTimeline a;
    a.id = QUuid::createUuid();
    a.markers = {{QUuid::createUuid(), QStringLiteral("1"), 1.0, CueColor::blue},
                 {QUuid::createUuid(), QStringLiteral("2"), 2.0, CueColor::blue}};
    CompositionTimeline b = a;
    EXPECT_EQ(a, b);
    // Swapping the markers makes the timelines unequal: the lists are compared position by
    // position, not as sets.
    std::swap(b.markers[0], b.markers[1]);
    EXPECT_NE(a, b);
    b = a;
    // One added empty track is enough to break equality.
    b.tracks.push_back(track({}));
    EXPECT_NE(a, b);
    b = a;
    b.markers[0].color = CueColor::red;
    EXPECT_NE(a, b);
}

TEST(CompositionTimeline, ActiveLayersStackByZIndexStably)
{
    // All three layers span 0 to 10 and are active at 5. Sorting by ascending zIndex puts the two
    // zIndex 0 layers first, and the tie keeps track order: l2 from the first track comes before
    // l3 from the second. l1 comes last even though it came first in its track.
    const Layer l1 = clip(0, 10, 1);
    const Layer l2 = clip(0, 10, 0);
    const Layer l3 = clip(0, 10, 0);
    CompositionTimeline timeline;
    timeline.tracks = {track({l1, l2}), track({l3})};
    EXPECT_EQ(ids(timeline.activeLayers(5)), (std::vector<QUuid>{l2.id, l3.id, l1.id}));
}

TEST(CompositionTimeline, MuteAndSoloDecideWhichTracksCount)
{
    const Layer la = clip(0, 10);
    const Layer lb = clip(0, 10);
    struct Case {
        const char* what;
        bool aMuted, aSoloed, bMuted, bSoloed;
        std::vector<QUuid> expected;
    };
    // Muted tracks never contribute. When any track is soloed only soloed tracks count, and a
    // track that is soloed but muted still shuts out the others, which is why the second case
    // yields nothing.
    const Case cases[] = {
        {"A soloed", false, true, false, false, {la.id}},
        {"A soloed and muted", true, true, false, false, {}},
        {"A muted, no solo", true, false, false, false, {lb.id}},
        {"both soloed", false, true, false, true, {la.id, lb.id}},
        {"nothing set", false, false, false, false, {la.id, lb.id}},
    };
    for (const auto& c : cases) {
        CompositionTimeline timeline;
        timeline.tracks = {track({la}, c.aMuted, c.aSoloed), track({lb}, c.bMuted, c.bSoloed)};
        EXPECT_EQ(ids(timeline.activeLayers(1)), c.expected) << c.what;
    }
}

TEST(CompositionTimeline, ActiveRangeIsInclusiveAndIgnoresLooping)
{
    // The clip spans 2 to 5 and both ends count as active. 5.0001 stays outside even when looping,
    // so looping does not stretch the active range past timelineOut.
    const std::pair<double, bool> cases[] = {{2.0, true}, {5.0, true}, {5.0001, false}, {1.9999, false}, {3.0, true}};
    for (bool looping : {false, true}) {
        CompositionTimeline timeline;
        timeline.tracks = {track({clip(2, 5, 0, looping)})};
        for (const auto& [time, active] : cases)
            EXPECT_EQ(timeline.activeLayers(time).size(), active ? 1U : 0U) << time << (looping ? " looping" : "");
    }
}

TEST(CompositionTimeline, AllLayersIncludesMutedTracksInOrder)
{
    const Layer a = clip(0, 1);
    const Layer b = clip(5, 6);
    const Layer c = clip(2, 3);
    CompositionTimeline timeline;
    // allLayers ignores mute and time. The muted first track gives a then b, the empty track adds
    // nothing, and c follows even though its range starts before b's.
    timeline.tracks = {track({a, b}, true), track({}), track({c})};
    EXPECT_EQ(ids(timeline.allLayers()), (std::vector<QUuid>{a.id, b.id, c.id}));
}

TEST(CompositionTimeline, DurationIgnoresLoopingLayers)
{
    CompositionTimeline timeline;
    // An empty timeline lasts 0.
    EXPECT_EQ(timeline.duration(), 0.0);
    // Duration is the largest timelineOut among non-looping layers, muted tracks included: the
    // looping 0 to 10 clip is skipped and the muted 0 to 8 clip gives 8.
    timeline.tracks = {track({clip(0, 10, 0, true)}), track({clip(0, 8)}, true)};
    EXPECT_EQ(timeline.duration(), 8.0);
    timeline.tracks = {track({clip(0, 10, 0, true)})};
    // With only looping layers the duration is 0, not 10.
    EXPECT_EQ(timeline.duration(), 0.0);
    timeline.tracks = {track({clip(0, 3), clip(4, 12.5)}), track({clip(1, 7)})};
    // The maximum is taken within and across tracks: ends of 3, 12.5 and 7 give 12.5.
    EXPECT_EQ(timeline.duration(), 12.5);
}

// The duration read before an edit is remembered: every way of editing the
// layers or the tracks must show in the next read.
TEST(CompositionTimeline, DurationFollowsEveryEditAfterARead)
{
    struct Case {
        const char* edit;
        std::function<void(CompositionTimeline&)> apply;
        double duration;
    };
    // The starting tracks give 10. Track 0 holds 0 to 4 and 5 to 10, track 1 holds 2 to 6 and a
    // looping 0 to 20 that is skipped, and track 2 is empty. Each expected value follows from
    // that. For example, "back" clears looping on the 0 to 20 clip, so 20 now counts. "swapped
    // lists" only moves track 0's layers to track 2, so 10 stays.
    const std::vector<Case> cases = {
        {"index", [](CompositionTimeline& t) { t.tracks[0].layers[1].timelineOut = 30; }, 30},
        {"at", [](CompositionTimeline& t) { t.tracks[1].layers.at(0).timelineOut = 12; }, 12},
        {"front", [](CompositionTimeline& t) { t.tracks[0].layers.front().timelineOut = 15; }, 15},
        {"back", [](CompositionTimeline& t) { t.tracks[1].layers.back().isLooping = false; }, 20},
        {"iteration",
         [](CompositionTimeline& t) {
             // Iterating by non-const reference is an edit too: track 0's ends of 4 and 10 become
             // 0 and 6, and with track 1's 6 the maximum is 6.
             for (Layer& layer : t.tracks[0].layers)
                 layer.timelineOut -= 4;
         },
         6},
        {"iterator index", [](CompositionTimeline& t) { t.tracks[0].layers.begin()[1].timelineOut = 9; }, 9},
        {"push_back", [](CompositionTimeline& t) { t.tracks[1].layers.push_back(clip(0, 40)); }, 40},
        {"emplace_back", [](CompositionTimeline& t) { t.tracks[1].layers.emplace_back(clip(0, 41)); }, 41},
        {"insert", [](CompositionTimeline& t) { t.tracks[1].layers.insert(t.tracks[1].layers.begin(), clip(0, 25)); },
         25},
        {"erase", [](CompositionTimeline& t) { t.tracks[0].layers.erase(t.tracks[0].layers.begin() + 1); }, 6},
        {"erase range",
         [](CompositionTimeline& t) { t.tracks[0].layers.erase(t.tracks[0].layers.begin(), t.tracks[0].layers.end()); },
         6},
        {"eraseIf", [](CompositionTimeline& t) { t.tracks[0].layers.eraseIf([](const Layer& l) { return l.timelineIn > 1; }); },
         6},
        {"pop_back", [](CompositionTimeline& t) { t.tracks[0].layers.pop_back(); }, 6},
        {"resize", [](CompositionTimeline& t) { t.tracks[0].layers.resize(1); }, 6},
        {"clear", [](CompositionTimeline& t) { t.tracks[0].layers.clear(); }, 6},
        {"assigned list", [](CompositionTimeline& t) { t.tracks[0].layers = {clip(0, 7)}; }, 7},
        {"moved-out list", [](CompositionTimeline& t) { [[maybe_unused]] auto taken = std::move(t.tracks[0].layers); },
         6},
        {"swapped lists", [](CompositionTimeline& t) { std::swap(t.tracks[0].layers, t.tracks[2].layers); }, 10},
        {"track added", [](CompositionTimeline& t) { t.tracks.push_back(track({clip(0, 50)})); }, 50},
        {"track removed", [](CompositionTimeline& t) { t.tracks.erase(t.tracks.begin()); }, 6},
        {"track replaced", [](CompositionTimeline& t) { t.tracks[1] = track({clip(1, 33)}); }, 33},
        {"tracks reordered", [](CompositionTimeline& t) { std::rotate(t.tracks.begin(), t.tracks.begin() + 1, t.tracks.end()); },
         10},
        {"tracks cleared", [](CompositionTimeline& t) { t.tracks.clear(); }, 0},
        {"timeline assigned",
         [](CompositionTimeline& t) {
             // Assigning a whole timeline replaces its tracks; the only clip in other ends at 3.
             CompositionTimeline other;
             other.tracks = {track({clip(0, 3)})};
             t = other;
         },
         3},
    };
    for (const Case& c : cases) {
        CompositionTimeline timeline;
        // An empty third track: a list with no layers shares nothing.
        timeline.tracks = {track({clip(0, 4), clip(5, 10)}), track({clip(2, 6), clip(0, 20, 0, true)}), track({})};
        // copy is taken before the first read, so it must still give 10 after the original is
        // edited.
        const CompositionTimeline copy = timeline;
        ASSERT_EQ(timeline.duration(), 10.0);
        c.apply(timeline);
        // fresh holds the edited tracks but has never been read, so its duration is computed from
        // scratch and serves as the reference.
        CompositionTimeline fresh;
        fresh.tracks = timeline.tracks;
        EXPECT_EQ(timeline.duration(), c.duration) << c.edit;
        EXPECT_EQ(fresh.duration(), c.duration) << c.edit;
        EXPECT_EQ(copy.duration(), 10.0) << c.edit << ": the copy read before the edit";
        // A second edit after a read: the remembered lists were taken again.
        timeline.tracks.push_back(track({clip(0, 60)}));
        // 60 is larger than every earlier expectation, so this push must show whichever edit came
        // before it.
        EXPECT_EQ(timeline.duration(), 60.0) << c.edit;
    }
}

// A copy shares what its original remembered, and each goes its own way.
TEST(CompositionTimeline, DurationOfCopiesFollowsTheirOwnEdits)
{
    CompositionTimeline original;
    original.tracks = {track({clip(0, 4)}), track({clip(0, 8)})};
    // Reading first makes original remember 8 before the copy is taken.
    ASSERT_EQ(original.duration(), 8.0);
    CompositionTimeline copy = original;
    // The copy's 0 to 8 clip now ends at 2, which leaves 4 from the first track, while original
    // keeps 8.
    copy.tracks[1].layers[0].timelineOut = 2;
    EXPECT_EQ(copy.duration(), 4.0);
    EXPECT_EQ(original.duration(), 8.0);
    // Editing original after the copy must not reach the copy, which stays at 4.
    original.tracks[0].layers[0].timelineOut = 9;
    EXPECT_EQ(original.duration(), 9.0);
    EXPECT_EQ(copy.duration(), 4.0);
    // The moved-to timeline is edited and read like any other: making its 0 to 4 clip loop leaves
    // only the clip ending at 2.
    CompositionTimeline moved = std::move(copy);
    moved.tracks[0].layers[0].isLooping = true;
    EXPECT_EQ(moved.duration(), 2.0);

    // A copy read only after its original has moved on, and then edited.
    const CompositionTimeline earlier = original;
    // earlier was copied while original's clips ended at 9 and 8. Cutting original's first clip to
    // 1 leaves 8 there, but earlier keeps 9.
    original.tracks[0].layers[0].timelineOut = 1;
    EXPECT_EQ(original.duration(), 8.0);
    EXPECT_EQ(earlier.duration(), 9.0);
    CompositionTimeline later = earlier;
    EXPECT_EQ(later.duration(), 9.0);
    // later starts from earlier's state; after this edit it gives 30, while earlier still gives 9.
    later.tracks[1].layers[0].timelineOut = 30;
    EXPECT_EQ(later.duration(), 30.0);
    EXPECT_EQ(earlier.duration(), 9.0);
    EXPECT_EQ(original, CompositionTimeline(original)) << "what was remembered is no part of the value";
}

TEST(CompositionTimeline, EncodingNamesTheNonFiniteLayerField)
{
    CompositionTimeline timeline;
    // The bad value sits in the third layer of the second track, so the error must carry both
    // indexes, tracks[1].layers[2], followed by the nested fx.hue key.
    timeline.tracks = {track({clip(0, 1)}), track({clip(0, 1), clip(0, 2), clip(0, 3)})};
    timeline.tracks[1].layers[2].fx.hue = std::numeric_limits<double>::infinity();
    EXPECT_EQ(timeline.toJson().error(), QStringLiteral("tracks[1].layers[2].fx.hue: cannot encode a non-finite number"));
}

TEST(CompositionTimeline, DecodingFailsTheWholeTimelineForOneBadFxValue)
{
    CompositionTimeline timeline;
    timeline.tracks = {track({clip(0, 1), clip(0, 1), clip(0, 1)})};
    // Qt JSON objects and arrays read through value() are copies, so the change is made at the
    // innermost object and written back one level at a time up to the top.
    QJsonObject object = timeline.toJson()->toObject();
    QJsonArray tracks = object.value(QLatin1StringView("tracks")).toArray();
    QJsonObject firstTrack = tracks.at(0).toObject();
    QJsonArray layers = firstTrack.value(QLatin1StringView("layers")).toArray();
    QJsonObject third = layers.at(2).toObject();
    QJsonObject fx = third.value(QLatin1StringView("fx")).toObject();
    // Only contrast in the third layer becomes a string and everything else stays valid, yet the
    // whole decode fails, naming that one path.
    fx.insert(QLatin1StringView("contrast"), QStringLiteral("high"));
    third.insert(QLatin1StringView("fx"), fx);
    layers.replace(2, third);
    firstTrack.insert(QLatin1StringView("layers"), layers);
    tracks.replace(0, firstTrack);
    object.insert(QLatin1StringView("tracks"), tracks);
    EXPECT_EQ(CompositionTimeline::fromJson(object).error(),
              QStringLiteral("tracks[0].layers[2].fx.contrast: expected number but found string"));
}
