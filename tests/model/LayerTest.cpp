/*
 * Tests a layer's JSON form and equality, and how it evaluates keyframes, keyframe lookup, the
 * fade envelope on opacity, and which media kinds carry audio or picture. `layerWithSource` and
 * `parseObject` from the shared samples build a layer with a media source and parse JSON text.
 * Only `source` is required when decoding, and every other key falls back to a default.
 * `sampleLayer` moves every field off its default so that round trips and equality checks exercise
 * each one. Animation cases measure keyframe times from the layer's `timelineIn`.
 */
#include "model/Layer.h"

#include "CueSamples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace tv::model;
using tv::test::layerWithSource;
using tv::test::parseObject;

namespace {

// `source` is the only key a layer requires, and the source itself needs `id`, `url` and `name` to
// decode here.
const char* const kSourceOnly =
    R"({"source":{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","url":"file:///media/a.mov","name":"a"}})";

// Adds or overwrites one key on the source-only layer, so each failure case differs from a valid
// object by exactly that key.
QJsonObject sourceOnlyWith(const char* key, const QJsonValue& value)
{
    QJsonObject object = parseObject(kSourceOnly);
    object.insert(QLatin1StringView(key), value);
    return object;
}

// Each call creates a new random id, so two calls with the same arguments give keyframes that are
// not equal.
Keyframe keyAt(KeyframeProperty property, double time, double value, KeyframeEasing easing = KeyframeEasing::linear)
{
    return Keyframe(QUuid::createUuid(), property, time, value, easing);
}

// Every field differs from the decoding default. The two rotation keyframes are stored
// later-first, so any code that relies on storage order is exercised. `warpMesh` is set, so the
// optional mesh is present in the encoding.
Layer sampleLayer()
{
    Layer layer = layerWithSource(MediaType::video);
    layer.x = 0.1;
    layer.y = 0.2;
    layer.width = 0.5;
    layer.height = 0.25;
    layer.opacity = 0.8;
    layer.blendMode = LayerBlendMode::screen;
    layer.scalingMode = LayerScalingMode::stretch;
    layer.rotation = 45;
    layer.volume = 0.5;
    layer.isAudioMuted = true;
    layer.isLocked = true;
    layer.timelineIn = 2;
    layer.timelineOut = 12;
    layer.isLooping = true;
    layer.zIndex = -3;
    layer.title = QStringLiteral("Title");
    layer.color = CueColor::orange;
    layer.subtitle = QStringLiteral("Sub");
    layer.fadeInDuration = 1;
    layer.fadeOutDuration = 2;
    layer.keyframes = {keyAt(KeyframeProperty::rotation, 1, 90, KeyframeEasing::bezier),
                       keyAt(KeyframeProperty::rotation, 0, 0)};
    layer.fx.isVignetteEnabled = true;
    layer.fx.chromaKeyColor = ChromaKeyColor::custom(1, 0, 1);
    layer.warpMesh = ProjectionWarpMesh(true, 4, 2);
    layer.audioMatrix = AudioChannelMatrix(4, 8, AudioMatrixPreset::stereo);
    return layer;
}

}  // namespace

// Blend and scaling modes are stored as their lower-case `toString` form. `title` gives the
// capitalised label, which `fromString` rejects. This is the opposite of `MaskShape`, whose stored
// text is the title.
TEST(LayerModes, NamesAndTitles)
{
    EXPECT_EQ(toString(LayerBlendMode::multiply), QStringLiteral("multiply"));
    EXPECT_EQ(title(LayerBlendMode::overlay), QStringLiteral("Overlay"));
    EXPECT_EQ(toString(LayerScalingMode::stretch), QStringLiteral("stretch"));
    EXPECT_EQ(title(LayerScalingMode::fill), QStringLiteral("Fill"));
    for (LayerBlendMode mode : kAllLayerBlendModes)
        EXPECT_EQ(fromString(toString(mode), static_cast<LayerBlendMode*>(nullptr)), mode);
    for (LayerScalingMode mode : kAllLayerScalingModes)
        EXPECT_EQ(fromString(toString(mode), static_cast<LayerScalingMode*>(nullptr)), mode);
    EXPECT_FALSE(fromString(u"Normal", static_cast<LayerBlendMode*>(nullptr)));
    EXPECT_FALSE(fromString(u"Fit", static_cast<LayerScalingMode*>(nullptr)));
}

// When `id` is absent, each decode creates a new non-null id, so decoding the same text twice
// gives different ids.
TEST(Layer, SourceAloneDecodesWithEveryDefault)
{
    auto layer = Layer::fromJson(parseObject(kSourceOnly));
    ASSERT_TRUE(layer) << layer.error().toStdString();
    EXPECT_FALSE(layer->id.isNull());
    EXPECT_NE(layer->id, Layer::fromJson(parseObject(kSourceOnly))->id);
    EXPECT_EQ(layer->source.name, QStringLiteral("a"));
    EXPECT_EQ(layer->x, 0.0);
    EXPECT_EQ(layer->y, 0.0);
    EXPECT_EQ(layer->width, 1.0);
    EXPECT_EQ(layer->height, 1.0);
    EXPECT_EQ(layer->opacity, 1.0);
    EXPECT_EQ(layer->blendMode, LayerBlendMode::normal);
    EXPECT_EQ(layer->scalingMode, LayerScalingMode::fit);
    EXPECT_EQ(layer->rotation, 0.0);
    EXPECT_EQ(layer->volume, 1.0);
    EXPECT_FALSE(layer->isAudioMuted);
    EXPECT_FALSE(layer->isLocked);
    EXPECT_EQ(layer->timelineIn, 0.0);
    EXPECT_EQ(layer->timelineOut, 0.0);
    EXPECT_FALSE(layer->isLooping);
    EXPECT_EQ(layer->zIndex, 0);
    EXPECT_TRUE(layer->title.isEmpty());
    EXPECT_TRUE(layer->subtitle.isEmpty());
    EXPECT_EQ(layer->color, CueColor::none);
    EXPECT_EQ(layer->fadeInDuration, 0.0);
    EXPECT_EQ(layer->fadeOutDuration, 0.0);
    EXPECT_TRUE(layer->keyframes.empty());
    EXPECT_EQ(layer->fx, LayerFX());
    EXPECT_FALSE(layer->warpMesh);
    EXPECT_EQ(layer->audioMatrix, AudioChannelMatrix());
}

TEST(Layer, DecodingFailures)
{
    struct Case {
        QJsonObject object;
        const char* error;
    };
    // Nested errors carry the full path: object keys are joined with dots and array items are
    // written with an index, as in `keyframes[0].id`. `zIndex` must be a whole number, so 1.5 is
    // rejected even though it is a valid JSON number.
    const Case cases[] = {
        {parseObject(R"({"x": 0.5})"), "source: required key is missing or null"},
        {parseObject(R"({"source": null})"), "source: required key is missing or null"},
        {sourceOnlyWith("blendMode", QStringLiteral("darken")), "blendMode: \"darken\" is not a valid LayerBlendMode"},
        {sourceOnlyWith("scalingMode", QStringLiteral("Fit")), "scalingMode: \"Fit\" is not a valid LayerScalingMode"},
        {sourceOnlyWith("x", QStringLiteral("0.5")), "x: expected number but found string"},
        {sourceOnlyWith("zIndex", 1.5), "zIndex: expected an integer but found 1.5"},
        {sourceOnlyWith("color", QStringLiteral("teal")), "color: \"teal\" is not a valid CueColor"},
        {sourceOnlyWith("keyframes", QJsonArray{QJsonObject()}), "keyframes[0].id: required key is missing or null"},
        {sourceOnlyWith("fx", parseObject(R"({"isChromaKeyEnabled":false})")),
         "fx.chromaKeyColor: required key is missing or null"},
        {sourceOnlyWith("warpMesh", QJsonObject()), "warpMesh.isEnabled: required key is missing or null"},
        {sourceOnlyWith("audioMatrix", QJsonArray()), "audioMatrix: expected object but found array"},
        {parseObject(R"({"source":{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"a"}})"),
         "source.url: required key is missing or null"},
    };
    for (const auto& c : cases) {
        auto layer = Layer::fromJson(c.object);
        ASSERT_FALSE(layer) << c.error;
        EXPECT_EQ(layer.error().toStdString(), c.error);
    }
}

// A null on any of these keys gives its default, and a null `id` still produces a new id.
TEST(Layer, NullKeysTakeTheirDefaults)
{
    QJsonObject object = parseObject(kSourceOnly);
    for (const char* key : {"id", "x", "width", "blendMode", "keyframes", "fx", "warpMesh", "audioMatrix", "title"})
        object.insert(QLatin1StringView(key), QJsonValue::Null);
    auto layer = Layer::fromJson(object);
    ASSERT_TRUE(layer) << layer.error().toStdString();
    EXPECT_FALSE(layer->id.isNull());
    EXPECT_EQ(layer->width, 1.0);
    EXPECT_EQ(layer->fx, LayerFX());
    EXPECT_EQ(layer->audioMatrix, AudioChannelMatrix());
}

// Encoding writes all 26 keys. `warpMesh` is left out when the layer has no mesh, which gives 25
// keys. The id is encoded, so the decoded plain layer compares equal, id included.
TEST(Layer, EncodesEveryKeyAndReadsBackEqual)
{
    const Layer layer = sampleLayer();
    auto encoded = layer.toJson();
    ASSERT_TRUE(encoded) << encoded.error().toStdString();
    EXPECT_EQ(encoded->toObject().size(), 26);
    EXPECT_EQ(encoded->toObject().value(QLatin1StringView("blendMode")).toString(), QStringLiteral("screen"));
    auto decoded = Layer::fromJson(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, layer);

    Layer plain = layerWithSource(MediaType::image);
    auto plainJson = plain.toJson();
    ASSERT_TRUE(plainJson);
    EXPECT_FALSE(plainJson->toObject().contains(QLatin1StringView("warpMesh")));
    EXPECT_EQ(plainJson->toObject().size(), 25);
    auto plainDecoded = Layer::fromJson(*plainJson);
    ASSERT_TRUE(plainDecoded);
    EXPECT_EQ(*plainDecoded, plain);
}

// The index in the error is the keyframe's position in the stored vector, not its place in time:
// entry 1 is the keyframe at time 0. Errors from the source are prefixed with `source.`.
TEST(Layer, EncodingNamesTheNonFiniteField)
{
    Layer layer = sampleLayer();
    layer.keyframes[1].value = std::numeric_limits<double>::infinity();
    EXPECT_EQ(layer.toJson().error(), QStringLiteral("keyframes[1].value: cannot encode a non-finite number"));
    layer = sampleLayer();
    layer.source.brightness = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(layer.toJson().error(), QStringLiteral("source.brightness: cannot encode a non-finite number"));
}

TEST(Layer, EveryFieldTakesPartInEquality)
{
    using Change = std::function<void(Layer&)>;
    // Each change sets one field of the sample layer back to a default or a new value, so every
    // field must take part in `operator==`.
    const std::pair<const char*, Change> changes[] = {
        {"id", [](Layer& l) { l.id = QUuid::createUuid(); }},
        {"source", [](Layer& l) { l.source.name = QStringLiteral("other"); }},
        {"x", [](Layer& l) { l.x = 0; }},
        {"y", [](Layer& l) { l.y = 0; }},
        {"width", [](Layer& l) { l.width = 1; }},
        {"height", [](Layer& l) { l.height = 1; }},
        {"opacity", [](Layer& l) { l.opacity = 1; }},
        {"blendMode", [](Layer& l) { l.blendMode = LayerBlendMode::add; }},
        {"scalingMode", [](Layer& l) { l.scalingMode = LayerScalingMode::fill; }},
        {"rotation", [](Layer& l) { l.rotation = 0; }},
        {"volume", [](Layer& l) { l.volume = 1; }},
        {"isAudioMuted", [](Layer& l) { l.isAudioMuted = false; }},
        {"isLocked", [](Layer& l) { l.isLocked = false; }},
        {"timelineIn", [](Layer& l) { l.timelineIn = 0; }},
        {"timelineOut", [](Layer& l) { l.timelineOut = 0; }},
        {"isLooping", [](Layer& l) { l.isLooping = false; }},
        {"zIndex", [](Layer& l) { l.zIndex = 0; }},
        {"title", [](Layer& l) { l.title.clear(); }},
        {"color", [](Layer& l) { l.color = CueColor::none; }},
        {"subtitle", [](Layer& l) { l.subtitle.clear(); }},
        {"fadeInDuration", [](Layer& l) { l.fadeInDuration = 0; }},
        {"fadeOutDuration", [](Layer& l) { l.fadeOutDuration = 0; }},
        {"keyframes", [](Layer& l) { l.keyframes[0].value = 91; }},
        {"fx", [](Layer& l) { l.fx.hue = 1; }},
        {"warpMesh", [](Layer& l) { l.warpMesh.reset(); }},
        {"audioMatrix", [](Layer& l) { l.audioMatrix.channelLabels.emplace(QStringLiteral("1"), QStringLiteral("L")); }},
    };
    const Layer base = sampleLayer();
    EXPECT_EQ(base, Layer(base));
    for (const auto& [field, change] : changes) {
        Layer changed = base;
        change(changed);
        EXPECT_NE(base, changed) << field;
    }
    // Doubles are compared directly, so a layer holding a NaN is not equal even to itself.
    Layer withNaN = base;
    withNaN.x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(withNaN, withNaN);
}

// With no keyframes, each property reads its static field: position from `x`/`y`, scale from
// `width`/`height`, then opacity, rotation and volume. This holds at any time, even outside the in
// and out points.
TEST(LayerAnimation, WithoutKeyframesTheStaticFieldHoldsAtAnyTime)
{
    Layer layer = layerWithSource(MediaType::video);
    layer.x = 0.3;
    layer.y = 0.4;
    layer.width = 0.6;
    layer.height = 0.7;
    layer.opacity = 0.8;
    layer.rotation = 15;
    layer.volume = 0.9;
    layer.timelineIn = 5;
    layer.timelineOut = 6;
    const std::pair<KeyframeProperty, double> fields[] = {
        {KeyframeProperty::positionX, 0.3}, {KeyframeProperty::positionY, 0.4}, {KeyframeProperty::scaleX, 0.6},
        {KeyframeProperty::scaleY, 0.7},    {KeyframeProperty::opacity, 0.8},   {KeyframeProperty::rotation, 15},
        {KeyframeProperty::volume, 0.9},
    };
    for (const auto& [property, value] : fields) {
        for (double t : {-10.0, 5.5, 100.0})
            EXPECT_EQ(layer.animatedValue(property, t), value) << toString(property).toStdString() << " at " << t;
    }
}

// One keyframe gives its value before, at and after its own time.
TEST(LayerAnimation, SingleKeyframeHoldsEverywhere)
{
    Layer layer = layerWithSource(MediaType::video);
    layer.keyframes = {keyAt(KeyframeProperty::opacity, 3, 0.25)};
    for (double t : {-1.0, 0.0, 3.0, 50.0})
        EXPECT_EQ(layer.animatedValue(KeyframeProperty::opacity, t), 0.25) << t;
}

TEST(LayerAnimation, SegmentEasingsAndLocalTime)
{
    struct Case {
        KeyframeEasing easing;
        double time;
        double expected;
    };
    // positionX 0 at 0 s and 1 at 2 s, in-point at 10 s.
    const Case cases[] = {
        {KeyframeEasing::linear, 11.0, 0.5},    {KeyframeEasing::linear, 9.0, 0.0},
        {KeyframeEasing::linear, 20.0, 1.0},    {KeyframeEasing::easeInOut, 10.5, 0.15625},
        {KeyframeEasing::easeIn, 10.5, 0.0625}, {KeyframeEasing::easeOut, 10.5, 0.4375},
        {KeyframeEasing::hold, 10.5, 0.0},      {KeyframeEasing::hold, 11.999, 0.0},
        {KeyframeEasing::hold, 12.0, 1.0},      {KeyframeEasing::bezier, 11.0, 0.5},
    };
    for (const auto& c : cases) {
        Layer layer = layerWithSource(MediaType::video);
        layer.timelineIn = 10;
        // Listed out of order on purpose; evaluation sorts by time.
        layer.keyframes = {keyAt(KeyframeProperty::positionX, 2, 1, KeyframeEasing::linear),
                           keyAt(KeyframeProperty::positionY, 1, 7), keyAt(KeyframeProperty::positionX, 0, 0, c.easing)};
        EXPECT_NEAR(layer.animatedValue(KeyframeProperty::positionX, c.time), c.expected, 1e-9)
            << toString(c.easing).toStdString() << " at " << c.time;
    }
}

// The earlier keyframe's easing shapes the segment. At 0.5 the ease-in segment gives 0.25, and the
// hold segment from 1 to 2 stays at 1.0. At exactly 2.0 the last key's value 0 applies.
TEST(LayerAnimation, SegmentTakesTheEasingOfItsFirstKeyframe)
{
    Layer layer = layerWithSource(MediaType::video);
    layer.keyframes = {keyAt(KeyframeProperty::volume, 0, 0, KeyframeEasing::easeIn),
                       keyAt(KeyframeProperty::volume, 1, 1, KeyframeEasing::hold),
                       keyAt(KeyframeProperty::volume, 2, 0, KeyframeEasing::linear)};
    EXPECT_DOUBLE_EQ(layer.animatedValue(KeyframeProperty::volume, 0.5), 0.25);
    EXPECT_DOUBLE_EQ(layer.animatedValue(KeyframeProperty::volume, 1.5), 1.0);
    EXPECT_DOUBLE_EQ(layer.animatedValue(KeyframeProperty::volume, 2.0), 0.0);
}

// The bezier segment uses the first key's `outTangent`. The result must match
// `Keyframe::bezierSegmentValue` at the same local time, because the in-point is 0. A linear
// segment would give 2.5 at 1 s.
TEST(LayerAnimation, BezierSegmentUsesTheTangents)
{
    Layer layer = layerWithSource(MediaType::video);
    Keyframe a = keyAt(KeyframeProperty::rotation, 0, 0, KeyframeEasing::bezier);
    a.outTangent = {0.5, 40};
    Keyframe b = keyAt(KeyframeProperty::rotation, 4, 10);
    layer.keyframes = {a, b};
    EXPECT_DOUBLE_EQ(layer.animatedValue(KeyframeProperty::rotation, 1.0), Keyframe::bezierSegmentValue(a, b, 1.0));
    EXPECT_GT(layer.animatedValue(KeyframeProperty::rotation, 1.0), 2.5);  // the raised handle lifts the curve
}

// Keys only 0.00005 s apart are treated as the same instant, and the later one's value 0.9 is
// returned instead of a blend.
TEST(LayerAnimation, CoincidentKeyframesGiveTheLaterValue)
{
    Layer layer = layerWithSource(MediaType::video);
    layer.keyframes = {keyAt(KeyframeProperty::opacity, 1.0, 0.2), keyAt(KeyframeProperty::opacity, 1.00005, 0.9),
                       keyAt(KeyframeProperty::opacity, 3.0, 0.0)};
    EXPECT_EQ(layer.animatedValue(KeyframeProperty::opacity, 1.00002), 0.9);
}

// A scale keyframe replaces the stored width. It does not multiply it, so the result is 0.5 rather
// than 0.4.
TEST(LayerAnimation, ScaleKeyframesHoldCanvasFractions)
{
    Layer layer = layerWithSource(MediaType::video);
    layer.width = 0.8;
    layer.keyframes = {keyAt(KeyframeProperty::scaleX, 0, 0.5)};
    EXPECT_EQ(layer.animatedValue(KeyframeProperty::scaleX, 3), 0.5);
}

// Keyframes with NaN times are not used, so with both of them NaN the static rotation of 33 comes
// back.
TEST(LayerAnimation, NaNTimesFallBackToTheStaticField)
{
    Layer layer = layerWithSource(MediaType::video);
    layer.rotation = 33;
    layer.keyframes = {keyAt(KeyframeProperty::rotation, 0, 1), keyAt(KeyframeProperty::rotation, 1, 2)};
    layer.keyframes[0].timeOffset = std::numeric_limits<double>::quiet_NaN();
    layer.keyframes[1].timeOffset = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(layer.animatedValue(KeyframeProperty::rotation, 0.5), 33.0);
    // A NaN query time counts as the in-point.
    Layer timed = layerWithSource(MediaType::video);
    timed.keyframes = {keyAt(KeyframeProperty::rotation, 0, 1), keyAt(KeyframeProperty::rotation, 1, 2)};
    EXPECT_EQ(timed.animatedValue(KeyframeProperty::rotation, std::numeric_limits<double>::quiet_NaN()), 1.0);
}

// `keyframesForProperty` keeps only the matching property and sorts by time without reordering
// ties: the two keys at time 1 keep their stored order, ahead of the key at 2.
TEST(LayerKeyframes, SelectionSortsStablyByTime)
{
    Layer layer = layerWithSource(MediaType::video);
    const Keyframe late = keyAt(KeyframeProperty::opacity, 2, 0);
    const Keyframe tieFirst = keyAt(KeyframeProperty::opacity, 1, 1);
    const Keyframe other = keyAt(KeyframeProperty::volume, 0, 0);
    const Keyframe tieSecond = keyAt(KeyframeProperty::opacity, 1, 2);
    layer.keyframes = {late, tieFirst, other, tieSecond};
    EXPECT_EQ(layer.keyframesForProperty(KeyframeProperty::opacity), (std::vector<Keyframe>{tieFirst, tieSecond, late}));
    EXPECT_TRUE(layer.hasKeyframes(KeyframeProperty::volume));
    EXPECT_FALSE(layer.hasKeyframes(KeyframeProperty::rotation));
    EXPECT_TRUE(layer.keyframesForProperty(KeyframeProperty::rotation).empty());
}

// `hasKeyframeNear` matches when the distance is within the tolerance, with the bound included:
// 1.25 and 0.75 match, while 1.3 and 0.7 do not. Times are layer-local, so `timelineIn` is not
// subtracted. A key on a different property at exactly 1.0 does not count.
TEST(LayerKeyframes, NearnessBoundIsInclusiveAndLayerLocal)
{
    const std::pair<double, bool> cases[] = {{1.25, true}, {1.3, false}, {0.75, true}, {0.7, false}};
    for (const auto& [time, near] : cases) {
        Layer layer = layerWithSource(MediaType::video);
        layer.timelineIn = 100;  // not subtracted
        layer.keyframes = {keyAt(KeyframeProperty::positionX, time, 0), keyAt(KeyframeProperty::positionY, 1.0, 0)};
        EXPECT_EQ(layer.hasKeyframeNear(KeyframeProperty::positionX, 1.0, 0.25), near) << time;
    }
}

TEST(LayerOpacity, FadeEnvelope)
{
    struct Case {
        double fadeOut;
        double time;
        double expected;
    };
    // opacity 1, in 0, out 10, fade-in 2.
    const Case cases[] = {
        {4, 1, 0.5}, {4, 5, 1.0}, {4, 8, 0.5}, {4, 10, 0.0}, {4, 11, 0.0}, {0, 11, 1.0}, {4, -1, 0.0}, {0, 0, 0.0},
    };
    for (const auto& c : cases) {
        Layer layer = layerWithSource(MediaType::video);
        layer.timelineOut = 10;
        layer.fadeInDuration = 2;
        layer.fadeOutDuration = c.fadeOut;
        EXPECT_DOUBLE_EQ(layer.effectiveOpacity(c.time), c.expected) << "fade-out " << c.fadeOut << " at " << c.time;
    }
}

// At 0.5 s the fade-in gives 0.25 and the fade-out gives (2 − 0.5)/2 = 0.75. The smaller value,
// 0.25, is then multiplied by the animated opacity, so a keyframed 0.5 gives 0.125.
TEST(LayerOpacity, OverlappingFadesTakeTheSmallerAndScaleTheAnimatedValue)
{
    Layer layer = layerWithSource(MediaType::video);
    layer.timelineOut = 2;
    layer.fadeInDuration = 2;
    layer.fadeOutDuration = 2;
    EXPECT_DOUBLE_EQ(layer.effectiveOpacity(0.5), 0.25);
    layer.keyframes = {keyAt(KeyframeProperty::opacity, 0, 0.5)};
    EXPECT_DOUBLE_EQ(layer.effectiveOpacity(0.5), 0.125);
    layer.fadeInDuration = 0;
    layer.fadeOutDuration = 0;
    layer.keyframes = {keyAt(KeyframeProperty::opacity, 0, 1.5)};
    // The result is not clamped: an animated opacity of 1.5 with no fades comes back as 1.5.
    EXPECT_DOUBLE_EQ(layer.effectiveOpacity(1), 1.5);  // not clamped
}

TEST(LayerSource, AudioAndPictureByKind)
{
    struct Case {
        MediaType type;
        bool audio;
        bool visual;
    };
    const Case cases[] = {
        {MediaType::video, true, true},          {MediaType::audio, true, false},
        {MediaType::image, false, true},         {MediaType::imageSequence, false, true},
        {MediaType::wait, false, false},         {MediaType::group, false, false},
        {MediaType::composition, true, true},    {MediaType::ndiInput, false, true},
        {MediaType::lowerThird, false, true},    {MediaType::captureDevice, false, true},
        {MediaType::syphonInput, false, true},   {MediaType::generator, false, true},
        {MediaType::trackRouter, false, true},
    };
    // The table must have one row for every media type, so adding a type without deciding its
    // audio and picture flags fails here.
    EXPECT_EQ(std::size(cases), kAllMediaTypes.size());
    for (const auto& c : cases) {
        const Layer layer = layerWithSource(c.type);
        EXPECT_EQ(layer.hasAudio(), c.audio) << toString(c.type).toStdString();
        EXPECT_EQ(layer.hasVisual(), c.visual) << toString(c.type).toStdString();
    }
}
