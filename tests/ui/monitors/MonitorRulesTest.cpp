// The monitor strip's rules: program levels (tone, clip envelopes,
// compositions), whether the program sounds, the meter's tick and look, the
// transition column's selection and presses, the GO circle and the time text.

#include "model/CompositionTimeline.h"
#include "model/Keyframe.h"
#include "model/PlaylistItem.h"
#include "ui/monitors/MonitorRules.h"

#include <QPointF>
#include <QSizeF>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

namespace mr = monitor_rules;
using mr::Levels;

// These non-finite inputs recur across the tables to check that rules fall back to zero, unlit or
// 00:00:00 instead of passing NaN on.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(MonitorLevels, ToneLevelsFollowTheLevelAndTheChannel)
{
    // Each row gives a tone level in dB, a channel name and a whole second count, then the
    // expected left and right levels. Stereo fills both sides, and Left or Right fills one.
    // Alternating switches side by the second: 1000 gives left and 1001 gives right. Both −10 dB
    // and NaN give silence.
    const struct {
        double db;
        const char* channel;
        std::int64_t second;
        Levels levels;
    } cases[] = {
        {-6, "Stereo", 0, {18 / 23.99, 18 / 23.99}},
        {-12, "Left", 0, {14 / 23.99, 0}},
        {-20, "Right", 0, {0, 10.66 / 23.99}},
        {-18, "Alternating", 1000, {11.5 / 23.99, 0}},
        {-18, "Alternating", 1001, {0, 11.5 / 23.99}},
        {-10, "Stereo", 0, {0, 0}},
        {kNaN, "Stereo", 0, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mr::toneLevels(c.db, QString::fromLatin1(c.channel), c.second), c.levels) << c.db << c.channel;
    // toneLevel(−6) equals 18/23.99, the value each side gets in the first row.
    EXPECT_DOUBLE_EQ(mr::toneLevel(-6), 0.7503126302626094);
}

// The order of checks matters: freeze decides first, then compositor mode, then the cue on air.
TEST(MonitorLevels, ProgramSoundsInThisOrderOfTests)
{
    model::PlaylistItem clip(QUrl(), u"c"_s, model::MediaType::video);
    model::PlaylistItem still(QUrl(), u"s"_s, model::MediaType::image);
    model::PlaylistItem composition(QUrl(), u"k"_s, model::MediaType::composition);
    // Builds a state with only the active item and player rate set; the other flags keep their
    // defaults.
    const auto state = [](const model::PlaylistItem* item, std::optional<double> rate) {
        mr::ProgramAudioState s;
        s.activeItem = item;
        s.playerRate = rate;
        return s;
    };
    // A clip sounds only while its player runs at a nonzero rate. A missing rate, a still image or
    // no item is silent.
    EXPECT_TRUE(mr::isProgramAudioLive(state(&clip, 1.0)));
    EXPECT_FALSE(mr::isProgramAudioLive(state(&clip, 0.0)));
    EXPECT_FALSE(mr::isProgramAudioLive(state(&clip, std::nullopt)));
    EXPECT_FALSE(mr::isProgramAudioLive(state(&still, 1.0)));
    EXPECT_FALSE(mr::isProgramAudioLive(state(nullptr, 1.0)));
    auto frozen = state(&clip, 1.0);
    frozen.isFrozen = true;
    EXPECT_FALSE(mr::isProgramAudioLive(frozen)) << "frozen wins over a running player";
    // In compositor mode the scrub state decides, even with no cue on air and no player rate.
    auto scrubbing = state(nullptr, std::nullopt);
    scrubbing.isCompositorMode = true;
    scrubbing.isScrubPlaying = true;
    EXPECT_TRUE(mr::isProgramAudioLive(scrubbing));
    scrubbing.isScrubPlaying = false;
    EXPECT_FALSE(mr::isProgramAudioLive(scrubbing)) << "compositor mode decides before the cue on air";
    // A composition on air ignores the player rate and sounds while the program plays.
    auto running = state(&composition, std::nullopt);
    running.isProgramPlaying = true;
    EXPECT_TRUE(mr::isProgramAudioLive(running));
}

TEST(MonitorLevels, ClipEnvelopeIndexingVolumeAndClamping)
{
    model::PlaylistItem clip(QUrl(), u"c"_s, model::MediaType::video);
    // Left holds 100 values and right only 50, so the two sides run out at different times.
    clip.audioEnvelopeLeft.assign(100, 0.5F);
    clip.audioEnvelopeLeft[70] = 0.25F;
    clip.audioEnvelopeRight.assign(50, 0.125F);
    // Each row gives media time and volume, then the expected levels, at 20 envelope values per
    // second (the third argument). The index is time × 20. At 3.5 s that is index 70, where the
    // right side has no value, so it repeats the left: 0.25 × 2.0 = 0.5. The value 4.99 truncates
    // to index 99. Volume 4 gives left 2.0, clamped to 1.0, and right 0.125 × 4 = 0.5.
    const struct {
        double time;
        double volume;
        Levels levels;
    } cases[] = {
        {1.0, 1.0, {0.5, 0.125}},   // index 20: both envelopes
        {3.5, 2.0, {0.5, 0.5}},     // index 70: no right value, the left one repeated
        {4.99, 1.0, {0.5, 0.5}},    // index 99, the last
        {5.0, 1.0, {0, 0}},         // index 100: past the end
        {-0.1, 1.0, {0, 0}},        // before the start
        {1.0, 4.0, {1.0, 0.5}},     // clamped to full scale
        {kNaN, 1.0, {0, 0}},        // no position
        {kInf, 1.0, {0, 0}},
        {1e300, 1.0, {0, 0}},       // too large for an index
        {1.0, kNaN, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mr::clipEnvelopeLevels(clip, c.time, 20, c.volume), c.levels) << c.time << " x " << c.volume;
    // At 3.0 s the index is 60, just past the end of 60 values, so the read gives nothing rather
    // than the last value.
    clip.audioEnvelopeLeft.assign(60, 0.8F);
    EXPECT_EQ(mr::clipEnvelopeLevels(clip, 3.0, 20, 1.0), Levels{}) << "index 60 of 60 values";
    // An empty left envelope silences both sides, even though the right one still holds a value at
    // index 20.
    clip.audioEnvelopeLeft.clear();
    EXPECT_EQ(mr::clipEnvelopeLevels(clip, 1.0, 20, 1.0), Levels{});
}

// Builds an audio layer from in to out with flat 400-value envelopes, the right one at half the
// left, routed through the stereo preset. Each call gets a new UUID, and that ID seeds the
// synthetic envelope used in a later test.
model::Layer soundLayer(double level, double in = 0, double out = 10)
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = model::PlaylistItem(QUrl(), u"a"_s, model::MediaType::audio);
    layer.source.duration = out - in;
    layer.source.audioEnvelopeLeft.assign(400, static_cast<float>(level));
    layer.source.audioEnvelopeRight.assign(400, static_cast<float>(level / 2));
    layer.timelineIn = in;
    layer.timelineOut = out;
    layer.audioMatrix = model::AudioChannelMatrix::presetMatrix(model::AudioMatrixPreset::stereo);
    return layer;
}

// Wraps each inner vector, in order, as one track's layers.
model::CompositionTimeline timelineOf(std::vector<std::vector<model::Layer>> tracks)
{
    model::CompositionTimeline timeline;
    for (auto& layers : tracks) {
        model::CompositionTrack track;
        track.layers = std::move(layers);
        timeline.tracks.push_back(std::move(track));
    }
    return timeline;
}

TEST(MonitorLevels, CompositionsSumTheirAudibleLayers)
{
    // An empty cache, since these layers carry their own envelopes.
    const mr::WaveformCache none;
    auto timeline = timelineOf({{soundLayer(0.3)}, {soundLayer(0.2)}});
    // Layers at 0.3 and 0.2 sum to 0.5 on the left and 0.15 + 0.1 = 0.25 on the right.
    Levels both = mr::compositionAudioLevels(timeline, 1.0, 20, none);
    EXPECT_NEAR(both.left, 0.5, 1e-6);
    EXPECT_NEAR(both.right, 0.25, 1e-6);

    // Muting the track, muting the layer, or keying its volume to 0 each leaves only the first
    // layer's 0.3.
    timeline.tracks[1].isAudioMuted = true;
    EXPECT_NEAR(mr::compositionAudioLevels(timeline, 1.0, 20, none).left, 0.3, 1e-6) << "a muted track is silent";
    timeline.tracks[1].isAudioMuted = false;
    timeline.tracks[1].layers[0].isAudioMuted = true;
    EXPECT_NEAR(mr::compositionAudioLevels(timeline, 1.0, 20, none).left, 0.3, 1e-6) << "a muted layer is silent";
    timeline.tracks[1].layers[0].isAudioMuted = false;

    const model::Keyframe silent(QUuid::createUuid(), model::KeyframeProperty::volume, 0, 0);
    timeline.tracks[1].layers[0].keyframes = {silent};
    EXPECT_NEAR(mr::compositionAudioLevels(timeline, 1.0, 20, none).left, 0.3, 1e-6)
        << "a keyframed volume of 0 is silent";

    // 0.9 + 0.9 would be 1.8, and the sum is clamped to 1.0.
    auto loud = timelineOf({{soundLayer(0.9)}, {soundLayer(0.9)}});
    EXPECT_EQ(mr::compositionAudioLevels(loud, 1.0, 20, none).left, 1.0) << "the sum never passes full scale";

    auto image = timelineOf({{soundLayer(0.9)}});
    // An image layer contributes nothing, even with an envelope.
    image.tracks[0].layers[0].source.mediaType = model::MediaType::image;
    EXPECT_EQ(mr::compositionAudioLevels(image, 1.0, 20, none), Levels{});

    auto swapped = timelineOf({{soundLayer(0.4)}});
    // Clears the straight gains and sets the crossed ones, swapping channels, so the left 0.4
    // reaches the right and the right 0.2 reaches the left.
    model::AudioChannelMatrix& matrix = swapped.tracks[0].layers[0].audioMatrix;
    matrix.setGain(1, 1, 0);
    matrix.setGain(1, 2, 1);
    matrix.setGain(2, 2, 0);
    matrix.setGain(2, 1, 1);
    const Levels routed = mr::compositionAudioLevels(swapped, 1.0, 20, none);
    EXPECT_NEAR(routed.left, 0.2, 1e-6) << "routed by the matrix";
    EXPECT_NEAR(routed.right, 0.4, 1e-6);
}

TEST(MonitorLevels, ALoopingLayerWrapsIntoItsClip)
{
    // The layer spans 0–100 s on the timeline but its clip lasts 4 s. Looping maps timeline 9 s to
    // media time 9 mod 4 = 1 s, which is index 20.
    model::Layer layer = soundLayer(0.1, 0, 100);
    layer.source.duration = 4;
    layer.isLooping = true;
    layer.source.audioEnvelopeLeft.assign(80, 0.1F);
    layer.source.audioEnvelopeLeft[20] = 0.7F;  // media time 1 s at 20 per second
    layer.source.audioEnvelopeRight.clear();
    const auto timeline = timelineOf({{layer}});
    EXPECT_NEAR(mr::compositionAudioLevels(timeline, 9.0, 20, {}).left, 0.7, 1e-6);
}

TEST(MonitorLevels, CachedWaveformsThenAPlaceholderOfTheLayer)
{
    // With the layer's own envelopes cleared, its levels must come from the cache or a synthetic
    // envelope.
    model::Layer layer = soundLayer(0, 0, 10);
    layer.source.audioEnvelopeLeft.clear();
    layer.source.audioEnvelopeRight.clear();
    const auto timeline = timelineOf({{layer}});
    mr::WaveformCache cache;
    // The first source is cached stereo envelopes, here 0.6 on the left and none on the right.
    // Reading 0.6 on the right shows that the left is repeated.
    cache.envelopes = [](const QUrl&) {
        return std::optional(audio::AudioWaveformLoader::StereoEnvelopes{std::vector<float>(400, 0.6F), {}});
    };
    EXPECT_NEAR(mr::compositionAudioLevels(timeline, 1.0, 20, cache).right, 0.6, 1e-6);
    cache.envelopes = [](const QUrl&) { return std::optional<audio::AudioWaveformLoader::StereoEnvelopes>(); };
    // Without envelopes, raw samples are read by position in the clip. At 6 s of a 10 s layer, 60
    // % of four samples is 2.4, so index 2 gives 0.3.
    cache.samples = [](const QUrl&) { return std::vector<float>{0.1F, 0.2F, 0.3F, 0.4F}; };
    EXPECT_NEAR(mr::compositionAudioLevels(timeline, 6.0, 20, cache).left, 0.3, 1e-6) << "60 % into the clip";
    // With no samples either, a synthetic envelope seeded from the layer ID is read. Its 80 values
    // over 10 s make 8 per second, so 5 s reads index 40 and 1 s reads index 8.
    cache.samples = [](const QUrl&) { return std::vector<float>(); };
    const auto placeholder = audio::AudioWaveformLoader::syntheticEnvelope(80, audio::AudioWaveformLoader::seedFor(layer.id));
    EXPECT_NEAR(mr::compositionAudioLevels(timeline, 5.0, 20, cache).left, placeholder[40], 1e-6);
    EXPECT_NEAR(mr::compositionAudioLevels(timeline, 1.0, 20, cache).left, placeholder[8], 1e-6);
    // The seed depends only on the UUID's value, so a copy of the ID gives the same seed.
    EXPECT_EQ(audio::AudioWaveformLoader::seedFor(layer.id), audio::AudioWaveformLoader::seedFor(QUuid(layer.id)));
}

TEST(MeterRules, SilenceAfterFullScaleFallsAndThePeakHoldsThenFalls)
{
    mr::MeterChannel channel;
    // From silence toward full scale the level closes 80 % of the gap per tick: 0 → 0.8 → 0.96.
    channel = mr::meterStep(channel, 1.0);
    EXPECT_DOUBLE_EQ(channel.level, 0.8);
    channel = mr::meterStep(channel, 1.0);
    EXPECT_DOUBLE_EQ(channel.level, 0.96);
    // Rises until full scale, capped at 200 ticks; the state is then set explicitly anyway.
    for (int i = 0; i < 200 && channel.level < 1; ++i)
        channel = mr::meterStep(channel, 1.0);
    channel.level = 1;
    channel.peak = 1;
    channel.holdCounter = 12;
    // From 1 toward silence the first tick gives 1 − 0.3 = 0.7.
    channel = mr::meterStep(channel, 0);
    EXPECT_DOUBLE_EQ(channel.level, 0.7) << "30 % of the gap per tick";
    // That first falling tick is already counted. The loop counts until the peak reaches 0,
    // bounded at 100 ticks.
    int ticks = 1;
    while (channel.peak > 0) {
        channel = mr::meterStep(channel, 0);
        ++ticks;
        ASSERT_LT(ticks, 100);
    }
    EXPECT_EQ(ticks, 12 + 34) << "12 ticks held, then 34 to fall from full scale";
    EXPECT_EQ(channel.level, 0.0);
    // Starting at 0.5 toward a NaN target gives 0.5 − 0.3 × 0.5 = 0.35, the same as for a target
    // of 0.
    EXPECT_EQ(mr::meterStep({0.0019, 0, 0}, 0).level, 0.0) << "snapped to 0 below 0.002";
    EXPECT_EQ(mr::meterStep({0.5, 0.5, 3}, kNaN).level, 0.35) << "a NaN target counts as silence";
}

TEST(MeterRules, SegmentsZonesPeaksAndScale)
{
    const QColor text = Qt::white;
    // The meter has 24 rows with row 23 on top. A row is lit when the level reaches it, so 0.5
    // lights row 11 but not row 12, and 0 lights nothing.
    EXPECT_TRUE(mr::segment(23, 1.0, 0, text).lit);
    EXPECT_TRUE(mr::segment(11, 0.5, 0, text).lit);
    EXPECT_FALSE(mr::segment(12, 0.5, 0, text).lit);
    EXPECT_FALSE(mr::segment(0, 0, 0, text).lit);
    // A peak of 1.0 marks the top row in red at 0.75 opacity, even though level 0.2 leaves that
    // row unlit.
    const auto peak = mr::segment(23, 0.2, 1.0, text);
    EXPECT_TRUE(peak.isPeak);
    EXPECT_EQ(peak.opacity, 0.75);
    EXPECT_EQ(peak.color, QColor::fromRgbF(1.0F, 0.2F, 0.2F));
    EXPECT_FALSE(mr::segment(0, 0, 0.01, text).isPeak) << "no mark for 0.01 or less";
    // Row 15 is in the yellow zone and row 14 in the green. Unlit rows keep a faint alpha near
    // 0.06, and NaN level and peak light nothing.
    EXPECT_EQ(mr::segment(15, 1, 0, text).color, QColor::fromRgbF(0.95F, 0.85F, 0.1F));
    EXPECT_EQ(mr::segment(14, 1, 0, text).color, QColor::fromRgbF(0.2F, 0.9F, 0.2F));
    EXPECT_NEAR(mr::segment(5, 0, 0, text).color.alphaF(), 0.06, 0.005);
    EXPECT_FALSE(mr::segment(5, kNaN, kNaN, text).lit);
    // Six rows carry dB marks, from −48 up to 0 on the top row.
    const char* marks[24] = {"", "", "", "-48", "", "", "", "", "", "-24", "", "", "",
                             "", "-12", "", "", "", "-6", "", "", "-3", "", "0"};
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(mr::scaleLabel(row), QString::fromLatin1(marks[row])) << row;
    // A 60-pixel meter with no earlier grid still gets 2-pixel rows. rowHeight(200) takes 27.6 off
    // and splits the rest over 24 rows, about 7.18 each.
    EXPECT_EQ(mr::rowHeight(mr::gridHeight(60, 0)), 2);
    EXPECT_EQ(mr::gridHeight(60, 200), 200) << "a squeezed meter keeps its last taller grid";
    EXPECT_DOUBLE_EQ(mr::rowHeight(200), (200 - 27.6) / 24);
}

TEST(MeterRules, TheLimiterBadge)
{
    // Active reduction of −0.1 dB still shows dB. At −3.24 the badge shows LIM with the reduction
    // rounded to one decimal, and an idle badge has an empty tooltip.
    EXPECT_EQ(mr::limiterBadge(-0.1, true).text, u"dB"_s);
    EXPECT_EQ(mr::limiterBadge(-5, false).text, u"dB"_s);
    const auto active = mr::limiterBadge(-3.24, true);
    EXPECT_EQ(active.text, u"LIM"_s);
    EXPECT_EQ(active.tooltip, u"Master Limiter Active: -3.2 dB Gain Reduction"_s);
    EXPECT_TRUE(mr::limiterBadge(0, true).tooltip.isEmpty());
}

TEST(TransitionRules, SelectionOfCutPresetsAndStyles)
{
    // Each row gives type and duration, then whether it is a cut, the selected preset and the
    // selected style. A cut comes from type cut or a duration near 0, as with wipe at 0.005 s. A
    // duration of 0.75 matches no preset. Fade selects the dissolve style and an empty type counts
    // as dissolve. An unknown or differently cased type (spin, Wipe) selects no style.
    const struct {
        const char* type;
        double duration;
        bool cut;
        int preset;  // index into the presets; -1: none
        const char* style;  // the selected style value; "": none
    } cases[] = {
        {"fade", 1.0, false, 1, "dissolve"},  {"cut", 0.0, true, -1, "dissolve"},  {"dissolve", 2.0, false, 2, "dissolve"},
        {"wipe", 1.0, false, 1, "wipe"},      {"dipBlack", 2.0, false, 2, "dipBlack"}, {"dissolve", 0.75, false, -1, "dissolve"},
        {"wipe", 0.005, true, -1, "wipe"},     {"cut", 1.0, true, -1, "dissolve"},  {"spin", 0.5, false, 0, ""},
        {"", 0.5, false, 0, "dissolve"},      {"Wipe", 0.5, false, 0, ""},
    };
    for (const auto& c : cases) {
        const QString type = QString::fromLatin1(c.type);
        EXPECT_EQ(mr::isCut(type, c.duration), c.cut) << c.type << c.duration;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(mr::isPresetSelected(type, c.duration, mr::kTransitionDurationPresets[i]), i == c.preset)
                << c.type << c.duration << " preset " << i;
        for (const auto& style : mr::kTransitionStyles)
            EXPECT_EQ(mr::isStyleSelected(type, QString::fromLatin1(style.value)), qstrcmp(style.value, c.style) == 0)
                << c.type << " " << style.caption;
    }
}

TEST(TransitionRules, PressesWriteTypeThenDuration)
{
    using W = mr::TransitionWrite;
    // Each press returns the type and duration to write, with nullopt for a field left unchanged.
    // A preset press after a cut switches the type to dissolve. A style press at duration 0 also
    // writes 1.0 s, but at a nonzero duration it keeps the duration.
    EXPECT_EQ(mr::pressCut(), (W{u"cut"_s, 0.0}));
    EXPECT_EQ(mr::pressPreset(u"cut"_s, 2.0), (W{u"dissolve"_s, 2.0}));
    EXPECT_EQ(mr::pressPreset(u"spin"_s, 0.5), (W{std::nullopt, 0.5})) << "an unknown type is kept";
    EXPECT_EQ(mr::pressStyle(u"wipe"_s, 0.0), (W{u"wipe"_s, 1.0}));
    EXPECT_EQ(mr::pressStyle(u"dipBlack"_s, 2.0), (W{u"dipBlack"_s, std::nullopt}));
    EXPECT_EQ(mr::presetLabel(0.5), u"0.5s"_s);
    EXPECT_EQ(mr::presetTooltip(0.5), u"Set transition duration to 0.5 seconds"_s);
    EXPECT_EQ(mr::styleTooltip("DIP BLK"), u"Set transition style to DIP BLK"_s);
    EXPECT_EQ(mr::statusText(true), u"TRANSITION IN PROGRESS"_s);
}

TEST(GoButtonRules, OnlyTheCircleTakesPresses)
{
    const QSizeF size(80, 80);
    // For 80 × 80 the circle is centred at (40, 40) with radius 40. (40, 1) is 39 away, inside,
    // while (78, 76) is √2740 away and (3, 3) sits in a corner, both outside.
    EXPECT_TRUE(mr::isInsideCircle({40, 40}, size));
    EXPECT_TRUE(mr::isInsideCircle({40, 1}, size));
    EXPECT_FALSE(mr::isInsideCircle({3, 3}, size)) << "a corner of the square";
    EXPECT_FALSE(mr::isInsideCircle({78, 76}, size));
}

TEST(TimeTexts, FormatHMS)
{
    // Negative, NaN and infinite inputs all show zero. Fractions are truncated (59.9 gives 59),
    // and hours may run past two digits.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {-5, "00:00:00"},     {kNaN, "00:00:00"},      {59.9, "00:00:59"}, {3661, "01:01:01"},
        {360000, "100:00:00"}, {kInf, "00:00:00"},     {-kInf, "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mr::formatHMS(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    // 1e300 seconds must not overflow into a negative text.
    EXPECT_FALSE(mr::formatHMS(1e300).startsWith(u'-')) << "saturated, never wrapped";
}

}  // namespace
}  // namespace tv::ui
