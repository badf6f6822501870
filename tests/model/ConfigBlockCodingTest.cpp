/*
 * Checks the JSON coding of three settings blocks: project settings, external control and stage
 * compositor state. Project settings require all thirteen keys. External control decodes from an
 * empty object, reads null as absent and keeps absent apart from false. Compositor state mixes
 * required and optional keys and keeps unfolded curves per layer UUID; these are read either as an
 * object or as a flat array of id and name-list pairs, and written as the flat array. Decoding
 * keeps unknown or out-of-range values as stored, and accessors such as theme() and role() return
 * nothing for titles they do not know.
 */
#include "model/ExternalControlConfig.h"
#include "model/ProjectSettingsConfig.h"
#include "model/StageCompositorStateConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace tv::model;

namespace {

// Text that fails to parse yields an empty object, so a typo in a fixture shows up as a
// missing-key failure rather than a parse error.
QJsonObject parseProjectSettingsBlocks(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// All thirteen project settings keys; gotoPresets mixes whole and fractional numbers, and
// defaultFadeOutDuration is written as the integer 2.
const char* const kSettingsJson = R"({
    "appTheme": "Dark Mode", "themeBrightness": 0.25, "transitionDuration": 1.5, "transitionType": "dissolve",
    "isProjectOutputAlwaysOnTop": true, "enable10BitRendering": false, "gotoPresets": [10, 30, 60.5],
    "defaultFadeInDuration": 0.5, "defaultFadeOutDuration": 2, "defaultIsLooping": false,
    "defaultAutoPlayFiresImmediately": true, "defaultVideoGravity": "resizeAspect", "autoSaveInterval": 5})";

// editingItemID is lowercase and unfoldedCurves uses the object form, so the round trip also shows
// how ids and curves are written back.
const char* const kStateJson = R"({
    "isCompositorMode": true, "editingItemID": "6b29fc40-ca47-1067-b31d-00dd010662da", "trackHeight": 68,
    "pixelsPerSecond": 120.5, "isSnappingEnabled": true, "isTimecodeChaseEnabled": false,
    "timecodeChaseOffset": -2.5,
    "unfoldedCurves": {"0F8FAD5B-D9CB-469F-A165-70867728950E": ["opacity", "volume"]},
    "selectedLayerID": "0F8FAD5B-D9CB-469F-A165-70867728950E",
    "selectedLayerIDs": ["0F8FAD5B-D9CB-469F-A165-70867728950E"], "scrubTime": 12.25})";

// The layer id used in the fixtures, parsed once so that map lookups and list comparisons can use
// it.
const QUuid kLayerId = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));

}  // namespace

TEST(ProjectSettingsConfig, DecodesAllThirteenKeysAndRoundTrips)
{
    auto settings = ProjectSettingsConfig::fromJson(parseProjectSettingsBlocks(kSettingsJson));
    ASSERT_TRUE(settings) << settings.error().toStdString();
    EXPECT_EQ(settings->appTheme, QStringLiteral("Dark Mode"));
    // appTheme keeps the raw title, while theme() maps it to the enum value.
    EXPECT_EQ(settings->theme(), AppTheme::darkMode);
    EXPECT_EQ(settings->gotoPresets, (std::vector<double>{10, 30, 60.5}));
    EXPECT_EQ(settings->defaultFadeOutDuration, 2.0);
    EXPECT_EQ(settings->autoSaveInterval, 5);
    EXPECT_TRUE(settings->defaultAutoPlayFiresImmediately);

    auto encoded = settings->toJson();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->toObject().size(), 13);
    // The encoded object equals the parsed fixture key for key, so nothing is renamed, added or
    // dropped on the way out.
    EXPECT_EQ(encoded->toObject(), parseProjectSettingsBlocks(kSettingsJson));
    EXPECT_EQ(*ProjectSettingsConfig::fromJson(*encoded), *settings);
}

TEST(ProjectSettingsConfig, EveryKeyIsRequired)
{
    const QJsonObject full = parseProjectSettingsBlocks(kSettingsJson);
    ASSERT_EQ(full.size(), 13);
    // Each key is removed in turn, and the error must name exactly that key. Setting the key to
    // null must fail too, since null counts as missing here.
    for (const QString& key : full.keys()) {
        QJsonObject missing = full;
        missing.remove(key);
        auto r = ProjectSettingsConfig::fromJson(missing);
        ASSERT_FALSE(r) << key.toStdString();
        EXPECT_EQ(r.error(), key + QStringLiteral(": required key is missing or null"));

        QJsonObject nulled = full;
        nulled.insert(key, QJsonValue::Null);
        EXPECT_FALSE(ProjectSettingsConfig::fromJson(nulled)) << key.toStdString();
    }
    QJsonObject wrongType = full;
    // A wrong element type inside the list reports its index: [1] for the string "2".
    wrongType.insert(QLatin1StringView("gotoPresets"), QJsonArray{1, QStringLiteral("2")});
    auto r = ProjectSettingsConfig::fromJson(wrongType);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), QStringLiteral("gotoPresets[1]: expected number but found string"));
}

TEST(ProjectSettingsConfig, UnknownThemeTitleDecodesAndReadsAsNoTheme)
{
    QJsonObject object = parseProjectSettingsBlocks(kSettingsJson);
    // Titles are matched with case: "dark mode" still decodes and is stored, but theme() finds no
    // match.
    object.insert(QLatin1StringView("appTheme"), QStringLiteral("dark mode"));
    auto settings = ProjectSettingsConfig::fromJson(object);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->appTheme, QStringLiteral("dark mode"));
    EXPECT_FALSE(settings->theme());
}

TEST(ProjectSettingsConfig, AutoSavePeriodIsOffAtZeroAndLimitedWhenHuge)
{
    ProjectSettingsConfig settings;
    struct Case {
        qint64 minutes;
        std::optional<qint64> seconds;
    };
    // Zero or negative minutes turn auto-save off, and 5 minutes give 300 seconds. The largest
    // qint64 is limited to kMaximumAutoSaveIntervalMinutes, so the result is that limit times 60
    // rather than an overflowed product.
    const Case cases[] = {
        {0, std::nullopt},
        {-3, std::nullopt},
        {5, 300},
        {std::numeric_limits<qint64>::max(), ProjectSettingsConfig::kMaximumAutoSaveIntervalMinutes * 60},
    };
    for (const auto& c : cases) {
        settings.autoSaveInterval = c.minutes;
        EXPECT_EQ(settings.autoSavePeriodSeconds(), c.seconds) << c.minutes;
    }
}

TEST(ExternalControlConfig, EmptyObjectIsAllAbsentAndEncodesEmpty)
{
    // An empty object decodes to the default value, and encoding writes no key for an absent
    // field, so it comes back empty.
    auto config = ExternalControlConfig::fromJson(QJsonObject());
    ASSERT_TRUE(config);
    EXPECT_EQ(*config, ExternalControlConfig{});
    EXPECT_FALSE(config->oscServerPort);
    EXPECT_FALSE(config->artNetMappings);
    EXPECT_FALSE(config->role());
    auto encoded = config->toJson();
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(encoded->toObject().isEmpty());
}

TEST(ExternalControlConfig, FullBlockRoundTripsAndNullReadsAsAbsent)
{
    // The text holds 13 keys. midiEnabled is null and decodes as absent, and futureKey is not a
    // known key and is dropped, so the encoded object has 11.
    const char* text = R"json({
        "oscServerPort": 8000, "oscServerEnabled": true, "isTimecodeChaseEnabled": false,
        "ltcEngineEnabled": true, "artNetEnabled": false, "artNetUniverse": 3,
        "artNetMappings": [{"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "channel": 12,
                            "actionType": "Toggle Freeze", "targetIdentifier": ""}],
        "midiEnabled": null, "stageSyncRole": "Master (Primary)", "stageSyncPeerIPAddress": "10.0.0.2",
        "stageSyncPort": 0, "stageSyncAutoTakeoverEnabled": true, "futureKey": [1, 2]})json";
    auto config = ExternalControlConfig::fromJson(parseProjectSettingsBlocks(text));
    ASSERT_TRUE(config) << config.error().toStdString();
    EXPECT_EQ(config->oscServerPort, quint16(8000));
    // Port 0 is in range and decodes as a present value, unlike a missing port.
    EXPECT_EQ(config->stageSyncPort, quint16(0));
    EXPECT_FALSE(config->midiEnabled);
    // The title "Master (Primary)" maps to the master role.
    EXPECT_EQ(config->role(), SyncRedundancyRole::master);
    ASSERT_TRUE(config->artNetMappings);
    ASSERT_EQ(config->artNetMappings->size(), 1u);
    // The title "Toggle Freeze" maps to MIDIActionType::freeze.
    EXPECT_EQ(config->artNetMappings->front().actionType, MIDIActionType::freeze);

    auto encoded = config->toJson();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->toObject().size(), 11);
    EXPECT_FALSE(encoded->toObject().contains(QLatin1StringView("midiEnabled")));
    EXPECT_EQ(*ExternalControlConfig::fromJson(*encoded), *config);
}

TEST(ExternalControlConfig, WrongTypesFailAndUnknownRolesDecode)
{
    struct Case {
        const char* json;
        const char* error;  // empty: decodes
    };
    // Ports are checked against 0...65535 when decoded, and action types fail on an unknown title,
    // while an unknown stageSyncRole string still decodes.
    const Case cases[] = {
        {R"({"oscServerPort": 70000})", "oscServerPort: integer 70000 is outside 0...65535"},
        {R"({"stageSyncPort": -1})", "stageSyncPort: integer -1 is outside 0...65535"},
        {R"({"midiEnabled": "yes"})", "midiEnabled: expected Boolean but found string"},
        {R"({"artNetMappings": [{"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "channel": 1, "actionType": "Take"}]})",
         "artNetMappings[0].actionType: \"Take\" is not a valid MIDIActionType"},
        {R"({"stageSyncRole": "Master"})", ""},
        {R"({"oscServerPort": 0})", ""},
    };
    for (const auto& c : cases) {
        auto r = ExternalControlConfig::fromJson(parseProjectSettingsBlocks(c.json));
        if (*c.error == '\0') {
            EXPECT_TRUE(r) << c.json;
            continue;
        }
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.json;
    }
    // The unknown role is kept as written in stageSyncRole, but role() returns nothing for it.
    auto unknownRole = ExternalControlConfig::fromJson(parseProjectSettingsBlocks(R"({"stageSyncRole": "Master"})"));
    ASSERT_TRUE(unknownRole);
    EXPECT_EQ(unknownRole->stageSyncRole, QStringLiteral("Master"));
    EXPECT_FALSE(unknownRole->role());
}

TEST(ExternalControlConfig, AbsentDiffersFromFalse)
{
    // An unset midiEnabled and one set to false compare unequal.
    ExternalControlConfig absent;
    ExternalControlConfig off;
    off.midiEnabled = false;
    EXPECT_NE(absent, off);
    EXPECT_EQ(off, off);
}

TEST(StageCompositorStateConfig, DecodesAndRoundTrips)
{
    auto state = StageCompositorStateConfig::fromJson(parseProjectSettingsBlocks(kStateJson));
    ASSERT_TRUE(state) << state.error().toStdString();
    EXPECT_TRUE(state->isCompositorMode);
    // The lowercase id in the fixture equals its uppercase form once parsed.
    EXPECT_EQ(state->editingItemID, QUuid::fromString(QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA")));
    EXPECT_EQ(state->trackHeight, 68.0);
    EXPECT_EQ(state->timecodeChaseOffset, -2.5);
    ASSERT_EQ(state->unfoldedCurves.size(), 1u);
    EXPECT_EQ(state->unfoldedCurves.at(kLayerId), (std::vector<QString>{QStringLiteral("opacity"), QStringLiteral("volume")}));
    EXPECT_EQ(state->selectedLayerIDs, std::vector<QUuid>{kLayerId});

    auto encoded = state->toJson();
    ASSERT_TRUE(encoded);
    const QJsonObject object = encoded->toObject();
    // All 11 keys are written, and editingItemID comes back uppercase.
    EXPECT_EQ(object.size(), 11);
    EXPECT_EQ(object.value(QLatin1StringView("editingItemID")).toString(),
              QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA"));
    EXPECT_EQ(*StageCompositorStateConfig::fromJson(*encoded), *state);
}

TEST(StageCompositorStateConfig, OptionalKeysAreLeftOutAndRequiredKeysFail)
{
    // editingItemID, selectedLayerID and selectedLayerIDs are optional: without them the rest
    // decodes, and encoding writes the remaining 8 keys.
    QJsonObject minimal = parseProjectSettingsBlocks(kStateJson);
    for (const char* key : {"editingItemID", "selectedLayerID", "selectedLayerIDs"})
        minimal.remove(QLatin1StringView(key));
    auto state = StageCompositorStateConfig::fromJson(minimal);
    ASSERT_TRUE(state) << state.error().toStdString();
    EXPECT_FALSE(state->selectedLayerIDs);
    auto encoded = state->toJson();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->toObject().size(), 8);

    // Each of the other eight keys is required: removing any one fails with that key's name in the
    // error.
    for (const char* key : {"isCompositorMode", "trackHeight", "pixelsPerSecond", "isSnappingEnabled",
                            "isTimecodeChaseEnabled", "timecodeChaseOffset", "unfoldedCurves", "scrubTime"}) {
        QJsonObject missing = minimal;
        missing.remove(QLatin1StringView(key));
        auto r = StageCompositorStateConfig::fromJson(missing);
        ASSERT_FALSE(r) << key;
        EXPECT_EQ(r.error(), QString::fromLatin1(key) + QStringLiteral(": required key is missing or null"));
    }
}

TEST(StageCompositorStateConfig, OutOfRangeValuesDecodeAsStored)
{
    QJsonObject object = parseProjectSettingsBlocks(kStateJson);
    // trackHeight 50, pixelsPerSecond 1000 and the curve name "colour" are neither clamped nor
    // checked when decoded.
    object.insert(QLatin1StringView("trackHeight"), 50);
    object.insert(QLatin1StringView("pixelsPerSecond"), 1000);
    object.insert(QLatin1StringView("unfoldedCurves"),
                  QJsonObject{{QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"), QJsonArray{QStringLiteral("colour")}}});
    auto state = StageCompositorStateConfig::fromJson(object);
    ASSERT_TRUE(state) << state.error().toStdString();
    EXPECT_EQ(state->trackHeight, 50.0);
    EXPECT_EQ(state->pixelsPerSecond, 1000.0);
    EXPECT_EQ(state->unfoldedCurves.at(kLayerId), std::vector<QString>{QStringLiteral("colour")});
}

TEST(StageCompositorStateConfig, UnfoldedCurvesReadBothMapForms)
{
    const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    // Flat form: a layer id string followed by its list of curve names, repeated for each layer;
    // the lowercase id still matches kLayerId.
    auto pairs = StageCompositorStateConfig::decodeUnfoldedCurves(
        QJsonArray{id, QJsonArray{QStringLiteral("animation")}});
    ASSERT_TRUE(pairs) << pairs.error().toStdString();
    EXPECT_EQ(pairs->at(kLayerId), std::vector<QString>{QStringLiteral("animation")});

    // The same layer twice: the later entry wins.
    auto repeated = StageCompositorStateConfig::decodeUnfoldedCurves(
        QJsonArray{id, QJsonArray{QStringLiteral("opacity")}, id.toUpper(), QJsonArray{QStringLiteral("volume")}});
    // Ids are compared after parsing, so the lowercase and uppercase spellings count as one key.
    ASSERT_TRUE(repeated);
    ASSERT_EQ(repeated->size(), 1u);
    EXPECT_EQ(repeated->at(kLayerId), std::vector<QString>{QStringLiteral("volume")});

    struct Case {
        QJsonValue value;
        const char* error;
    };
    // This helper reports paths relative to the curves value: an odd-length pair list, a
    // non-string key at [0], an object key that is not a UUID, a non-string name at key[0], and a
    // value that is neither an array nor an object.
    const Case cases[] = {
        {QJsonArray{id}, "expected pairs of key and value but found 1 elements"},
        {QJsonArray{1, QJsonArray{}}, "[0]: expected UUID string but found number"},
        {QJsonObject{{QStringLiteral("layer"), QJsonArray{}}}, "layer: \"layer\" is not a valid UUID"},
        {QJsonObject{{id, QJsonArray{1}}}, "0f8fad5b-d9cb-469f-a165-70867728950e[0]: expected string but found number"},
        {QJsonValue(QStringLiteral("x")), "expected object but found string"},
    };
    for (const auto& c : cases) {
        auto r = StageCompositorStateConfig::decodeUnfoldedCurves(c.value);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error));
    }

    // Inside fromJson the same kind of failure is reported under the unfoldedCurves path.
    QJsonObject object = parseProjectSettingsBlocks(kStateJson);
    object.insert(QLatin1StringView("unfoldedCurves"), QJsonArray{id});
    auto r = StageCompositorStateConfig::fromJson(object);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().path, QStringLiteral("unfoldedCurves"));
}

TEST(StageCompositorStateConfig, AbsentSelectionListDiffersFromEmpty)
{
    auto state = StageCompositorStateConfig::fromJson(parseProjectSettingsBlocks(kStateJson));
    ASSERT_TRUE(state);
    StageCompositorStateConfig absent = *state;
    absent.selectedLayerIDs.reset();
    StageCompositorStateConfig empty = *state;
    // A reset optional and an empty list are different values and compare unequal.
    empty.selectedLayerIDs = std::vector<QUuid>{};
    EXPECT_NE(absent, empty);
}

TEST(StageCompositorStateConfig, UnfoldedCurvesAreWrittenAsTheFlatPairArray)
{
    StageCompositorStateConfig::UnfoldedCurves curves;
    curves[kLayerId] = {QStringLiteral("opacity"), QStringLiteral("volume")};
    // Curves are written as the flat array even though the object form also decodes: the uppercase
    // id goes in the first slot and its names in the second.
    auto encoded = StageCompositorStateConfig::encodeUnfoldedCurves(curves);
    ASSERT_TRUE(encoded);
    ASSERT_TRUE(encoded->isArray());
    const QJsonArray pairs = encoded->toArray();
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs.at(0).toString(), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(pairs.at(1).toArray().size(), 2);
    auto decoded = StageCompositorStateConfig::decodeUnfoldedCurves(*encoded);
    ASSERT_TRUE(decoded);
    // Decoding the written form gives back the same map.
    EXPECT_EQ(*decoded, curves);
}
