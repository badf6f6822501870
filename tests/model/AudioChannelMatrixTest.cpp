/*
 * Tests for AudioChannelMatrix, a grid of input-to-output gains keyed by text such as "1->3", with
 * optional channel labels keyed by channel number. They cover the default grid, the named presets
 * and their display texts, count and gain clamping, labels, and the output channel count derived
 * from the keys. They also check planar rendering and meter mixing against that count, and JSON
 * coding with its error paths. Most tests build a matrix, edit its public fields or call its
 * setters, then compare fields or rendered samples directly.
 */
#include "model/AudioChannelMatrix.h"
#include "model/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

using namespace tv::model;

// The build fails if the preset enum stops satisfying json::NamedEnum; PresetTextsDecodeExactly
// then checks the names it decodes.
static_assert(json::NamedEnum<AudioMatrixPreset>);

namespace {

// QJsonDocument::fromJson gives a null document for malformed text, and object() of that is empty,
// so a broken case string shows up as a missing-inputCount error rather than a parse error.
QJsonValue parseAudioChannelMatrix(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

using Gains = std::map<QString, double>;

// std::map::emplace keeps the first value when a key repeats, so a duplicated pair in a case list
// is silently dropped rather than overwriting.
Gains gainsOf(std::initializer_list<std::pair<const char*, double>> entries)
{
    Gains g;
    for (const auto& [key, value] : entries)
        g.emplace(QString::fromLatin1(key), value);
    return g;
}

}  // namespace

// The default required output count is 2: both keys reach output 2 at most, and 2 is also the
// floor shown in RequiredChannelsLookAtKeysOnly.
TEST(AudioChannelMatrix, DefaultIsStereoIntoSixteenOutputs)
{
    const AudioChannelMatrix m;
    EXPECT_EQ(m.inputCount, 2);
    EXPECT_EQ(m.outputCount, 16);
    EXPECT_EQ(m.gains, gainsOf({{"1->1", 1.0}, {"2->2", 1.0}}));
    EXPECT_TRUE(m.channelLabels.empty());
    EXPECT_EQ(m.requiredOutputChannelCount(), 2);
}

// The five stereo-sourced presets keep two inputs and sixteen outputs and set exactly the listed
// crosspoints, each compared as a whole map so any extra key fails.
TEST(AudioChannelMatrix, PresetsSetTheirCrosspoints)
{
    struct Case {
        AudioMatrixPreset preset;
        const char* text;
        Gains gains;
    };
    const Case cases[] = {
        {AudioMatrixPreset::stereo, "Stereo (1-2)", gainsOf({{"1->1", 1.0}, {"2->2", 1.0}})},
        {AudioMatrixPreset::mono, "Mono Sum (1-2)",
         gainsOf({{"1->1", 0.707}, {"2->1", 0.707}, {"1->2", 0.707}, {"2->2", 0.707}})},
        {AudioMatrixPreset::quad, "Quad (1-4)", gainsOf({{"1->1", 1.0}, {"2->2", 1.0}, {"1->3", 1.0}, {"2->4", 1.0}})},
        {AudioMatrixPreset::surround51, "5.1 Surround (1-6)",
         gainsOf({{"1->1", 1.0},
                  {"2->2", 1.0},
                  {"1->3", 0.707},
                  {"2->3", 0.707},
                  {"1->4", 0.707},
                  {"2->4", 0.707},
                  {"1->5", 0.8},
                  {"2->6", 0.8}})},
        {AudioMatrixPreset::surround71, "7.1 Surround (1-8)",
         gainsOf({{"1->1", 1.0},
                  {"2->2", 1.0},
                  {"1->3", 0.707},
                  {"2->3", 0.707},
                  {"1->4", 0.707},
                  {"2->4", 0.707},
                  {"1->5", 0.8},
                  {"2->6", 0.8},
                  {"1->7", 0.8},
                  {"2->8", 0.8}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toString(c.preset), QString::fromUtf8(c.text));
        const AudioChannelMatrix m = AudioChannelMatrix::presetMatrix(c.preset);
        EXPECT_EQ(m.inputCount, 2) << c.text;
        EXPECT_EQ(m.outputCount, 16) << c.text;
        EXPECT_EQ(m.gains, c.gains) << c.text;
    }
    // The direct presets widen both counts to their width; a map size equal to the width plus a
    // unity diagonal means there are no off-diagonal entries.
    const std::array<std::pair<AudioMatrixPreset, qint64>, 3> direct = {
        {{AudioMatrixPreset::direct16, 16}, {AudioMatrixPreset::direct32, 32}, {AudioMatrixPreset::direct64, 64}}};
    for (const auto& [preset, width] : direct) {
        const AudioChannelMatrix m = AudioChannelMatrix::presetMatrix(preset);
        EXPECT_EQ(m.inputCount, width);
        EXPECT_EQ(m.outputCount, width);
        EXPECT_EQ(static_cast<qint64>(m.gains.size()), width);
        for (qint64 ch = 1; ch <= width; ++ch)
            EXPECT_EQ(m.gain(ch, ch), 1.0);
    }
}

// Decoding matches the full display text only; the enumerator-like "stereo" is refused with the
// quoted message.
TEST(AudioChannelMatrix, PresetTextsDecodeExactly)
{
    EXPECT_EQ(*json::decode<AudioMatrixPreset>(QJsonValue(QStringLiteral("1:1 Direct (1-64 / Dante 64x64)"))),
              AudioMatrixPreset::direct64);
    auto r = json::decode<AudioMatrixPreset>(QJsonValue(QStringLiteral("stereo")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), QStringLiteral("\"stereo\" is not a valid AudioMatrixPreset"));
}

// Required outputs follow the highest output in the preset's keys: 7.1 reaches output 8, direct64
// reaches 64.
TEST(AudioChannelMatrix, RequiredChannelsFollowPresets)
{
    AudioChannelMatrix m;
    m.applyPreset(AudioMatrixPreset::surround71);
    EXPECT_EQ(m.requiredOutputChannelCount(), 8);
    m.applyPreset(AudioMatrixPreset::direct64);
    EXPECT_EQ(m.inputCount, 64);
    EXPECT_EQ(m.outputCount, 64);
    EXPECT_EQ(m.requiredOutputChannelCount(), 64);
}

// The 2->9 crosspoint vanishes because the preset replaces the whole gain map, while the label map
// and the output count of 16 are left as they were.
TEST(AudioChannelMatrix, ApplyPresetKeepsLabelsAndReplacesGains)
{
    AudioChannelMatrix m;
    m.setLabel(1, QStringLiteral("Vox"));
    m.setGain(2, 9, 0.5);
    m.applyPreset(AudioMatrixPreset::quad);
    EXPECT_EQ(m.label(1), QStringLiteral("Vox"));
    EXPECT_EQ(m.gain(2, 9), 0.0);
    EXPECT_EQ(m.outputCount, 16);
}

// Counts are clamped into range: 0 inputs becomes 1, 100 outputs becomes 64, and 1 output becomes
// 2.
TEST(AudioChannelMatrix, PresetConstructorClampsCounts)
{
    const AudioChannelMatrix low(0, 100, AudioMatrixPreset::stereo);
    EXPECT_EQ(low.inputCount, 1);
    EXPECT_EQ(low.outputCount, 64);
    const AudioChannelMatrix small(5, 1, AudioMatrixPreset::mono);
    EXPECT_EQ(small.outputCount, 2);
    // The direct presets widen a clamped grid again.
    const AudioChannelMatrix direct(0, 0, AudioMatrixPreset::direct16);
    EXPECT_EQ(direct.inputCount, 16);
    EXPECT_EQ(direct.outputCount, 16);
}

TEST(AudioChannelMatrix, SetGainClampsAndRemovesSilentCrosspoints)
{
    struct Case {
        double gain;
        bool stored;
        double expected;
    };
    const Case cases[] = {
        {2.5, true, 2.0},   {-1.0, false, 0.0}, {0.00005, false, 0.0}, {0.0001, false, 0.0},
        {0.00011, true, 0.00011}, {1.5, true, 1.5}, {std::numeric_limits<double>::quiet_NaN(), false, 0.0},
    };
    for (const Case& c : cases) {
        AudioChannelMatrix m;
        m.setGain(1, 3, 0.5);
        m.setGain(1, 3, c.gain);
        EXPECT_EQ(m.gains.count(QStringLiteral("1->3")) == 1, c.stored) << c.gain;
        EXPECT_EQ(m.gain(1, 3), c.expected) << c.gain;
    }
}

// Toggling an existing crosspoint removes it even when its gain is not unity; it does not reset it
// to 1.0.
TEST(AudioChannelMatrix, ToggleConnectsAtUnityOrDisconnects)
{
    AudioChannelMatrix m;
    m.toggleCrosspoint(1, 5);
    EXPECT_EQ(m.gain(1, 5), 1.0);
    m.setGain(1, 5, 0.5);
    m.toggleCrosspoint(1, 5);
    EXPECT_EQ(m.gains.count(QStringLiteral("1->5")), 0U);
}

// A label is trimmed before storing, and a label equal to that channel's own default "Ch n" or
// made only of whitespace removes the entry, so label() falls back to the default.
TEST(AudioChannelMatrix, LabelsTrimAndDropTheDefault)
{
    AudioChannelMatrix m;
    EXPECT_EQ(m.label(3), QStringLiteral("Ch 3"));
    m.setLabel(3, QStringLiteral("  Drums \n"));
    EXPECT_EQ(m.label(3), QStringLiteral("Drums"));
    EXPECT_EQ(m.channelLabels.at(QStringLiteral("3")), QStringLiteral("Drums"));
    m.setLabel(3, QStringLiteral(" Ch 3\t"));
    EXPECT_EQ(m.channelLabels.count(QStringLiteral("3")), 0U);
    EXPECT_EQ(m.label(3), QStringLiteral("Ch 3"));
    m.setLabel(4, QStringLiteral("Bass"));
    m.setLabel(4, QStringLiteral("   "));
    EXPECT_TRUE(m.channelLabels.empty());
    // Another channel's default is an ordinary label here.
    m.setLabel(4, QStringLiteral("Ch 3"));
    EXPECT_EQ(m.label(4), QStringLiteral("Ch 3"));
    EXPECT_EQ(m.channelLabels.size(), 1U);
}

// The count is the highest parsable output in any key, zero gains included, capped at outputCount
// and never below 2. Worked cases: "1->6" with 4 outputs gives 4. "1->40" with 1 output caps to 1,
// then the floor gives 2. "1->+7" parses as 7 while "1-> 12" and "1->x" are ignored, giving 7.
TEST(AudioChannelMatrix, RequiredChannelsLookAtKeysOnly)
{
    struct Case {
        Gains gains;
        qint64 outputCount;
        qint64 required;
    };
    const Case cases[] = {
        {gainsOf({{"1->1", 1.0}, {"2->2", 1.0}, {"1->9", 0.0}}), 16, 9},
        {gainsOf({{"junk", 1.0}, {"1->", 1.0}, {"->", 1.0}}), 16, 2},
        {gainsOf({{"1->6", 1.0}}), 4, 4},
        {gainsOf({{"1->1", 1.0}}), 16, 2},
        {gainsOf({{"1->x", 1.0}, {"1->+7", 1.0}, {"1-> 12", 1.0}}), 16, 7},
        {gainsOf({{"1->40", 1.0}}), 1, 2},
        {{}, 16, 2},
    };
    for (const Case& c : cases) {
        AudioChannelMatrix m;
        m.gains = c.gains;
        m.outputCount = c.outputCount;
        EXPECT_EQ(m.requiredOutputChannelCount(), c.required);
    }
}

// Zero or negative channel counts yield no format. One and two channels carry a layout field of 0,
// and six channels carry the literal value shown.
TEST(AudioChannelMatrix, OutputFormats)
{
    EXPECT_FALSE(AudioChannelMatrix::makeOutputFormat(0, 48000));
    EXPECT_FALSE(AudioChannelMatrix::makeOutputFormat(-3, 48000));
    EXPECT_EQ(AudioChannelMatrix::makeOutputFormat(2, 44100), (AudioFormat{2, 44100, 0}));
    EXPECT_EQ(AudioChannelMatrix::makeOutputFormat(1, 48000), (AudioFormat{1, 48000, 0}));
    EXPECT_EQ(AudioChannelMatrix::makeOutputFormat(6, 48000), (AudioFormat{6, 48000, 0x930006}));
}

// Mono routes both inputs to outputs 1 and 2 at 0.707, and 2->3 adds a third plane. At frame 1
// both inputs are 0.5, so outputs 1 and 2 are 0.707 and output 3 is 0.25.
TEST(AudioChannelMatrix, RenderSumsWeightedInputs)
{
    AudioChannelMatrix m;
    m.applyPreset(AudioMatrixPreset::mono);
    m.setGain(2, 3, 0.5);
    const std::vector<float> left = {1.0F, 0.5F, -1.0F};
    const std::vector<float> right = {0.0F, 0.5F, 1.0F};
    const std::array<const float*, 2> planes = {left.data(), right.data()};
    auto out = m.render({planes, 3, 48000.0});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->format, (AudioFormat{3, 48000.0, 0x930003}));
    EXPECT_EQ(out->frameLength, 3);
    ASSERT_EQ(out->channels.size(), 3U);
    const float g = 0.707F;
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_FLOAT_EQ(out->channels[0][f], left[f] * g + right[f] * g);
        EXPECT_FLOAT_EQ(out->channels[1][f], left[f] * g + right[f] * g);
        EXPECT_FLOAT_EQ(out->channels[2][f], right[f] * 0.5F);
    }
    EXPECT_EQ(left[0], 1.0F) << "input untouched";
}

// With inputCount lowered to 1, the second plane is never read even though the default 2->2 gain
// remains, so output 2 stays silent. It still exists because of the two-output floor.
TEST(AudioChannelMatrix, RenderUsesOnlyTheInputsTheMatrixOffers)
{
    AudioChannelMatrix m;
    m.inputCount = 1;
    const std::vector<float> left = {0.25F, 0.25F};
    const std::vector<float> right = {1.0F, 1.0F};
    const std::array<const float*, 2> planes = {left.data(), right.data()};
    auto out = m.render({planes, 2, 48000.0});
    ASSERT_TRUE(out);
    ASSERT_EQ(out->channels.size(), 2U);
    EXPECT_EQ(out->channels[0], left);
    EXPECT_EQ(out->channels[1], (std::vector<float>{0.0F, 0.0F})) << "2->2 is set but input 2 is not offered";
}

// A zero-gain key still raises the required count to 9, so render makes nine planes. The seven
// past the default diagonal carry only silence.
TEST(AudioChannelMatrix, RenderMakesSilentChannelsForZeroGainKeys)
{
    AudioChannelMatrix m;
    m.gains.emplace(QStringLiteral("1->9"), 0.0);
    const std::vector<float> left = {0.5F};
    const std::vector<float> right = {-0.5F};
    const std::array<const float*, 2> planes = {left.data(), right.data()};
    auto out = m.render({planes, 1, 48000.0});
    ASSERT_TRUE(out);
    ASSERT_EQ(out->channels.size(), 9U);
    EXPECT_EQ(out->channels[0][0], 0.5F);
    EXPECT_EQ(out->channels[1][0], -0.5F);
    for (size_t ch = 2; ch < 9; ++ch)
        EXPECT_EQ(out->channels[ch][0], 0.0F) << ch;
}

TEST(AudioChannelMatrix, RenderFeedsNoOutputPastADecodedOutputCount)
{
    // Regression: a document with fewer than two outputs rendered its
    // crosspoints to output 2 (and with none, silence) where the cue
    // processor leaves output 2 silent (and the audio alone).
    struct Case {
        qint64 outputCount;
        std::optional<std::array<float, 2>> rendered;  // input 1 at 1.0 to 1 and 2, input 2 at 0.5 to 2
    };
    // With 1 output, the count floor still yields two planes, but nothing is written to plane 2.
    // With 2 outputs, plane 2 is 1.0 times 1.0 plus 0.5 times 1.0, which is 1.5. A count of 0 or
    // -1 refuses to render.
    const Case cases[] = {{-1, std::nullopt}, {0, std::nullopt}, {1, {{1.0F, 0.0F}}}, {2, {{1.0F, 1.5F}}}};
    for (const Case& c : cases) {
        AudioChannelMatrix m;
        m.outputCount = c.outputCount;
        m.gains = gainsOf({{"1->1", 1.0}, {"1->2", 1.0}, {"2->2", 0.5}});
        const std::vector<float> left = {1.0F};
        const std::vector<float> right = {1.0F};
        const std::array<const float*, 2> planes = {left.data(), right.data()};
        const auto out = m.render({planes, 1, 48000.0});
        ASSERT_EQ(out.has_value(), c.rendered.has_value()) << c.outputCount;
        if (!out)
            continue;
        ASSERT_EQ(out->channels.size(), 2U) << c.outputCount;
        EXPECT_EQ(out->channels[0][0], (*c.rendered)[0]) << c.outputCount;
        EXPECT_EQ(out->channels[1][0], (*c.rendered)[1]) << c.outputCount;
    }
}

// Render refuses zero frames, an empty plane list, a null plane pointer, and a matrix that offers
// no inputs.
TEST(AudioChannelMatrix, RenderRefusesEmptyInput)
{
    const AudioChannelMatrix m;
    const std::vector<float> samples = {1.0F};
    const std::array<const float*, 1> planes = {samples.data()};
    const std::array<const float*, 1> nullPlane = {nullptr};
    EXPECT_FALSE(m.render({planes, 0, 48000.0}));
    EXPECT_FALSE(m.render({{}, 1, 48000.0}));
    EXPECT_FALSE(m.render({nullPlane, 1, 48000.0}));
    AudioChannelMatrix none;
    none.inputCount = 0;
    EXPECT_FALSE(none.render({planes, 1, 48000.0}));
}

TEST(AudioChannelMatrix, RenderOfADecodedHugeOutputIsBounded)
{
    // Regression: a document naming output 1000000 with an output count to
    // match made render allocate a million planes.
    AudioChannelMatrix m;
    m.outputCount = 1'000'000;
    m.gains.emplace(QStringLiteral("1->1000000"), 1.0);
    const std::vector<float> samples = {1.0F, 1.0F};
    const std::array<const float*, 1> planes = {samples.data()};
    auto out = m.render({planes, 2, 48000.0});
    ASSERT_TRUE(out);
    // Both render's plane count and mixLevels' level count stop at kMaxChannelCount instead of
    // following the decoded count.
    EXPECT_EQ(out->channels.size(), static_cast<size_t>(AudioChannelMatrix::kMaxChannelCount));
    EXPECT_EQ(m.mixLevels(std::vector<double>{1.0}).size(), static_cast<size_t>(AudioChannelMatrix::kMaxChannelCount));
}

// mixLevels returns one level per output up to outputCount (16 here), not the key-derived count
// that render uses.
TEST(AudioChannelMatrix, MixLevelsRoutesMeterLevels)
{
    AudioChannelMatrix m;
    m.applyPreset(AudioMatrixPreset::mono);
    m.setGain(1, 16, 2.0);
    const std::vector<double> levels = {0.5, 0.25};
    const auto mixed = m.mixLevels(levels);
    ASSERT_EQ(mixed.size(), 16U);
    // Input 1 at 0.5 and input 2 at 0.25, both at 0.707, sum to about 0.530 on outputs 1 and 2.
    EXPECT_DOUBLE_EQ(mixed[0], 0.5 * 0.707 + 0.25 * 0.707);
    EXPECT_DOUBLE_EQ(mixed[1], 0.5 * 0.707 + 0.25 * 0.707);
    // Output 16 receives input 1's 0.5 times gain 2.0, which is exactly 1.0, and no cap is
    // applied.
    EXPECT_DOUBLE_EQ(mixed[15], 1.0) << "sums are not limited";
    EXPECT_DOUBLE_EQ(mixed[2], 0.0);

    // No levels, or no offered inputs, give all-zero outputs of full width; a negative outputCount
    // gives an empty vector.
    EXPECT_EQ(m.mixLevels({}), std::vector<double>(16, 0.0));
    m.inputCount = 0;
    EXPECT_EQ(m.mixLevels(levels), std::vector<double>(16, 0.0));
    m.outputCount = -4;
    EXPECT_TRUE(m.mixLevels(levels).empty());
}

// Gains written straight into the map skip setGain. mixLevels still treats 0.0001 as silent and
// lets 0.00011 through, the same threshold setGain uses.
TEST(AudioChannelMatrix, MixLevelsIgnoresSilentDecodedGains)
{
    AudioChannelMatrix m;
    m.gains.insert_or_assign(QStringLiteral("1->1"), 0.0001);
    m.gains.insert_or_assign(QStringLiteral("2->2"), 0.00011);
    const auto mixed = m.mixLevels(std::vector<double>{1.0, 1.0});
    EXPECT_EQ(mixed[0], 0.0);
    EXPECT_DOUBLE_EQ(mixed[1], 0.00011);
}

// Equality compares labels and counts as well as gains.
TEST(AudioChannelMatrix, EqualityCoversLabels)
{
    AudioChannelMatrix a;
    AudioChannelMatrix b;
    EXPECT_EQ(a, b);
    b.setLabel(2, QStringLiteral("R"));
    EXPECT_NE(a, b);
    b = a;
    b.outputCount = 8;
    EXPECT_NE(a, b);
}

// QJsonObject::keys returns keys in sorted order, so the expected list is alphabetical. A compact
// text round trip must rebuild an equal matrix, labels included.
TEST(AudioChannelMatrix, JsonRoundTrip)
{
    AudioChannelMatrix m = AudioChannelMatrix::presetMatrix(AudioMatrixPreset::surround51);
    m.setLabel(1, QStringLiteral("Left"));
    auto encoded = m.toJson();
    ASSERT_TRUE(encoded);
    const QJsonObject object = encoded->toObject();
    EXPECT_EQ(object.keys(), (QStringList{"channelLabels", "gains", "inputCount", "outputCount"}));
    EXPECT_EQ(object.value(QLatin1StringView("gains")).toObject().value(QLatin1StringView("2->6")).toDouble(), 0.8);
    EXPECT_EQ(object.value(QLatin1StringView("channelLabels")).toObject().value(QLatin1StringView("1")).toString(),
              QStringLiteral("Left"));
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    auto decoded = AudioChannelMatrix::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, m);
}

TEST(AudioChannelMatrix, DecodingRequiresAllFourKeysWithoutRangeChecks)
{
    struct Case {
        const char* json;
        const char* error;  // null when decoding succeeds
    };
    const Case cases[] = {
        {R"({"inputCount":-3,"outputCount":0,"gains":{"9->99":7.5},"channelLabels":{}})", nullptr},
        {R"({"outputCount":16,"gains":{},"channelLabels":{}})", "inputCount: required key is missing or null"},
        {R"({"inputCount":2,"gains":{},"channelLabels":{}})", "outputCount: required key is missing or null"},
        {R"({"inputCount":2,"outputCount":16,"channelLabels":{}})", "gains: required key is missing or null"},
        {R"({"inputCount":2,"outputCount":16,"gains":{}})", "channelLabels: required key is missing or null"},
        {R"({"inputCount":2,"outputCount":16,"gains":null,"channelLabels":{}})",
         "gains: required key is missing or null"},
        {R"({"inputCount":2.5,"outputCount":16,"gains":{},"channelLabels":{}})",
         "inputCount: expected an integer but found 2.5"},
        {R"({"inputCount":2,"outputCount":16,"gains":[],"channelLabels":{}})",
         "gains: expected object but found array"},
        {R"({"inputCount":2,"outputCount":16,"gains":{"1->1":"1"},"channelLabels":{}})",
         "gains.1->1: expected number but found string"},
        {R"({"inputCount":2,"outputCount":16,"gains":{},"channelLabels":{"1":5}})",
         "channelLabels.1: expected string but found number"},
    };
    for (const Case& c : cases) {
        auto r = AudioChannelMatrix::fromJson(parseAudioChannelMatrix(c.json));
        if (c.error == nullptr) {
            ASSERT_TRUE(r) << r.error().toStdString();
            EXPECT_EQ(r->inputCount, -3);
            EXPECT_EQ(r->gain(9, 99), 7.5);
            continue;
        }
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.json;
    }
}

// Encoding fails on an infinite gain and reports the dotted path of the offending crosspoint.
TEST(AudioChannelMatrix, NonFiniteGainIsNotWritten)
{
    AudioChannelMatrix m;
    m.gains.insert_or_assign(QStringLiteral("1->1"), std::numeric_limits<double>::infinity());
    auto r = m.toJson();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().path, QStringLiteral("gains.1->1"));
}
