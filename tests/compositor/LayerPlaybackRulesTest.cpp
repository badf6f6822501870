/*
 * Tests the rules that map composition time onto a layer's media and decide how it plays.
 * layerMediaPosition turns a time into a millisecond position (timescale 1000) from the layer's
 * timeline in-point, the source's in-point and duration, and looping. NaN, infinite and huge
 * values are held in the range 0 to kMaximumMediaPosition. The rest checks the inclusive time
 * range, the audio level, the track mute lookup, and which sources are still images or go to a
 * decoder.
 */
#include "compositor/LayerPlaybackRules.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "model/PlaylistItem.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace tv::compositor {
namespace {

constexpr double kLayerPlaybackRulesNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLayerPlaybackRulesInf = std::numeric_limits<double>::infinity();

model::Layer layerOf(model::MediaType type, const QString& path = QStringLiteral("/media/clip.mov"))
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = model::PlaylistItem(QUrl::fromLocalFile(path), QStringLiteral("cue"), type);
    return layer;
}

struct PositionCase {
    const char* name;
    double timelineIn;
    std::optional<double> duration;
    double inPoint;
    bool looping;
    double t;
    std::int64_t expectedMillis;
};

TEST(LayerPlaybackRules, PlayerPositionAtCompositionTime)
{
    // When looping, the span is duration minus in-point (10 minus in-point without a duration), at
    // least 0.1, and the local time wraps into it. Without looping the local time is added to the
    // in-point and held at 0: t 2 against timelineIn 5 gives 1 - 3 = -2, held to 0. A huge
    // negative timelineIn makes the local time huge, so the result is held at the maximum.
    const PositionCase cases[] = {
        {"looping, inside the first span", 5.0, 4.0, 1.0, true, 9.5, 2500},  // 1 + fmod(4.5, 3)
        {"looping, before the layer starts", 5.0, 4.0, 1.0, true, 4.0, 3000},  // 1 + 3 + fmod(-1, 3)
        {"looping, no duration: span 10 - inPoint", 0.0, std::nullopt, 2.0, true, 9.0, 3000},  // 2 + fmod(9, 8)
        {"looping, span raised to 0.1 s", 0.0, 1.0, 1.0, true, 0.25, 1050},  // 1 + fmod(0.25, 0.1)
        {"not looping, inside", 2.0, 4.0, 1.0, false, 3.5, 2500},
        {"not looping, past the source runs on", 0.0, 4.0, 0.0, false, 7.0, 7000},
        {"not looping, before the start is clamped to 0", 5.0, 4.0, 1.0, false, 2.0, 0},
        {"not looping, before the start within the in-point", 5.0, 4.0, 1.0, false, 4.5, 500},
        // Document values that are not numbers or overflow a 1000-timescale time.
        {"NaN in-point reads 0", 0.0, 4.0, kLayerPlaybackRulesNaN, false, 1.5, 1500},
        {"NaN duration loops over the 0.1 s minimum", 0.0, kLayerPlaybackRulesNaN, 0.0, true, 0.25, 50},
        {"NaN time reads 0", 0.0, 4.0, 1.0, false, kLayerPlaybackRulesNaN, 1000},
        {"infinite time reads 0", 0.0, 4.0, 1.0, true, kLayerPlaybackRulesInf, 1000},
        {"huge in-point is clamped", 0.0, std::nullopt, 1e300, false, 0.0,
         static_cast<std::int64_t>(kMaximumMediaPosition * 1000)},
        {"huge duration keeps the local time", 0.0, 1e300, 0.0, true, 12.0, 12000},
        {"huge negative timelineIn is clamped", -1e300, 4.0, 0.0, false, 0.0,
         static_cast<std::int64_t>(kMaximumMediaPosition * 1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = layerOf(model::MediaType::video);
        layer.timelineIn = c.timelineIn;
        layer.timelineOut = c.timelineIn + 100.0;
        layer.source.duration = c.duration;
        layer.source.inPoint = c.inPoint;
        layer.isLooping = c.looping;
        const auto position = layerMediaPosition(layer, c.t);
        // Every case is in milliseconds, even when the value is held at a bound.
        EXPECT_EQ(position.timescale, 1000);
        EXPECT_EQ(position.value, c.expectedMillis);
    }
}

TEST(LayerPlaybackRules, MediaTimeOfAnyDoubleIsValid)
{
    // Every double, including NaN, both infinities and the largest finite value, gives a valid
    // time between 0 and the maximum position.
    for (const double seconds : {kLayerPlaybackRulesNaN, kLayerPlaybackRulesInf, -kLayerPlaybackRulesInf, -5.0, 1e300, std::numeric_limits<double>::max()}) {
        const auto time = layerMediaTime(seconds);
        EXPECT_TRUE(time.isValid()) << seconds;
        EXPECT_GE(time.value, 0) << seconds;
        EXPECT_LE(time.value, static_cast<std::int64_t>(kMaximumMediaPosition * 1000)) << seconds;
    }
    // Truncation would give 1234, so the time is rounded to the nearest millisecond.
    EXPECT_EQ(layerMediaTime(1.2345).value, 1235);  // rounded to the millisecond
}

TEST(LayerPlaybackRules, RangeIncludesBothEnds)
{
    auto layer = layerOf(model::MediaType::video);
    layer.timelineIn = 2.0;
    layer.timelineOut = 4.0;
    // 1.999 and 4.001 fall just outside, while 2.0 and 4.0 themselves count as in range.
    EXPECT_FALSE(isLayerInRange(layer, 1.999));
    EXPECT_TRUE(isLayerInRange(layer, 2.0));
    EXPECT_TRUE(isLayerInRange(layer, 4.0));
    EXPECT_FALSE(isLayerInRange(layer, 4.001));
}

TEST(LayerPlaybackRules, LevelIsZeroForAMutedLayerElseTheKeyframedVolume)
{
    auto layer = layerOf(model::MediaType::video);
    layer.volume = 0.6;
    // There are no keyframes here, so the level at time 1.0 is the plain volume; the mute sets it
    // to zero without changing the volume.
    EXPECT_DOUBLE_EQ(layerLevel(layer, 1.0), 0.6);
    layer.isAudioMuted = true;
    EXPECT_EQ(layerLevel(layer, 1.0), 0.0);
}

TEST(LayerPlaybackRules, TrackAudioMuteComesFromTheFirstTrackHoldingTheLayer)
{
    const auto layer = layerOf(model::MediaType::video);
    model::CompositionTimeline timeline;
    timeline.tracks.resize(3);
    timeline.tracks[0].layers.push_back(layerOf(model::MediaType::audio));
    timeline.tracks[0].isAudioMuted = true;
    timeline.tracks[1].layers.push_back(layer);
    timeline.tracks[2].layers.push_back(layer);
    timeline.tracks[2].isAudioMuted = true;
    // Track 0 is muted but holds another layer, and track 1 holds this layer without a mute, so
    // track 2's mute is never consulted and the answer is false.
    EXPECT_FALSE(trackAudioMute(timeline, layer.id));
    timeline.tracks[1].isAudioMuted = true;
    EXPECT_TRUE(trackAudioMute(timeline, layer.id));
    EXPECT_FALSE(trackAudioMute(timeline, QUuid::createUuid())) << "a layer in no track has no track mute";
}

TEST(LayerPlaybackRules, StillAndDecoderSources)
{
    struct Case {
        model::MediaType type;
        const char* path;
        bool withSequence;
        bool still;
        bool decoder;
    };
    using T = model::MediaType;
    // File extensions are matched without regard to case. An image with a sequence descriptor goes
    // to the decoder instead of being still. A track router counts as still only when its path has
    // an image extension, and generators and NDI inputs are neither still nor decoded. No case
    // here is both still and decoded.
    const Case cases[] = {
        {T::video, "/m/a.mov", false, false, true},
        {T::video, "/m/FRAME.PNG", false, true, false},  // extension in capitals
        {T::audio, "/m/cover.jpeg", false, true, false},
        {T::image, "/m/picture.exr", false, true, false},  // an image is still whatever its extension
        {T::image, "/m/picture.png", true, false, true},   // unless it has a sequence descriptor
        {T::imageSequence, "/m/f_0001.png", false, false, true},
        {T::video, "/m/clip.gif", false, true, false},
        {T::video, "/m/clip.heic", false, true, false},
        {T::wait, "/m/none", false, false, true},
        {T::group, "/m/none", false, false, true},
        {T::composition, "/m/none", false, false, true},
        {T::trackRouter, "/m/still.tif", false, true, false},
        {T::trackRouter, "/m/none", false, false, false},
        {T::generator, "/m/none", false, false, false},
        {T::ndiInput, "/m/none", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << model::toString(c.type).toStdString() << " " << c.path);
        auto layer = layerOf(c.type, QString::fromLatin1(c.path));
        if (c.withSequence)
            layer.source.imageSequenceDescriptor = model::ImageSequenceDescriptor{};
        EXPECT_EQ(isStillImageSource(layer.source), c.still);
        EXPECT_EQ(isDecoderSource(layer.source), c.decoder);
    }
}

}  // namespace
}  // namespace tv::compositor
