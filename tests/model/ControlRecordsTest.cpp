/*
 * Checks the JSON coding and equality of the control mapping records, and the text forms of their
 * action and redundancy-role vocabularies. Each action type must encode to its exact display text
 * in picker order, hash as that text, and decode only from an exact-case match. Note, controller
 * and DMX mappings must round-trip through toJson and fromJson. They must reject a missing or null
 * key and report the failing key as the path at the front of the error. Numeric fields are checked
 * as integers within 0...255, not against narrower MIDI ranges.
 */
#include "model/ArtNetDMXMapping.h"
#include "model/JsonCoding.h"
#include "model/MIDIActionType.h"
#include "model/MIDICCMapping.h"
#include "model/MIDINoteMapping.h"
#include "model/SyncRedundancyRole.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tv::model;

namespace {

// Wraps the parsed object as a QJsonValue for the fromJson calls; text that is not a JSON object
// yields an empty object rather than an error.
QJsonValue parseControlRecords(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Fixed identifier so the encoded id text can be checked exactly; the encoder writes it upper-case
// without braces, while the decoding cases below accept the lower-case form.
const QUuid kMappingId = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));

}  // namespace

TEST(MIDIActionType, RawTextsRoundTripInPickerOrder)
{
    // Expected texts, indexed in step with kAllMIDIActionTypes, so the picker order is checked as
    // well as each text.
    const char* const texts[] = {
        "Take / Fire Selected Cue", "Stop Playback", "Toggle Blackout", "Toggle FTB", "Toggle Freeze",
        "Toggle Mute", "Go Specific Cue (by ID or Number)", "Master Volume (CC 0-127)",
    };
    // Stops before the loop if an action type is added without its text, which would otherwise
    // index past the array.
    ASSERT_EQ(std::size(texts), kAllMIDIActionTypes.size());
    for (size_t i = 0; i < kAllMIDIActionTypes.size(); ++i) {
        const MIDIActionType action = kAllMIDIActionTypes[i];
        EXPECT_EQ(toString(action), QString::fromUtf8(texts[i]));
        // With the same seed 7, an action must hash exactly like its display text.
        EXPECT_EQ(qHash(action, 7), qHash(QString::fromUtf8(texts[i]), 7));
        auto encoded = json::encode(action);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->toString(), QString::fromUtf8(texts[i]));
        // Decoding the encoded value closes the round trip; the ASSERT keeps the dereference from
        // running on a failed result.
        auto decoded = json::decode<MIDIActionType>(*encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, action);
    }
    // Ties one text to its named enumerator, which the loop alone does not do.
    EXPECT_EQ(*json::decode<MIDIActionType>(QJsonValue(QStringLiteral("Toggle FTB"))), MIDIActionType::ftb);
}

TEST(MIDIActionType, DecodingIsCaseSensitiveAndNamesTheText)
{
    // Only exact case is accepted; the error quotes the rejected text and names the type.
    auto r = json::decode<MIDIActionType>(QJsonValue(QStringLiteral("toggle ftb")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), QStringLiteral("\"toggle ftb\" is not a valid MIDIActionType"));
    // A prefix of a valid text fails, and so does a non-string value such as 3, so no index form
    // is decoded.
    EXPECT_FALSE(json::decode<MIDIActionType>(QJsonValue(QStringLiteral("take"))));
    EXPECT_FALSE(json::decode<MIDIActionType>(QJsonValue(3)));
}

TEST(MIDIMappings, NoteAndControllerMappingsRoundTrip)
{
    // kAnyChannel is written as -1 in JSON, as the channel check below shows.
    const MIDINoteMapping note{kMappingId, 60, MIDINoteMapping::kAnyChannel, MIDIActionType::goCue, QStringLiteral("12.5")};
    auto noteJson = note.toJson();
    ASSERT_TRUE(noteJson);
    const QJsonObject noteObject = noteJson->toObject();
    EXPECT_EQ(noteObject.value(QLatin1StringView("id")).toString(), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(noteObject.value(QLatin1StringView("note")).toInteger(), 60);
    EXPECT_EQ(noteObject.value(QLatin1StringView("channel")).toInteger(), -1);
    EXPECT_EQ(noteObject.value(QLatin1StringView("actionType")).toString(),
              QStringLiteral("Go Specific Cue (by ID or Number)"));
    // Decoding the encoded note mapping must give back an equal record, so every field survives
    // the trip.
    EXPECT_EQ(*MIDINoteMapping::fromJson(*noteJson), note);

    const MIDICCMapping cc{kMappingId, 7, 3, MIDIActionType::masterVolume, QString()};
    auto ccJson = cc.toJson();
    ASSERT_TRUE(ccJson);
    EXPECT_EQ(ccJson->toObject().value(QLatin1StringView("controller")).toInteger(), 7);
    // Controller mappings use the "controller" key in place of "note".
    EXPECT_FALSE(ccJson->toObject().contains(QLatin1StringView("note")));
    EXPECT_EQ(*MIDICCMapping::fromJson(*ccJson), cc);
}

TEST(MIDIMappings, EveryKeyIsRequiredAndNumbersAreChecked)
{
    // One malformed note mapping and the exact error it must produce, formatted as key path,
    // colon, then message.
    struct Case {
        const char* json;
        const char* error;
    };
    // Each case breaks one thing; an absent key and a key set to null give the same error, and
    // note 256 is one past the allowed 0...255.
    const Case cases[] = {
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","note":60,"channel":-1,"actionType":"Stop Playback"})",
         "targetIdentifier: required key is missing or null"},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","note":60,"channel":-1,"actionType":"Stop","targetIdentifier":""})",
         "actionType: \"Stop\" is not a valid MIDIActionType"},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","note":256,"channel":-1,"actionType":"Stop Playback","targetIdentifier":""})",
         "note: integer 256 is outside 0...255"},
        {R"({"id":"x","note":1,"channel":-1,"actionType":"Stop Playback","targetIdentifier":""})",
         "id: \"x\" is not a valid UUID"},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","note":1,"channel":null,"actionType":"Stop Playback","targetIdentifier":""})",
         "channel: required key is missing or null"},
    };
    for (const auto& c : cases) {
        auto r = MIDINoteMapping::fromJson(parseControlRecords(c.json));
        // Streaming the JSON names the failing case in the test output.
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.json;
    }
    // Numbers up to 255 are stored even though incoming MIDI data never reaches them.
    auto high = MIDICCMapping::fromJson(parseControlRecords(
        R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","controller":200,"channel":99,"actionType":"Toggle Mute","targetIdentifier":"","extra":1})"));
    // The unknown "extra" key is ignored rather than rejected.
    ASSERT_TRUE(high) << high.error().toStdString();
    EXPECT_EQ(high->controller, 200);
    EXPECT_EQ(high->channel, 99);
}

TEST(ArtNetDMXMapping, RoundTripsAndRequiresAllFourKeys)
{
    // Channel 512 with an empty target identifier; the empty string still counts as a present key.
    const ArtNetDMXMapping mapping{kMappingId, 512, MIDIActionType::blackout, QStringLiteral("")};
    auto encoded = mapping.toJson();
    ASSERT_TRUE(encoded);
    // The encoding holds exactly the four keys and nothing else.
    EXPECT_EQ(encoded->toObject().size(), 4);
    EXPECT_EQ(encoded->toObject().value(QLatin1StringView("actionType")).toString(), QStringLiteral("Toggle Blackout"));
    EXPECT_EQ(*ArtNetDMXMapping::fromJson(*encoded), mapping);

    // Removes each key in turn from a valid encoding; failure().path must name exactly the removed
    // key.
    for (const char* key : {"id", "channel", "actionType", "targetIdentifier"}) {
        QJsonObject object = encoded->toObject();
        object.remove(QLatin1StringView(key));
        auto r = ArtNetDMXMapping::fromJson(object);
        ASSERT_FALSE(r) << key;
        EXPECT_EQ(r.failure().path, QString::fromLatin1(key));
    }
    // A fractional channel is rejected rather than truncated, with the path pointing at channel.
    auto fractional = ArtNetDMXMapping::fromJson(parseControlRecords(
        R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","channel":1.5,"actionType":"Toggle Mute","targetIdentifier":""})"));
    ASSERT_FALSE(fractional);
    EXPECT_EQ(fractional.failure().path, QStringLiteral("channel"));
}

TEST(ArtNetDMXMapping, EqualityComparesEveryField)
{
    const ArtNetDMXMapping base{kMappingId, 1, MIDIActionType::take, QString()};
    ArtNetDMXMapping other = base;
    EXPECT_EQ(base, other);
    // Changing only the target identifier must break equality, so operator== cannot skip that
    // field.
    other.targetIdentifier = QStringLiteral("3");
    EXPECT_NE(base, other);
}

TEST(SyncRedundancyRole, RawTextsAndUnknownTexts)
{
    const char* const texts[] = {"Standalone", "Master (Primary)", "Backup (Hot Standby)"};
    ASSERT_EQ(std::size(texts), kAllSyncRedundancyRoles.size());
    for (size_t i = 0; i < kAllSyncRedundancyRoles.size(); ++i) {
        EXPECT_EQ(toString(kAllSyncRedundancyRoles[i]), QString::fromUtf8(texts[i]));
        // The typed null pointer only selects the SyncRedundancyRole overload of fromString, whose
        // result is compared as an optional role.
        EXPECT_EQ(fromString(QString::fromUtf8(texts[i]), static_cast<SyncRedundancyRole*>(nullptr)),
                  kAllSyncRedundancyRoles[i]);
    }
    // A shortened text and a lower-case text are both unknown.
    EXPECT_FALSE(fromString(u"Master", static_cast<SyncRedundancyRole*>(nullptr)));
    EXPECT_FALSE(fromString(u"standalone", static_cast<SyncRedundancyRole*>(nullptr)));
}
