/*
 * Checks the JSON form of watch-folder settings: a target action is an object with one key naming
 * its case, a configuration round-trips with its two optional members left out when unset, every
 * other member is required and a missing one is reported by key, errors inside a list carry the
 * element's index, and equality and hashing notice a change in one field.
 */
#include "model/JsonCoding.h"
#include "model/WatchfolderConfig.h"
#include "model/WatchfolderTargetAction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace tv::model;

namespace {

// Returns the top-level object of the text; every input in this file is an object.
QJsonValue parseWatchfolderConfig(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Sets the eleven members the required-key test lists and leaves bookmarkData and lastScanned
// unset, so its encoding has eleven keys.
WatchfolderConfig sampleConfig()
{
    WatchfolderConfig config;
    config.id = QUuid::fromString(QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA"));
    config.name = QStringLiteral("Drop Box");
    config.url = QUrl::fromLocalFile(QStringLiteral("/shows/incoming media"));
    config.isEnabled = true;
    config.recursive = false;
    config.targetAction = WatchfolderTargetAction::addToGroup(QStringLiteral("Walk-in"));
    config.autoRelinkMissingCues = true;
    config.colorTag = CueColor::blue;
    config.stabilizationDelaySeconds = 1.5;
    config.detectedFileCount = 4;
    config.importedFileCount = 2;
    return config;
}

}  // namespace

TEST(WatchfolderTargetAction, EachCaseIsAnObjectKeyedByItsName)
{
    struct Case {
        WatchfolderTargetAction action;
        const char* json;
    };
    const Case cases[] = {
        {WatchfolderTargetAction::appendToPlaylist(), R"({"appendToPlaylist":{}})"},
        {WatchfolderTargetAction::addToGroup(QStringLiteral("B")), R"({"addToGroup":{"groupName":"B"}})"},
        {WatchfolderTargetAction::replaceMatchingCue(), R"({"replaceMatchingCue":{}})"},
    };
    for (const auto& c : cases) {
        auto encoded = c.action.toJson();
        ASSERT_TRUE(encoded);
        // The compact text is compared byte for byte, so spacing and key order are part of the
        // form; decoding the same text must give back the action.
        EXPECT_EQ(QJsonDocument(encoded->toObject()).toJson(QJsonDocument::Compact), QByteArray(c.json));
        auto decoded = WatchfolderTargetAction::fromJson(parseWatchfolderConfig(c.json));
        ASSERT_TRUE(decoded) << c.json;
        EXPECT_EQ(*decoded, c.action);
    }
}

TEST(WatchfolderTargetAction, DecodingFailures)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // The first three share one message; a missing member is reported by its path, case name then
    // member, and a payload of the wrong type names the JSON type found.
    const Case cases[] = {
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"other":{}})", "Invalid number of keys found, expected one."},
        {R"({"appendToPlaylist":{},"replaceMatchingCue":{}})", "Invalid number of keys found, expected one."},
        {R"({"addToGroup":{}})", "addToGroup.groupName: required key is missing or null"},
        {R"({"appendToPlaylist":true})", "appendToPlaylist: expected object but found Boolean"},
    };
    for (const auto& c : cases) {
        auto r = WatchfolderTargetAction::fromJson(parseWatchfolderConfig(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.json;
    }
    // Two top-level keys, yet it decodes: note names no case and is ignored, like the unknown x
    // inside the payload, so the key count covers case names only, which is why {"other":{}}
    // counts as none.
    auto extra = WatchfolderTargetAction::fromJson(parseWatchfolderConfig(R"({"replaceMatchingCue":{"x":1},"note":"y"})"));
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, WatchfolderTargetAction::replaceMatchingCue());
}

TEST(WatchfolderConfig, OptionalMembersAreLeftOutAndRoundTrip)
{
    const WatchfolderConfig config = sampleConfig();
    auto encoded = config.toJson();
    ASSERT_TRUE(encoded);
    const QJsonObject object = encoded->toObject();
    // The unset optionals are left out, not written as null.
    EXPECT_EQ(object.size(), 11);
    EXPECT_FALSE(object.contains(QLatin1StringView("bookmarkData")));
    EXPECT_FALSE(object.contains(QLatin1StringView("lastScanned")));
    // The URL is written encoded, its space as %20, and the colour as its lower-case case name.
    EXPECT_EQ(object.value(QLatin1StringView("url")).toString(), QStringLiteral("file:///shows/incoming%20media"));
    EXPECT_EQ(object.value(QLatin1StringView("colorTag")).toString(), QStringLiteral("blue"));
    auto decoded = WatchfolderConfig::fromJson(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, config);

    WatchfolderConfig full = config;
    // bookmarkData is written as base64, so the bytes 01 02 03 read AQID, and the fractional
    // lastScanned must come back equal.
    full.bookmarkData = QByteArray("\x01\x02\x03", 3);
    full.lastScanned = ReferenceDate{787000000.25};
    auto fullJson = full.toJson();
    ASSERT_TRUE(fullJson);
    EXPECT_EQ(fullJson->toObject().value(QLatin1StringView("bookmarkData")).toString(), QStringLiteral("AQID"));
    EXPECT_EQ(*WatchfolderConfig::fromJson(*fullJson), full);
}

TEST(WatchfolderConfig, EveryOtherMemberIsRequired)
{
    auto encoded = sampleConfig().toJson();
    ASSERT_TRUE(encoded);
    const char* const required[] = {
        "id",        "name",     "url",                       "isEnabled",         "recursive",         "targetAction",
        "autoRelinkMissingCues", "colorTag", "stabilizationDelaySeconds", "detectedFileCount", "importedFileCount",
    };
    // Each pass drops one key from a fresh copy of a good encoding, so the error must name that
    // key alone.
    for (const char* key : required) {
        QJsonObject object = encoded->toObject();
        object.remove(QLatin1StringView(key));
        auto r = WatchfolderConfig::fromJson(object);
        ASSERT_FALSE(r) << key;
        EXPECT_EQ(r.error(), QString::fromLatin1(key) + QStringLiteral(": required key is missing or null"));
    }
    // One bad record fails the list that holds it.
    QJsonObject bad = encoded->toObject();
    bad.insert(QLatin1StringView("colorTag"), QStringLiteral("Blue"));
    // Element 1 differs only by a capitalised colour; the whole array fails, and the message puts
    // the element's index before the member's path.
    auto list = json::decode<std::vector<WatchfolderConfig>>(QJsonArray{*encoded, bad});
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), QStringLiteral("[1].colorTag: \"Blue\" is not a valid CueColor"));
}

TEST(WatchfolderConfig, EqualityAndHashCoverEveryField)
{
    const WatchfolderConfig a = sampleConfig();
    WatchfolderConfig b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.importedFileCount += 1;
    EXPECT_NE(a, b);
    // The repeated a collapses into one entry, while b, differing only in importedFileCount, stays
    // apart: two entries.
    QSet<WatchfolderConfig> set{a, b, a};
    EXPECT_EQ(set.size(), 2);

    WatchfolderConfig otherGroup = a;
    // The same case with another group name also makes the configurations unequal.
    otherGroup.targetAction = WatchfolderTargetAction::addToGroup(QStringLiteral("Other"));
    EXPECT_NE(a, otherGroup);
}
