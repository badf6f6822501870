/*
 * Checks how CanvasDisplayConfig, OutputRoutingConfig and OutputPreset convert to and from JSON.
 * Most tests parse a small JSON text, change one key, and decode it with fromJson. They then
 * compare either the decoded value or the exact error string, which begins with the dotted key
 * path of the failing value. Round-trip tests encode with toJson, decode the result again and
 * expect an equal value. The preset tests also cover readStoredList, which recovers what it can
 * from stored bytes and falls back to defaultPresets when nothing usable remains.
 */
#include "model/CanvasDisplayConfig.h"
#include "model/JsonCoding.h"
#include "model/OutputPreset.h"
#include "model/OutputRoutingConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>

using namespace tv::model;

namespace {

// Text that does not hold a JSON object gives a null document, whose object() is empty; every
// caller here passes well-formed object text.
QJsonObject parseOutputRouting(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Holds only the six keys that a display needs to decode. Every test that alters a display parses
// this text again, so no case sees another case's edits. The id is lowercase here, while encoding
// writes it in uppercase.
const char* const kMinimalDisplay = R"({"id":"6b29fc40-ca47-1067-b31d-00dd010662da","name":"Output 1",
    "hardwareModel":"","resolution":"1920 x 1080","colorSpace":"Display P3","roleLabel":"OUT 1"})";

// Gives every optional field a value, so the round-trip test sees each key written and read back.
// boundPhysicalDisplayID takes the largest 32-bit unsigned value, which is the top of the range
// the decoder accepts.
CanvasDisplayConfig fullDisplay()
{
    CanvasDisplayConfig d;
    d.id = QUuid::fromString(QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA"));
    d.name = QStringLiteral("Left wall");
    d.hardwareModel = QStringLiteral("LG UltraFine");
    d.resolution = QStringLiteral("3840 x 2160");
    d.colorSpace = QStringLiteral("Display P3 (10-bit)");
    d.roleLabel = QStringLiteral("OUT 2");
    d.customWidth = 3840;
    d.customHeight = 2160;
    d.boundPhysicalDisplayID = 4294967295u;
    d.isVirtualDisplay = false;
    d.orientationDegrees = 90;
    d.sliceOriginX = 0.5;
    d.sliceOriginY = 0;
    d.sliceWidth = 0.5;
    d.sliceHeight = 1;
    d.blendOverlapLeft = 120;
    d.blendOverlapRight = 0;
    d.blendOverlapTop = 0;
    d.blendOverlapBottom = 0;
    d.screenFitMode = QStringLiteral("custom");
    d.screenFitCustomScaleX = 0.75;
    d.screenFitCustomScaleY = 1.25;
    d.isForceOverrideEnabled = true;
    d.forcedResolution = QStringLiteral("1920 x 1080");
    d.forcedFrameRate = 59.94;
    d.forcedColorSpace = QStringLiteral("sRGB Standard (Rec. 709)");
    d.forcedFormatPreset = QStringLiteral("1080p 59.94Hz SDI");
    d.keystoneTLX = 0.01;
    d.keystoneTLY = 0.02;
    d.keystoneTRX = 0.98;
    d.keystoneTRY = 0.03;
    d.keystoneBLX = 0.04;
    d.keystoneBLY = 0.97;
    d.keystoneBRX = 0.96;
    d.keystoneBRY = 0.95;
    d.warpMesh = ProjectionWarpMesh(true, 4, 4);
    d.signalType = QStringLiteral("key");
    return d;
}

}  // namespace

TEST(CanvasDisplayConfig, SixRequiredKeysDecodeAndEncodeBackAlone)
{
    auto display = CanvasDisplayConfig::fromJson(parseOutputRouting(kMinimalDisplay));
    ASSERT_TRUE(display) << display.error().toStdString();
    EXPECT_EQ(display->name, QStringLiteral("Output 1"));
    // Optional fields whose keys are absent stay empty optionals; they do not take a default
    // value.
    EXPECT_FALSE(display->customWidth);
    EXPECT_FALSE(display->warpMesh);
    EXPECT_FALSE(display->signalType);
    auto encoded = display->toJson();
    ASSERT_TRUE(encoded);
    QJsonObject expected = parseOutputRouting(kMinimalDisplay);
    // Encoding writes the UUID in uppercase without braces, so the expected object differs from
    // the input only in the letter case of the id. No absent optional key is written, not even as
    // null.
    expected.insert(QLatin1StringView("id"), QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA"));
    EXPECT_EQ(encoded->toObject(), expected);
}

TEST(CanvasDisplayConfig, EveryFieldRoundTrips)
{
    const CanvasDisplayConfig display = fullDisplay();
    auto encoded = display.toJson();
    ASSERT_TRUE(encoded) << encoded.error().toStdString();
    // With every field set, the encoded object holds 37 keys.
    EXPECT_EQ(encoded->toObject().size(), 37);
    // toInteger gives back 4294967295 only if the stored number is integral and fits in qint64, so
    // this shows the value was not wrapped to a signed 32-bit integer.
    EXPECT_EQ(encoded->toObject().value(QLatin1StringView("boundPhysicalDisplayID")).toInteger(), 4294967295LL);
    auto decoded = CanvasDisplayConfig::fromJson(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, display);
}

TEST(CanvasDisplayConfig, DecodingFailuresNameTheKey)
{
    // Each case replaces or removes one key of the minimal display and gives the exact error
    // expected.
    struct Case {
        const char* key;
        QJsonValue value;  // Undefined removes the key
        const char* error;
    };
    // A nested failure joins keys with a dot, as in warpMesh.columns. A range failure quotes the
    // rejected integer: -1 and 4294967296 fall just below and just above 0...4294967295. A string
    // that looks like a Boolean or a number is still rejected for its JSON type.
    const Case cases[] = {
        {"roleLabel", QJsonValue(QJsonValue::Undefined), "roleLabel: required key is missing or null"},
        {"name", QJsonValue(QJsonValue::Null), "name: required key is missing or null"},
        {"id", QStringLiteral("output-1"), "id: \"output-1\" is not a valid UUID"},
        {"boundPhysicalDisplayID", -1, "boundPhysicalDisplayID: integer -1 is outside 0...4294967295"},
        {"boundPhysicalDisplayID", 4294967296.0, "boundPhysicalDisplayID: integer 4294967296 is outside 0...4294967295"},
        {"isVirtualDisplay", QStringLiteral("false"), "isVirtualDisplay: expected Boolean but found string"},
        {"warpMesh", QJsonObject{{QStringLiteral("isEnabled"), true}}, "warpMesh.columns: required key is missing or null"},
        {"sliceWidth", QStringLiteral("0.5"), "sliceWidth: expected number but found string"},
    };
    for (const auto& c : cases) {
        QJsonObject object = parseOutputRouting(kMinimalDisplay);
        if (c.value.isUndefined())
            object.remove(QLatin1StringView(c.key));
        else
            object.insert(QLatin1StringView(c.key), c.value);
        auto r = CanvasDisplayConfig::fromJson(object);
        // The expected text is streamed so that a failing case can be identified in the output.
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error));
    }
    // A bad display fails the list, with its position in the path.
    auto list = json::decode<std::vector<CanvasDisplayConfig>>(
        QJsonArray{parseOutputRouting(kMinimalDisplay), QJsonObject{{QStringLiteral("name"), 1}}});
    ASSERT_FALSE(list);
    // Element 1 has a name of the wrong type, but the error names its missing id. So decoding
    // stops at the first failure, and id is checked before name. The array index appears in
    // brackets ahead of the key.
    EXPECT_EQ(list.error(), QStringLiteral("[1].id: required key is missing or null"));
}

TEST(CanvasDisplayConfig, NullOptionalsReadAsAbsentAndUnknownKeysAreIgnored)
{
    QJsonObject object = parseOutputRouting(kMinimalDisplay);
    object.insert(QLatin1StringView("warpMesh"), QJsonValue::Null);
    object.insert(QLatin1StringView("customWidth"), QJsonValue::Null);
    object.insert(QLatin1StringView("somethingNew"), QJsonObject{});
    auto display = CanvasDisplayConfig::fromJson(object);
    ASSERT_TRUE(display) << display.error().toStdString();
    // Null optionals and an unknown key give the same value as the untouched minimal object.
    EXPECT_EQ(*display, *CanvasDisplayConfig::fromJson(parseOutputRouting(kMinimalDisplay)));
}

TEST(CanvasDisplayConfig, AbsentDiffersFromFalse)
{
    const CanvasDisplayConfig absent = *CanvasDisplayConfig::fromJson(parseOutputRouting(kMinimalDisplay));
    CanvasDisplayConfig virtualOff = absent;
    // Assigning false makes the optional present, so equality tells an absent value apart from an
    // explicit false.
    virtualOff.isVirtualDisplay = false;
    EXPECT_NE(absent, virtualOff);
}

TEST(CanvasDisplayConfig, SignalTypeReading)
{
    CanvasDisplayConfig display = *CanvasDisplayConfig::fromJson(parseOutputRouting(kMinimalDisplay));
    struct Case {
        std::optional<QString> text;
        OutputSignalType expected;
    };
    // The stored text is matched case-sensitively. "key" and "fill" select their signal types,
    // while "KEY" and an absent value both give color.
    const Case cases[] = {
        {QStringLiteral("key"), OutputSignalType::keyOnly},
        {QStringLiteral("KEY"), OutputSignalType::color},
        {QStringLiteral("fill"), OutputSignalType::fillOnly},
        {std::nullopt, OutputSignalType::color},
    };
    for (const auto& c : cases) {
        // The same display is reused, and each case overwrites signalType before reading it.
        display.signalType = c.text;
        EXPECT_EQ(display.effectiveSignalType(), c.expected) << c.text.value_or(QStringLiteral("(absent)")).toStdString();
    }
}

TEST(CanvasDisplayConfig, KeystoneCornersDefaultToTheUnitSquare)
{
    using Corner = CanvasDisplayConfig::KeystoneCorner;
    CanvasDisplayConfig display = *CanvasDisplayConfig::fromJson(parseOutputRouting(kMinimalDisplay));
    // Absent keystone coordinates read as the corners of the unit square.
    EXPECT_EQ(display.keystoneCorner(Corner::topLeft), QPointF(0, 0));
    EXPECT_EQ(display.keystoneCorner(Corner::topRight), QPointF(1, 0));
    EXPECT_EQ(display.keystoneCorner(Corner::bottomLeft), QPointF(0, 1));
    EXPECT_EQ(display.keystoneCorner(Corner::bottomRight), QPointF(1, 1));
    display.keystoneBRY = 0.9;
    display.keystoneTRX = 0.8;
    // Each corner pairs that corner's stored X and Y. Setting only keystoneBRY to 0.9 gives (1,
    // 0.9), because the missing X keeps its default of 1.
    EXPECT_EQ(display.keystoneCorner(Corner::bottomRight), QPointF(1, 0.9));
    EXPECT_EQ(display.keystoneCorner(Corner::topRight), QPointF(0.8, 0));
}

TEST(OutputRoutingConfig, EmptyObjectIsAllAbsent)
{
    // An empty object decodes to the default config, with every optional empty.
    auto config = OutputRoutingConfig::fromJson(QJsonObject());
    ASSERT_TRUE(config);
    EXPECT_EQ(*config, OutputRoutingConfig{});
    EXPECT_FALSE(config->syphonBoundOutputIndex);
    // Encoding a config with nothing present writes no keys at all.
    EXPECT_TRUE(config->toJson()->toObject().isEmpty());
}

TEST(OutputRoutingConfig, FullBlockRoundTripsWithUnknownNamesKept)
{
    // Holds every key of the routing block. String values such as the distribution mode, the
    // resolution preset and the warp mode are kept exactly as written.
    const char* text = R"json({"syphonBoundOutputIndex":0,"deckLinkBoundOutputIndex":1,"ndiBoundOutputIndex":2,
        "selectedScreenIndex":1,"canvasDistributionMode":"Split / Tile (Video Wall)",
        "canvasResolutionPreset":"1920 x 1080","customCanvasWidth":5760,"customCanvasHeight":1080,
        "canvasGridColumns":40,"canvasGridRows":0,"enableEdgeBlending":true,"isKeystoneEnabled":false,
        "warpMode":"Bezier","showColorMatte":false,"videoWallGravity":"fill","videoWallCustomScaleX":1.1,
        "videoWallCustomScaleY":0.9,"edgeBlendLeftWidth":0,"edgeBlendRightWidth":120,"edgeBlendTopWidth":0,
        "edgeBlendBottomWidth":0,"edgeBlendPower":2.2})json";
    auto config = OutputRoutingConfig::fromJson(parseOutputRouting(text));
    ASSERT_TRUE(config) << config.error().toStdString();
    EXPECT_EQ(config->canvasResolutionPreset, QStringLiteral("1920 x 1080"));
    // The grid decodes with 40 columns and 0 rows without complaint.
    EXPECT_EQ(config->canvasGridColumns, 40);
    EXPECT_EQ(config->edgeBlendPower, 2.2);
    auto encoded = config->toJson();
    ASSERT_TRUE(encoded);
    // Equality with the parsed input shows that each key is written back with the value it was
    // read with.
    EXPECT_EQ(encoded->toObject(), parseOutputRouting(text));
}

TEST(OutputRoutingConfig, WrongTypesFail)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // Integer fields report a wrong JSON type, such as a string, differently from a number with a
    // fraction. The fraction case gets its own message, which quotes the value 1.5.
    const Case cases[] = {
        {R"({"ndiBoundOutputIndex":"2"})", "ndiBoundOutputIndex: expected integer but found string"},
        {R"({"enableEdgeBlending":1})", "enableEdgeBlending: expected Boolean but found number"},
        {R"({"warpMode":false})", "warpMode: expected string but found Boolean"},
        {R"({"canvasGridRows":1.5})", "canvasGridRows: expected an integer but found 1.5"},
    };
    for (const auto& c : cases) {
        auto r = OutputRoutingConfig::fromJson(parseOutputRouting(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error));
    }
}

TEST(OutputRoutingConfig, AbsentBindingDiffersFromIndexZero)
{
    OutputRoutingConfig bound;
    // Index 0 is a real binding, so a present 0 must not compare equal to the absent default.
    bound.syphonBoundOutputIndex = 0;
    EXPECT_NE(bound, OutputRoutingConfig{});
}

TEST(OutputPreset, RoundTripsAndRequiresEveryKey)
{
    // The three arguments are the id, name and icon, and all three are required keys.
    const OutputPreset preset{QUuid::fromString(QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA")),
                              QStringLiteral("Stage Left"), QStringLiteral("display.2")};
    auto encoded = preset.toJson();
    ASSERT_TRUE(encoded);
    // Exactly three keys are written, one for each member.
    EXPECT_EQ(encoded->toObject().size(), 3);
    EXPECT_EQ(*OutputPreset::fromJson(*encoded), preset);
    // Removing any one key fails with that key's name, whether the other two are present or not.
    for (const char* key : {"id", "name", "icon"}) {
        QJsonObject object = encoded->toObject();
        object.remove(QLatin1StringView(key));
        auto r = OutputPreset::fromJson(object);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), QString::fromLatin1(key) + QStringLiteral(": required key is missing or null"));
    }
}

TEST(OutputPreset, FiveDefaultPresetsInOrderWithFreshIds)
{
    const auto presets = OutputPreset::defaultPresets();
    // defaultPresets returns the presets in this order, with Default (Single) last.
    const std::pair<const char*, const char*> expected[] = {
        {"Multi-Stage Triple", "display.3"},
        {"Vertical Duplex", "rectangle.split.2x1"},
        {"Portrait Focus", "rectangle.portrait"},
        {"Edge Blending Master", "squareshape.split.2x2"},
        {"Default (Single)", "display"},
    };
    ASSERT_EQ(presets.size(), std::size(expected));
    // The set collapses duplicate ids, so a size equal to the preset count shows that all five ids
    // differ.
    std::set<QUuid> ids;
    for (size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].name, QString::fromUtf8(expected[i].first));
        EXPECT_EQ(presets[i].icon, QString::fromUtf8(expected[i].second));
        EXPECT_FALSE(presets[i].id.isNull());
        ids.insert(presets[i].id);
    }
    EXPECT_EQ(ids.size(), presets.size());
    // A second call makes new ids rather than reusing those from the first call.
    EXPECT_NE(OutputPreset::defaultPresets().front().id, presets.front().id);
}

TEST(OutputPreset, StoredListThatDecodesIsTakenAsIs)
{
    const QByteArray stored =
        R"([{"id":"6B29FC40-CA47-1067-B31D-00DD010662DA","name":"Mine","icon":"tv"}])";
    // A list that decodes fully as OutputPreset values is returned unchanged, keeping the stored
    // id.
    const auto presets = OutputPreset::readStoredList(stored);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].name, QStringLiteral("Mine"));
    EXPECT_EQ(presets[0].icon, QStringLiteral("tv"));
    EXPECT_EQ(presets[0].id, QUuid::fromString(QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA")));
}

TEST(OutputPreset, OlderEntriesAreReadKeyByKey)
{
    // Entry 0 uses the older key names presetName and iconName, and a lowercase id. Entry 1 has
    // neither id nor icon. Entry 2 is not an object. Entry 3 has a wrong type for every key.
    const QByteArray stored = R"([
        {"presetName":"Old Name","iconName":"tv","id":"6b29fc40-ca47-1067-b31d-00dd010662da"},
        {"name":"New Name"},
        "not an entry",
        {"id":"nonsense","name":7,"icon":false}
    ])";
    const auto presets = OutputPreset::readStoredList(stored);
    // Three results come back: the string entry is skipped, and each object entry yields a preset.
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].name, QStringLiteral("Old Name"));
    EXPECT_EQ(presets[0].icon, QStringLiteral("tv"));
    EXPECT_EQ(presets[0].id, QUuid::fromString(QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA")));
    EXPECT_EQ(presets[1].name, QStringLiteral("New Name"));
    // A missing icon falls back to display, and a missing id to a newly made one.
    EXPECT_EQ(presets[1].icon, QStringLiteral("display"));
    EXPECT_FALSE(presets[1].id.isNull());
    // For entry 3, the name, icon and id are all replaced. The number 4 matches its place as the
    // fourth element of the stored array, not its place as the third result.
    EXPECT_EQ(presets[2].name, QStringLiteral("Custom Preset 4"));
    EXPECT_EQ(presets[2].icon, QStringLiteral("display"));
    EXPECT_FALSE(presets[2].id.isNull());
}

TEST(OutputPreset, NothingUsableStoredGivesTheDefaults)
{
    // The inputs are empty bytes, malformed JSON, an object instead of an array, an empty array,
    // and an array with no object entries.
    const QByteArray cases[] = {QByteArray(), QByteArray("{not json"), QByteArray("{}"), QByteArray("[]"),
                                QByteArray("[1, \"x\"]")};
    for (const auto& stored : cases) {
        const auto presets = OutputPreset::readStoredList(stored);
        ASSERT_EQ(presets.size(), 5u) << stored.constData();
        EXPECT_EQ(presets.front().name, QStringLiteral("Multi-Stage Triple"));
    }
}
