/*
 * Checks PlaylistItem, the cue model: constructor defaults, JSON decoding and encoding, equality,
 * hashing and relinking. Decoding tests start from kMinimal, which holds only the three required
 * keys. They add or replace one key through minimalWith, then compare either the decoded cue or
 * the exact error text. That text begins with the key path down through nested objects and array
 * indices. Encoding tests check which keys are written and that nothing non-finite is written, and
 * they decode the output to compare it with the source. fullCue, from the shared samples, supplies
 * a cue with every stored field set.
 */
#include "model/PlaylistItem.h"

#include "model/CompositionTimeline.h"
#include "CueSamples.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <unordered_set>

using namespace tv::model;
using tv::test::fullCue;
using tv::test::parseObject;

namespace {

// The url is percent-encoded, and it must decode to a local file path containing a space. The id
// is lowercase here, while encoding writes it in uppercase.
const char* const kMinimal =
    R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","url":"file:///media/a%20b.mov","name":"A B"})";

// insert replaces a key that is already present, so this helper can both add a key and override a
// required one.
QJsonObject minimalWith(const char* key, const QJsonValue& value)
{
    QJsonObject object = parseObject(kMinimal);
    object.insert(QLatin1StringView(key), value);
    return object;
}

}  // namespace

TEST(PlaylistItem, NewCueTakesTheDocumentedValues)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/media/show/opening.mov"));
    const PlaylistItem cue(url, QStringLiteral("Opening"), MediaType::video);
    EXPECT_FALSE(cue.id.isNull());
    // Each construction makes a new random id, so two cues built from the same url still differ.
    EXPECT_NE(cue.id, PlaylistItem(url, QString(), MediaType::video).id);
    EXPECT_EQ(cue.url, url);
    EXPECT_EQ(cue.name, QStringLiteral("Opening"));
    EXPECT_EQ(cue.cueID, QString());
    EXPECT_FALSE(cue.duration);
    EXPECT_FALSE(cue.thumbnail);
    EXPECT_EQ(cue.volume, 100.0);
    EXPECT_TRUE(cue.isGroupExpanded);
    EXPECT_EQ(cue.cueColor, CueColor::none);
    // -1 means the program mix rather than a real output.
    EXPECT_EQ(cue.targetOutputIndex, -1);
    EXPECT_EQ(cue.playbackSpeed, 1.0);
    EXPECT_EQ(cue.videoGravity, QStringLiteral("fit"));
    EXPECT_EQ(cue.contrast, 1.0);
    // There are eight graphic EQ gains, all at zero.
    EXPECT_EQ(cue.eqBands, std::vector<float>(8, 0.0F));
    EXPECT_EQ(cue.timecodeTrigger, QStringLiteral("00:00:00:00"));
    EXPECT_FALSE(cue.audioChannelMatrix);
    EXPECT_FALSE(cue.compositionTimeline);
    EXPECT_EQ(cue.routerFallbackPattern, GeneratorPatternType::colorBarsSMPTE);
    EXPECT_FALSE(cue.routerPlaceholderLabel);
}

TEST(PlaylistItem, NewCueWithoutNameTakesTheLastPathComponent)
{
    struct Case {
        QUrl url;
        const char* name;
    };
    // A trailing slash is ignored, so a folder url gives the folder's name, while the root url
    // gives a lone slash.
    const Case cases[] = {
        {QUrl::fromLocalFile(QStringLiteral("/media/show/Opening Titles.mov")), "Opening Titles.mov"},
        {QUrl(QStringLiteral("file:///media/folder/")), "folder"},
        {QUrl::fromLocalFile(QStringLiteral("/media/Studio Camera")), "Studio Camera"},
        {QUrl(QStringLiteral("file:///")), "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistItem(c.url, QString(), MediaType::image).name.toStdString(), c.name) << c.url.toString().toStdString();
}

TEST(PlaylistItem, MinimalObjectDecodesToNewCueValues)
{
    auto cue = PlaylistItem::fromJson(parseObject(kMinimal));
    ASSERT_TRUE(cue) << cue.error().toStdString();
    // Decoding the minimal object equals a newly constructed cue with the same url, name and id.
    // So every absent key takes the constructor default, and an absent mediaType reads as video.
    PlaylistItem expected(QUrl(QStringLiteral("file:///media/a%20b.mov")), QStringLiteral("A B"), MediaType::video);
    expected.id = QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_EQ(*cue, expected);
    EXPECT_EQ(cue->mediaType, MediaType::video);
    EXPECT_EQ(cue->url.toLocalFile(), QStringLiteral("/media/a b.mov"));
}

// An older document without the key must not bind its cues to output 0.
TEST(PlaylistItem, AbsentOrNullTargetOutputIndexReadsAsProgramMix)
{
    struct Case {
        QJsonValue value;
        qint64 expected;
    };
    // Absent and null both give -1. A stored -1, 0 or 3 is kept exactly as written.
    const Case cases[] = {
        {QJsonValue(QJsonValue::Undefined), -1},
        {QJsonValue(QJsonValue::Null), -1},
        {QJsonValue(0), 0},
        {QJsonValue(3), 3},
        {QJsonValue(-1), -1},
    };
    for (const auto& c : cases) {
        QJsonObject object = parseObject(kMinimal);
        if (!c.value.isUndefined())
            object.insert(QLatin1StringView("targetOutputIndex"), c.value);
        auto cue = PlaylistItem::fromJson(object);
        ASSERT_TRUE(cue) << cue.error().toStdString();
        EXPECT_EQ(cue->targetOutputIndex, c.expected);
    }
    // A fractional number fails instead of being truncated.
    EXPECT_EQ(PlaylistItem::fromJson(minimalWith("targetOutputIndex", 1.5)).error(),
              QStringLiteral("targetOutputIndex: expected an integer but found 1.5"));
}

TEST(PlaylistItem, IdUrlAndNameAreRequired)
{
    // Each required key fails with the same message whether it is removed or set to null.
    for (const char* key : {"id", "url", "name"}) {
        QJsonObject object = parseObject(kMinimal);
        object.remove(QLatin1StringView(key));
        auto missing = PlaylistItem::fromJson(object);
        ASSERT_FALSE(missing) << key;
        EXPECT_EQ(missing.error(), QString::fromLatin1(key) + QStringLiteral(": required key is missing or null"));
        object.insert(QLatin1StringView(key), QJsonValue::Null);
        EXPECT_EQ(PlaylistItem::fromJson(object).error(),
                  QString::fromLatin1(key) + QStringLiteral(": required key is missing or null"));
    }
    // A top-level value that is not an object fails with no key prefix in the message.
    EXPECT_EQ(PlaylistItem::fromJson(QJsonValue(QJsonArray())).error(), QStringLiteral("expected object but found array"));
}

TEST(PlaylistItem, WrongTypesAndUnknownNamesFailWithTheKeyPath)
{
    QJsonObject badBand;
    badBand.insert(QLatin1StringView("frequency"), 100);
    QJsonArray bands;
    bands.append(badBand);
    // The first layer is valid. The second has an fx object holding only a string hue, and the
    // expected error names the missing isChromaKeyEnabled rather than hue.
    QJsonObject badTimeline = parseObject(R"({"tracks":[{"layers":[{"source":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e",
        "url":"file:///a","name":"a"}}, {"source":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","url":"file:///a","name":"a"},
        "fx":{"hue":"warm"}}]}]})");
    struct Case {
        const char* key;
        QJsonValue value;
        const char* error;
    };
    // Array element errors put the index in brackets, and nested object errors join keys with a
    // dot. Strings that match no enum value fail with the enum's name in the message. The earlier
    // key ltcChaseEnabled is still type-checked when present.
    const Case cases[] = {
        {"volume", QJsonValue(QStringLiteral("loud")), "volume: expected number but found string"},
        {"isLooping", QJsonValue(1), "isLooping: expected Boolean but found number"},
        {"eqBands", QJsonArray{1, QStringLiteral("x")}, "eqBands[1]: expected number but found string"},
        {"audioEnvelopeLeft", QJsonObject(), "audioEnvelopeLeft: expected array but found object"},
        {"audioEnvelopeRight", QJsonArray{0, 0.5, QJsonValue::Null}, "audioEnvelopeRight[2]: expected number but found null"},
        {"audioEnvelopeRight", QJsonArray{true}, "audioEnvelopeRight[0]: expected number but found Boolean"},
        {"mediaType", QJsonValue(QStringLiteral("film")), "mediaType: \"film\" is not a valid MediaType"},
        {"cueColor", QJsonValue(QStringLiteral("Red")), "cueColor: \"Red\" is not a valid CueColor"},
        {"generatorType", QJsonValue(QStringLiteral("bars")), "generatorType: \"bars\" is not a valid GeneratorPatternType"},
        {"routerFallbackPattern", QJsonValue(QStringLiteral("none")),
         "routerFallbackPattern: \"none\" is not a valid GeneratorPatternType"},
        {"jumpTargetID", QJsonValue(QStringLiteral("nope")), "jumpTargetID: \"nope\" is not a valid UUID"},
        {"bookmarkData", QJsonValue(QStringLiteral("@@@")), "bookmarkData: data is not valid Base64"},
        {"parametricEQBands", bands, "parametricEQBands[0].gain: required key is missing or null"},
        {"audioChannelMatrix", QJsonObject{{QStringLiteral("inputCount"), 2}},
         "audioChannelMatrix.outputCount: required key is missing or null"},
        {"audioRoutingMatrix", QJsonArray{0, 1.5}, "audioRoutingMatrix[1]: expected an integer but found 1.5"},
        {"compositionTimeline", badTimeline,
         "compositionTimeline.tracks[0].layers[1].fx.isChromaKeyEnabled: required key is missing or null"},
        {"ltcChaseEnabled", QJsonValue(QStringLiteral("yes")), "ltcChaseEnabled: expected Boolean but found string"},
        {"timecodeTrigger", QJsonValue(5), "timecodeTrigger: expected string but found number"},
    };
    for (const auto& c : cases) {
        auto cue = PlaylistItem::fromJson(minimalWith(c.key, c.value));
        ASSERT_FALSE(cue) << c.key;
        EXPECT_EQ(cue.error().toStdString(), c.error);
    }
}

TEST(PlaylistItem, NestedLayerFailureNamesTheWholePath)
{
    // Track 0 is an empty object and decodes without error, so the failure is reported in track 1,
    // where the layer's x holds a string instead of a number.
    QJsonObject timeline = parseObject(R"({"tracks":[{},{"layers":[{"source":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e",
        "url":"file:///a","name":"a"},"x":"left"}]}]})");
    auto cue = PlaylistItem::fromJson(minimalWith("compositionTimeline", timeline));
    ASSERT_FALSE(cue);
    EXPECT_EQ(cue.error(), QStringLiteral("compositionTimeline.tracks[1].layers[0].x: expected number but found string"));
}

TEST(PlaylistItem, DelayIsClampedIntoZeroToFiveSeconds)
{
    // Decoding clamps delayDuration into 0...5: -3 becomes 0, 7.5 becomes 5, and 2.25 and the
    // bounds are kept.
    const std::pair<double, double> cases[] = {{-3.0, 0.0}, {0.0, 0.0}, {7.5, 5.0}, {2.25, 2.25}, {5.0, 5.0}};
    for (const auto& [stored, expected] : cases) {
        auto cue = PlaylistItem::fromJson(minimalWith("delayDuration", stored));
        ASSERT_TRUE(cue);
        EXPECT_EQ(cue->delayDuration, expected) << stored;
    }
    auto nullDelay = PlaylistItem::fromJson(minimalWith("delayDuration", QJsonValue::Null));
    ASSERT_TRUE(nullDelay);
    // A null delay reads as 0.
    EXPECT_EQ(nullDelay->delayDuration, 0.0);
}

TEST(PlaylistItem, ChaseReadsTheEarlierKeyWhenTheCurrentOneIsAbsent)
{
    struct Case {
        QJsonValue current;
        QJsonValue earlier;
        bool expected;
    };
    const QJsonValue absent(QJsonValue::Undefined);
    // timecodeChaseEnabled wins whenever it holds a Boolean. When it is absent or null, the
    // earlier ltcChaseEnabled key is used. With neither key present, or with only a null, the
    // value is false.
    const Case cases[] = {
        {absent, true, true},
        {false, true, false},
        {true, false, true},
        {QJsonValue::Null, true, true},
        {absent, absent, false},
        {absent, QJsonValue::Null, false},
    };
    for (const auto& c : cases) {
        QJsonObject object = parseObject(kMinimal);
        if (!c.current.isUndefined())
            object.insert(QLatin1StringView("timecodeChaseEnabled"), c.current);
        if (!c.earlier.isUndefined())
            object.insert(QLatin1StringView("ltcChaseEnabled"), c.earlier);
        auto cue = PlaylistItem::fromJson(object);
        ASSERT_TRUE(cue) << cue.error().toStdString();
        EXPECT_EQ(cue->timecodeChaseEnabled, c.expected);
        // Encoding writes only the current key, so the earlier key disappears the next time the
        // cue is written.
        const QJsonObject written = cue->toJson()->toObject();
        EXPECT_EQ(written.value(QLatin1StringView("timecodeChaseEnabled")).toBool(), c.expected);
        EXPECT_FALSE(written.contains(QLatin1StringView("ltcChaseEnabled")));
    }
}

TEST(PlaylistItem, EarlierRoutingListBecomesAMatrix)
{
    // The routing list [1, 0, -1] becomes a matrix with 2 inputs and 16 outputs. Its four gains
    // link the first two inputs and the first two outputs both ways, and no gain reaches output 3.
    auto cue = PlaylistItem::fromJson(minimalWith("audioRoutingMatrix", QJsonArray{1, 0, -1}));
    ASSERT_TRUE(cue) << cue.error().toStdString();
    ASSERT_TRUE(cue->audioChannelMatrix);
    const AudioChannelMatrix& matrix = *cue->audioChannelMatrix;
    EXPECT_EQ(matrix.inputCount, 2);
    EXPECT_EQ(matrix.outputCount, 16);
    const std::map<QString, double> expected = {
        {QStringLiteral("1->1"), 1.0}, {QStringLiteral("2->2"), 1.0},
        {QStringLiteral("2->1"), 1.0}, {QStringLiteral("1->2"), 1.0}};
    EXPECT_EQ(matrix.gains, expected);
    EXPECT_TRUE(matrix.channelLabels.empty());
    // The list itself is also kept as read and written back unchanged alongside the derived
    // matrix.
    EXPECT_EQ(cue->audioRoutingMatrix, (std::vector<qint64>{1, 0, -1}));
    EXPECT_EQ(cue->toJson()->toObject().value(QLatin1StringView("audioRoutingMatrix")).toArray(), (QJsonArray{1, 0, -1}));

    // An empty list still yields a present, default matrix and is written back as an empty array.
    // A null list, tested below, gives neither.
    auto empty = PlaylistItem::fromJson(minimalWith("audioRoutingMatrix", QJsonArray()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->audioChannelMatrix, AudioChannelMatrix());
    EXPECT_EQ(empty->audioRoutingMatrix, std::vector<qint64>());
    EXPECT_TRUE(empty->toJson()->toObject().value(QLatin1StringView("audioRoutingMatrix")).isArray());
}

TEST(PlaylistItem, StoredMatrixWinsOverTheEarlierRoutingList)
{
    // A stored audioChannelMatrix is used as given, and the routing list is kept without being
    // converted.
    AudioChannelMatrix stored(4, 8, AudioMatrixPreset::stereo);
    stored.setGain(3, 5, 0.25);
    QJsonObject object = minimalWith("audioRoutingMatrix", QJsonArray{3, 3});
    object.insert(QLatin1StringView("audioChannelMatrix"), *stored.toJson());
    auto cue = PlaylistItem::fromJson(object);
    ASSERT_TRUE(cue) << cue.error().toStdString();
    EXPECT_EQ(cue->audioChannelMatrix, stored);
    EXPECT_EQ(cue->audioRoutingMatrix, (std::vector<qint64>{3, 3}));
}

TEST(PlaylistItem, RoutingToTheLargestInputDoesNotOverflow)
{
    auto cue = PlaylistItem::fromJson(
        minimalWith("audioRoutingMatrix", QJsonArray{QJsonValue(std::numeric_limits<qint64>::max())}));
    ASSERT_TRUE(cue) << cue.error().toStdString();
    // The input label is one past the stored value, worked out without qint64 overflow:
    // 9223372036854775807 gives 9223372036854775808, routed to output 1.
    EXPECT_EQ(cue->audioChannelMatrix->gains.count(QStringLiteral("9223372036854775808->1")), 1U);
}

TEST(PlaylistItem, NoRoutingMeansNoMatrix)
{
    auto cue = PlaylistItem::fromJson(minimalWith("audioRoutingMatrix", QJsonValue::Null));
    ASSERT_TRUE(cue);
    EXPECT_FALSE(cue->audioChannelMatrix);
    EXPECT_FALSE(cue->audioRoutingMatrix);
}

TEST(PlaylistItem, RouterFallbackPatternIsNeverReadAsAbsent)
{
    // Absent and null both read as the SMPTE colour bars pattern, the same default a new cue
    // holds.
    for (const QJsonValue& stored : {QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Undefined)}) {
        QJsonObject object = parseObject(kMinimal);
        if (!stored.isUndefined())
            object.insert(QLatin1StringView("routerFallbackPattern"), stored);
        auto cue = PlaylistItem::fromJson(object);
        ASSERT_TRUE(cue);
        EXPECT_EQ(cue->routerFallbackPattern, GeneratorPatternType::colorBarsSMPTE);
    }
    PlaylistItem cue(QUrl(QStringLiteral("file:///a")), QStringLiteral("a"), MediaType::trackRouter);
    cue.routerFallbackPattern.reset();
    auto encoded = cue.toJson();
    ASSERT_TRUE(encoded);
    // A cue whose pattern has been reset writes no key. It therefore reads back with the default
    // pattern and no longer equals itself.
    EXPECT_FALSE(encoded->toObject().contains(QLatin1StringView("routerFallbackPattern")));
    auto decoded = PlaylistItem::fromJson(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->routerFallbackPattern, GeneratorPatternType::colorBarsSMPTE);
    EXPECT_NE(*decoded, cue);
}

TEST(PlaylistItem, ResolvedBandsFollowTheEqualiserMode)
{
    PlaylistItem cue(QUrl(QStringLiteral("file:///a")), QStringLiteral("a"), MediaType::audio);
    cue.eqBands = {1.0F, 2.0F, 3.0F, 4.0F, 5.0F};
    // These are the fixed centre frequencies of the eight graphic bands.
    const float frequencies[] = {64, 125, 250, 500, 1000, 2000, 4000, 8000};
    // Graphic mode yields eight enabled bands at these frequencies with a q of 1. Gains come from
    // eqBands, with 0 for missing entries, so five stored gains fill bands 0 to 4.
    const auto expectGraphic = [&](const std::vector<ParametricEQBand>& bands) {
        ASSERT_EQ(bands.size(), 8U);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(bands[i], ParametricEQBand(frequencies[i], i < 5 ? float(i + 1) : 0.0F, 1.0F, true)) << i;
    };
    expectGraphic(cue.resolvedParametricEQBands());

    cue.isParametricEQEnabled = true;
    // With parametric mode on but no parametric list, the graphic bands are still used.
    expectGraphic(cue.resolvedParametricEQBands());

    cue.parametricEQBands = std::vector<ParametricEQBand>{{300.0F, -4.0F, 2.0F, false}};
    // Only when the mode is on and a list is present are the stored parametric bands returned
    // unchanged.
    EXPECT_EQ(cue.resolvedParametricEQBands(), *cue.parametricEQBands);

    cue.isParametricEQEnabled = false;
    expectGraphic(cue.resolvedParametricEQBands());

    cue.eqBands = std::vector<float>(12, 2.0F);
    // Graphic gains beyond the eighth are dropped.
    EXPECT_EQ(cue.resolvedParametricEQBands().size(), 8U);
}

TEST(PlaylistItem, NewCueEncodesOnlyPresentKeysAndReadsBackEqual)
{
    const PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/media/a b.mov")), QString(), MediaType::video);
    auto encoded = cue.toJson();
    ASSERT_TRUE(encoded);
    const QJsonObject object = encoded->toObject();
    // 35 keys always written, plus the router fallback pattern that a new cue holds.
    EXPECT_EQ(object.size(), 36);
    // No key is written as null; absent optionals are left out entirely.
    for (auto it = object.begin(); it != object.end(); ++it)
        EXPECT_FALSE(it.value().isNull()) << it.key().toStdString();
    for (const char* key : {"duration", "outPoint", "jumpTargetID", "parametricEQBands", "audioDeviceUID", "bookmarkData",
                            "audioRoutingMatrix", "audioChannelMatrix", "compositionTimeline", "liveSourceName",
                            "imageSequenceDescriptor", "captureDeviceID", "syphonServerName", "generatorType",
                            "generatorColorHex", "routerTrackID", "routerPlaceholderLabel", "ltcChaseEnabled", "thumbnail"})
        EXPECT_FALSE(object.contains(QLatin1StringView(key))) << key;
    EXPECT_EQ(object.value(QLatin1StringView("url")).toString(), QStringLiteral("file:///media/a%20b.mov"));
    // The id is written in uppercase without braces.
    EXPECT_EQ(object.value(QLatin1StringView("id")).toString(), cue.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(object.value(QLatin1StringView("targetOutputIndex")).toInteger(), -1);
    auto decoded = PlaylistItem::fromJson(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, cue);
}

TEST(PlaylistItem, FullCueWritesFiftyThreeKeysAndReadsBackEqual)
{
    const PlaylistItem cue = fullCue();
    auto encoded = cue.toJson();
    ASSERT_TRUE(encoded) << encoded.error().toStdString();
    const QJsonObject object = encoded->toObject();
    EXPECT_EQ(object.size(), 53);
    // The raw bookmark bytes are written as Base64 text. The explicit length of 10 keeps every
    // byte of the literal.
    EXPECT_EQ(object.value(QLatin1StringView("bookmarkData")).toString(), QString::fromLatin1(QByteArray("\x01\x02bookmark", 10).toBase64()));
    auto decoded = PlaylistItem::fromJson(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, cue);
    // Through text too, as documents are stored.
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    auto reread = PlaylistItem::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(reread) << reread.error().toStdString();
    EXPECT_EQ(*reread, cue);
}

TEST(PlaylistItem, LevelListsReadIntegersAndFractions)
{
    // Integers and fractions both decode into float lists, and an empty array gives an empty list.
    auto cue = PlaylistItem::fromJson(QJsonDocument::fromJson(
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","url":"file:///a","name":"a","audioEnvelopeLeft":[0,1,0.5,-2],
            "audioEnvelopeRight":[],"eqBands":[3,-1.5]})").object());
    ASSERT_TRUE(cue) << cue.error().toStdString();
    EXPECT_EQ(cue->audioEnvelopeLeft, (std::vector<float>{0.0F, 1.0F, 0.5F, -2.0F}));
    EXPECT_TRUE(cue->audioEnvelopeRight.empty());
    EXPECT_EQ(cue->eqBands, (std::vector<float>{3.0F, -1.5F}));
}

TEST(PlaylistItem, UnknownKeysAreIgnored)
{
    // The unknown key's nested content is not examined.
    auto cue = PlaylistItem::fromJson(minimalWith("futureFeature", QJsonObject{{QStringLiteral("x"), 1}}));
    ASSERT_TRUE(cue);
}

TEST(PlaylistItem, EncodingRefusesNonFiniteNumbers)
{
    PlaylistItem cue = fullCue();
    // The whole encode fails with the path of the non-finite number, whether it is a plain field,
    // an element of a list, or a value inside the composition timeline.
    cue.volume = std::numeric_limits<double>::infinity();
    EXPECT_EQ(cue.toJson().error(), QStringLiteral("volume: cannot encode a non-finite number"));

    cue = fullCue();
    cue.audioEnvelopeRight[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(cue.toJson().error(), QStringLiteral("audioEnvelopeRight[1]: cannot encode a non-finite number"));

    cue = fullCue();
    CompositionTimeline timeline = *cue.compositionTimeline;
    timeline.markers[0].time = std::numeric_limits<double>::quiet_NaN();
    // The timeline is held as a shared const value, so the test copies it, edits the copy and
    // replaces the pointer.
    cue.compositionTimeline = std::make_shared<const CompositionTimeline>(timeline);
    EXPECT_EQ(cue.toJson().error(), QStringLiteral("compositionTimeline.markers[0].time: cannot encode a non-finite number"));
}

TEST(PlaylistItem, EqualityLooksAtThumbnailsOnlyForPresence)
{
    PlaylistItem a = fullCue();
    PlaylistItem b = a;
    a.thumbnail = std::make_shared<const QImage>(4, 4, QImage::Format_RGB32);
    b.thumbnail = std::make_shared<const QImage>(8, 2, QImage::Format_ARGB32);
    // Thumbnails of different sizes and formats still compare equal, because only presence
    // matters. Removing one breaks equality in both directions.
    EXPECT_EQ(a, b);
    b.thumbnail.reset();
    EXPECT_NE(a, b);
    EXPECT_NE(b, a);
}

TEST(PlaylistItem, CompositionsCompareByValue)
{
    PlaylistItem a = fullCue();
    PlaylistItem b = a;
    // A separate copy with equal content compares equal, so timelines are compared by the value
    // they point to, not by address.
    b.compositionTimeline = std::make_shared<const CompositionTimeline>(*a.compositionTimeline);
    EXPECT_EQ(a, b);
    CompositionTimeline renamed = *a.compositionTimeline;
    renamed.name = QStringLiteral("Other");
    b.compositionTimeline = std::make_shared<const CompositionTimeline>(renamed);
    EXPECT_NE(a, b);
    b.compositionTimeline.reset();
    // A present timeline never equals an absent one.
    EXPECT_NE(a, b);
}

TEST(PlaylistItem, EveryStoredFieldTakesPartInEquality)
{
    using Change = std::function<void(PlaylistItem&)>;
    // Each change alters one field of the full cue. The count check below keeps this list in step
    // with the stored fields.
    const std::pair<const char*, Change> changes[] = {
        {"id", [](PlaylistItem& c) { c.id = QUuid::createUuid(); }},
        {"url", [](PlaylistItem& c) { c.url = QUrl(QStringLiteral("file:///other")); }},
        {"name", [](PlaylistItem& c) { c.name += u'x'; }},
        {"cueID", [](PlaylistItem& c) { c.cueID += u'1'; }},
        {"duration", [](PlaylistItem& c) { c.duration.reset(); }},
        {"isLooping", [](PlaylistItem& c) { c.isLooping = !c.isLooping; }},
        {"volume", [](PlaylistItem& c) { c.volume += 1; }},
        {"isMuted", [](PlaylistItem& c) { c.isMuted = !c.isMuted; }},
        {"comment", [](PlaylistItem& c) { c.comment.clear(); }},
        {"mediaType", [](PlaylistItem& c) { c.mediaType = MediaType::wait; }},
        {"isGroupExpanded", [](PlaylistItem& c) { c.isGroupExpanded = !c.isGroupExpanded; }},
        {"cueColor", [](PlaylistItem& c) { c.cueColor = CueColor::none; }},
        {"targetOutputIndex", [](PlaylistItem& c) { c.targetOutputIndex = 0; }},
        {"playbackSpeed", [](PlaylistItem& c) { c.playbackSpeed = 2; }},
        {"inPoint", [](PlaylistItem& c) { c.inPoint = 0; }},
        {"outPoint", [](PlaylistItem& c) { c.outPoint = 31; }},
        {"fadeInDuration", [](PlaylistItem& c) { c.fadeInDuration = 0; }},
        {"fadeOutDuration", [](PlaylistItem& c) { c.fadeOutDuration = 0; }},
        {"videoGravity", [](PlaylistItem& c) { c.videoGravity = QStringLiteral("fill"); }},
        {"customScaleX", [](PlaylistItem& c) { c.customScaleX = 1; }},
        {"customScaleY", [](PlaylistItem& c) { c.customScaleY = 1; }},
        {"brightness", [](PlaylistItem& c) { c.brightness = 0; }},
        {"contrast", [](PlaylistItem& c) { c.contrast = 1; }},
        {"saturation", [](PlaylistItem& c) { c.saturation = 1; }},
        {"isLinked", [](PlaylistItem& c) { c.isLinked = false; }},
        {"isLinkedUp", [](PlaylistItem& c) { c.isLinkedUp = false; }},
        {"isLinkedToFirst", [](PlaylistItem& c) { c.isLinkedToFirst = false; }},
        {"delayDuration", [](PlaylistItem& c) { c.delayDuration = 0; }},
        {"jumpTargetID", [](PlaylistItem& c) { c.jumpTargetID.reset(); }},
        {"pauseAtBeginning", [](PlaylistItem& c) { c.pauseAtBeginning = false; }},
        {"holdLastFrame", [](PlaylistItem& c) { c.holdLastFrame = false; }},
        {"audioEnvelopeLeft", [](PlaylistItem& c) { c.audioEnvelopeLeft.pop_back(); }},
        {"audioEnvelopeRight", [](PlaylistItem& c) { c.audioEnvelopeRight[0] = 0.9F; }},
        {"eqBands", [](PlaylistItem& c) { c.eqBands[7] = 0; }},
        {"isParametricEQEnabled", [](PlaylistItem& c) { c.isParametricEQEnabled = false; }},
        {"parametricEQBands", [](PlaylistItem& c) { (*c.parametricEQBands)[1].isEnabled = true; }},
        {"audioDeviceUID", [](PlaylistItem& c) { c.audioDeviceUID.reset(); }},
        {"audioRoutingMatrix", [](PlaylistItem& c) { c.audioRoutingMatrix->push_back(-1); }},
        {"audioChannelMatrix", [](PlaylistItem& c) { c.audioChannelMatrix->outputCount = 8; }},
        {"timecodeTriggerEnabled", [](PlaylistItem& c) { c.timecodeTriggerEnabled = false; }},
        {"timecodeTrigger", [](PlaylistItem& c) { c.timecodeTrigger = QStringLiteral("00:00:00:01"); }},
        {"timecodeChaseEnabled", [](PlaylistItem& c) { c.timecodeChaseEnabled = false; }},
        {"bookmarkData", [](PlaylistItem& c) { c.bookmarkData->append('x'); }},
        {"compositionTimeline", [](PlaylistItem& c) { c.compositionTimeline.reset(); }},
        {"liveSourceName", [](PlaylistItem& c) { c.liveSourceName.reset(); }},
        {"imageSequenceDescriptor", [](PlaylistItem& c) { c.imageSequenceDescriptor->frameRate = 30; }},
        {"captureDeviceID", [](PlaylistItem& c) { c.captureDeviceID = QStringLiteral("/dev/video1"); }},
        {"syphonServerName", [](PlaylistItem& c) { c.syphonServerName.reset(); }},
        {"generatorType", [](PlaylistItem& c) { c.generatorType = GeneratorPatternType::solidBlack; }},
        {"generatorColorHex", [](PlaylistItem& c) { c.generatorColorHex.reset(); }},
        {"routerTrackID", [](PlaylistItem& c) { c.routerTrackID = QUuid::createUuid(); }},
        {"routerFallbackPattern", [](PlaylistItem& c) { c.routerFallbackPattern.reset(); }},
        {"routerPlaceholderLabel", [](PlaylistItem& c) { c.routerPlaceholderLabel = QString(); }},
        {"thumbnail", [](PlaylistItem& c) { c.thumbnail = std::make_shared<const QImage>(); }},
    };
    const PlaylistItem base = fullCue();
    EXPECT_EQ(std::size(changes), 54U);  // 53 stored fields and the thumbnail
    for (const auto& [field, change] : changes) {
        PlaylistItem changed = base;
        change(changed);
        EXPECT_NE(base, changed) << field;
    }
}

TEST(PlaylistItem, HashingUsesTheIdAlone)
{
    const PlaylistItem a = fullCue();
    PlaylistItem b = a;
    b.name = QStringLiteral("Edited");
    b.volume = 3;
    // Name and volume differ, yet the hashes match, because only the id is hashed. qHash with a
    // seed equals qHash of the id with the same seed.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
    EXPECT_EQ(std::hash<PlaylistItem>()(a), std::hash<PlaylistItem>()(b));
    EXPECT_EQ(qHash(a, 7), qHash(a.id, 7));

    // a and b hash alike but compare unequal, so both stay in the set, while two equal copies
    // collapse to one.
    std::unordered_set<PlaylistItem> versions{a, b};
    EXPECT_EQ(versions.size(), 2U);
    QSet<PlaylistItem> same{a, a};
    EXPECT_EQ(same.size(), 1);
}

TEST(PlaylistItem, RelinkingKeepsEverythingButUrlAndThumbnail)
{
    PlaylistItem cue = fullCue();
    cue.thumbnail = std::make_shared<const QImage>(2, 2, QImage::Format_RGB32);
    const QUrl moved = QUrl::fromLocalFile(QStringLiteral("/new/place/clip one.mov"));
    // relinked returns a copy with the new url and no thumbnail. Every other field, id and
    // bookmarkData included, is carried over.
    const PlaylistItem relinked = cue.relinked(moved);
    EXPECT_EQ(relinked.url, moved);
    EXPECT_FALSE(relinked.thumbnail);
    EXPECT_EQ(relinked.id, cue.id);
    EXPECT_EQ(relinked.bookmarkData, cue.bookmarkData);
    PlaylistItem expected = cue;
    expected.url = moved;
    expected.thumbnail.reset();
    EXPECT_EQ(relinked, expected);
    EXPECT_TRUE(cue.thumbnail);  // the original keeps its own
}

TEST(PlaylistItem, DeeplyNestedCompositionsDecode)
{
    // Each level: cue -> timeline -> track -> layer -> source cue.
    constexpr int kLevels = 150;
    // Each pass wraps the previous cue as the source of a single layer in a new cue's timeline.
    // After 150 passes, the outermost cue is 150 compositions deep.
    QJsonObject cue = parseObject(kMinimal);
    for (int level = 0; level < kLevels; ++level) {
        QJsonObject layer;
        layer.insert(QLatin1StringView("source"), cue);
        QJsonObject track;
        track.insert(QLatin1StringView("layers"), QJsonArray{layer});
        QJsonObject timeline;
        timeline.insert(QLatin1StringView("tracks"), QJsonArray{track});
        cue = parseObject(kMinimal);
        cue.insert(QLatin1StringView("compositionTimeline"), timeline);
    }
    auto decoded = PlaylistItem::fromJson(cue);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    int depth = 0;
    const PlaylistItem* current = &*decoded;
    // Follows the first layer's source down until a cue has no timeline, counting one level per
    // step.
    while (current->compositionTimeline) {
        current = &current->compositionTimeline->tracks.at(0).layers.at(0).source;
        ++depth;
    }
    EXPECT_EQ(depth, kLevels);
    auto encoded = decoded->toJson();
    ASSERT_TRUE(encoded);
    // Encoding the deep cue and decoding it again gives an equal value.
    EXPECT_EQ(*PlaylistItem::fromJson(*encoded), *decoded);
}
