/*
 * Checks how ParametricEQBand, a value of frequency, gain, q and an enabled flag, is coded to
 * JSON, compared for equality and hashed. Round trips pass the encoded value through compact JSON
 * text and parse it again before decoding. This ensures each float comes back exactly after being
 * written out as a decimal number. Decoding tests give the exact error for each missing, null or
 * wrongly typed key.
 */
#include "model/ParametricEQBand.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tv::model;

namespace {

// Returns an empty object for text that is not a JSON object.
QJsonValue parseParametricEQBand(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Serializes to compact text and parses it back, as a stored document would be. Decoding then sees
// the number as it was read from text, not the in-memory double.
QJsonValue roundTripThroughText(const QJsonValue& value)
{
    const QByteArray text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QJsonDocument::fromJson(text).object();
}

}  // namespace

TEST(ParametricEQBand, RoundTripsEveryFiniteValueExactly)
{
    // Covers signed zero, the largest finite float, the smallest normal float, a subnormal float,
    // and values with no short decimal form.
    const float values[] = {0.0F,   -0.0F,   1.0F,    0.1F, 63.999996F, 1000.5F, -24.0F, 3.4028235e38F,
                            1.17549435e-38F, 1.0e-45F, 20000.0F, 0.70710677F};
    for (float f : values) {
        // Gain is the negation of f and q is half of f, so the three float fields differ.
        // isEnabled is true only when f is above 1.
        const ParametricEQBand band(f, -f, f * 0.5F, f > 1.0F);
        auto encoded = band.toJson();
        ASSERT_TRUE(encoded) << f;
        auto decoded = ParametricEQBand::fromJson(roundTripThroughText(*encoded));
        ASSERT_TRUE(decoded) << decoded.error().toStdString();
        EXPECT_EQ(*decoded, band) << f;
    }
}

TEST(ParametricEQBand, WritesAllFourKeys)
{
    auto encoded = ParametricEQBand(250.0F, -3.5F, 0.7F, false).toJson();
    ASSERT_TRUE(encoded);
    const QJsonObject object = encoded->toObject();
    EXPECT_EQ(object.size(), 4);
    EXPECT_DOUBLE_EQ(object.value(QLatin1StringView("frequency")).toDouble(), 250.0);
    EXPECT_DOUBLE_EQ(object.value(QLatin1StringView("gain")).toDouble(), -3.5);
    // Compared exactly with 0.7F widened to double, because 0.7F is not exactly 0.7.
    EXPECT_EQ(object.value(QLatin1StringView("q")).toDouble(), static_cast<double>(0.7F));
    EXPECT_EQ(object.value(QLatin1StringView("isEnabled")), QJsonValue(false));
}

TEST(ParametricEQBand, SignedZeroGainsAreEqualAndHashAlike)
{
    const ParametricEQBand positive(1000.0F, 0.0F, 1.0F, true);
    const ParametricEQBand negative(1000.0F, -0.0F, 1.0F, true);
    // A gain of +0 and one of -0 compare equal as floats, so they must also hash alike for hashing
    // to agree with equality; 7 is the seed.
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(qHash(positive, 7), qHash(negative, 7));
    EXPECT_NE(positive, ParametricEQBand(1000.0F, 0.0F, 1.0F, false));
    EXPECT_NE(qHash(positive), qHash(ParametricEQBand(1000.0F, 1.0F, 1.0F, true)));
}

TEST(ParametricEQBand, DecodingRequiresEveryKeyWithItsType)
{
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"frequency":100,"gain":0,"q":1})", "isEnabled: required key is missing or null"},
        {R"({"frequency":100,"gain":0,"q":1,"isEnabled":null})", "isEnabled: required key is missing or null"},
        {R"({"gain":0,"q":1,"isEnabled":true})", "frequency: required key is missing or null"},
        {R"({"frequency":"100","gain":0,"q":1,"isEnabled":true})", "frequency: expected number but found string"},
        {R"({"frequency":100,"gain":0,"q":1,"isEnabled":1})", "isEnabled: expected Boolean but found number"},
        {R"({"frequency":100,"gain":null,"q":1,"isEnabled":true})", "gain: required key is missing or null"},
    };
    for (const Case& c : cases) {
        auto r = ParametricEQBand::fromJson(parseParametricEQBand(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.json;
    }
    // A value that is not an object fails to decode.
    EXPECT_FALSE(ParametricEQBand::fromJson(QJsonValue(3)));
}

TEST(ParametricEQBand, UnknownKeysAreIgnored)
{
    auto r = ParametricEQBand::fromJson(parseParametricEQBand(R"({"frequency":8000,"gain":6,"q":2,"isEnabled":true,"id":"x"})"));
    ASSERT_TRUE(r) << r.error().toStdString();
    EXPECT_EQ(*r, ParametricEQBand(8000.0F, 6.0F, 2.0F, true));
}

TEST(ParametricEQBand, NonFiniteNumbersAreNotWritten)
{
    auto r = ParametricEQBand(std::numeric_limits<float>::infinity(), 0.0F, 1.0F, true).toJson();
    ASSERT_FALSE(r);
    // Encoding fails instead of writing infinity, and the failure's path names the field.
    EXPECT_EQ(r.failure().path, QStringLiteral("frequency"));
}
