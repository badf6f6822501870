/*
 * Tests the shared JSON coding: integer and unsigned range checks, UUID, byte and URL texts, float
 * range, and how non-finite numbers fail with a key path. It also tests the three ObjectReader
 * modes, value with a default, optional and required, which all treat null as absent. Most cases
 * parse a scalar through parseValue so that the number is read as it is from a file.
 */
#include "model/JsonCoding.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace tv::model;

namespace {

// The scalar is parsed as member "v" of a small object, since QJsonDocument parses a top-level
// object or array. This keeps the number's parsed form, for example the exact integer.
QJsonValue parseValue(const char* text)
{
    const QByteArray wrapped = QByteArray("{\"v\":") + text + "}";
    return QJsonDocument::fromJson(wrapped).object().value(QLatin1StringView("v"));
}

}  // namespace

TEST(JsonCoding, IntegersMustBeIntegralAndInRange)
{
    struct Case {
        const char* json;
        bool ok;
        qint64 value;
    };
    // Integral doubles such as 3.0 are accepted. 2.5, strings and booleans are refused, as are
    // values past int's range: 2147483648 and 1e300.
    const Case cases[] = {
        {"3", true, 3},
        {"3.0", true, 3},
        {"-2", true, -2},
        {"2.5", false, 0},
        {"\"3\"", false, 0},
        {"true", false, 0},
        {"9007199254740993", true, 9007199254740993LL},
        {"1e300", false, 0},
        {"2147483648", false, 0},  // one past int32
    };
    for (const auto& c : cases) {
        auto r = json::decode<int>(parseValue(c.json));
        // 9007199254740993 is one past 2^53, so it is not exact as a double. It must decode
        // exactly as qint64 but fail as int. That row takes this branch and skips the shared
        // checks.
        if (QByteArray(c.json) == "9007199254740993") {
            auto wide = json::decode<qint64>(parseValue(c.json));
            ASSERT_TRUE(wide) << wide.error().toStdString();
            EXPECT_EQ(*wide, c.value);
            EXPECT_FALSE(r);
            continue;
        }
        EXPECT_EQ(bool(r), c.ok) << c.json;
        if (r && c.ok) {
            EXPECT_EQ(*r, c.value) << c.json;
        }
    }
}

TEST(JsonCoding, PortsAndDisplayIdsAreUnsigned)
{
    // Each unsigned type accepts its maximum and refuses one past it, and negatives are refused.
    EXPECT_TRUE(json::decode<quint16>(parseValue("65535")));
    EXPECT_FALSE(json::decode<quint16>(parseValue("65536")));
    EXPECT_FALSE(json::decode<quint16>(parseValue("-1")));
    EXPECT_TRUE(json::decode<quint32>(parseValue("4294967295")));
    EXPECT_FALSE(json::decode<quint32>(parseValue("4294967296")));
}

TEST(JsonCoding, UuidsWriteUpperCaseAndReadEitherCase)
{
    const QString lower = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    auto id = json::decode<QUuid>(QJsonValue(lower));
    ASSERT_TRUE(id);
    // A lowercase UUID is read, and it is written back in uppercase without braces.
    EXPECT_EQ(json::encode(*id)->toString(), lower.toUpper());
    // The braced form is refused, as is text that is not a UUID.
    EXPECT_FALSE(json::decode<QUuid>(QJsonValue(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"))));
    EXPECT_FALSE(json::decode<QUuid>(QJsonValue(QStringLiteral("not-a-uuid"))));
}

TEST(JsonCoding, NonFiniteNumbersFailEncodingWithKeyPath)
{
    // The inner writer fails on NaN at "gain". Its failure is moved under index 2 and then key
    // "bands", which builds the path bands[2].gain.
    json::ObjectWriter inner;
    inner.put(QLatin1StringView("gain"), std::numeric_limits<double>::quiet_NaN());
    json::ObjectWriter outer;
    outer.failAt(QLatin1StringView("bands"), inner.failure().underIndex(2));
    auto r = outer.finish();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), QStringLiteral("bands[2].gain: cannot encode a non-finite number"));
}

TEST(JsonCoding, ReaderRegimesTreatNullAsAbsent)
{
    const QJsonObject object = QJsonDocument::fromJson(R"({"a":null,"b":1.5,"c":"x"})").object();
    // value() returns the default 7.0 for null. optional() gives nothing. Neither marks the reader
    // as failed.
    json::ObjectReader reader(object);
    EXPECT_EQ(reader.value<double>(QLatin1StringView("a"), 7.0), 7.0);
    EXPECT_FALSE(reader.optional<double>(QLatin1StringView("a")).has_value());
    EXPECT_EQ(reader.required<double>(QLatin1StringView("b")), 1.5);
    EXPECT_TRUE(reader.ok());
    (void)reader.value<double>(QLatin1StringView("c"), 0.0);
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.failure().text(), QStringLiteral("c: expected number but found string"));

    json::ObjectReader strict(object);
    (void)strict.required<double>(QLatin1StringView("a"));
    EXPECT_EQ(strict.failure().path, QStringLiteral("a"));
}

TEST(JsonCoding, BytesAreStrictBase64AndUrlsArePercentEncoded)
{
    // "AAEC" decodes to the three bytes 00 01 02, and "*" is refused as not Base64.
    EXPECT_EQ(*json::decode<QByteArray>(QJsonValue(QStringLiteral("AAEC"))), QByteArray("\x00\x01\x02", 3));
    EXPECT_FALSE(json::decode<QByteArray>(QJsonValue(QStringLiteral("A*EC"))));
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/media/a clip.mov"));
    // The space in the path is written as %20, and reading that text gives back the same URL.
    EXPECT_EQ(json::encode(url)->toString(), QStringLiteral("file:///media/a%20clip.mov"));
    EXPECT_EQ(*json::decode<QUrl>(QJsonValue(QStringLiteral("file:///media/a%20clip.mov"))), url);
    // A cue without media round-trips its empty URL.
    EXPECT_EQ(json::encode(QUrl())->toString(), QString());
    EXPECT_EQ(*json::decode<QUrl>(QJsonValue(QString())), QUrl());
    // A malformed percent escape is refused instead of being read as text.
    EXPECT_FALSE(json::decode<QUrl>(QJsonValue(QStringLiteral("file:///bad%zzpath"))));
    // Decoding is stable through a save: a raw '#' in a fragment once made
    // the URL change on every load.
    for (const char* text : {"file:///a.m#####ov", "file:///clip%20%231.mov", "file:///x?q=1#f"}) {
        // Each URL is decoded, encoded and decoded again, and both results must be equal.
        const QUrl once = *json::decode<QUrl>(QJsonValue(QString::fromLatin1(text)));
        const QUrl twice = *json::decode<QUrl>(*json::encode(once));
        EXPECT_EQ(once, twice) << text;
    }
}

TEST(JsonCoding, FloatsOutOfRangeFailInsteadOfBecomingInfinity)
{
    // 1e300 is finite as a double but too large for a float. It fails with a message naming the
    // 32-bit float range instead of decoding to infinity.
    EXPECT_EQ(*json::decode<float>(parseValue("1.5")), 1.5f);
    auto huge = json::decode<float>(parseValue("1e300"));
    ASSERT_FALSE(huge);
    EXPECT_TRUE(huge.error().contains(QStringLiteral("32-bit float")));
}
