/*
 * Checks SMPTETimecode, which holds hours, minutes, seconds and frames with an LTCFrameRate,
 * through text formatting, conversion to seconds, parsing, comparison and JSON coding, and checks
 * the lookup of a rate from frames per second. Parsing clamps fields to the chosen rate, while
 * decoding keeps stored values unchanged.
 */
#include "model/SMPTETimecode.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace tv::model;

namespace {

QJsonValue parseSMPTETimecode(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Arguments follow the brace-initialisation order of SMPTETimecode: hours, minutes, seconds,
// frames, then rate.
SMPTETimecode tc(qint64 h, qint64 m, qint64 s, qint64 f, LTCFrameRate rate) { return {h, m, s, f, rate}; }

}  // namespace

TEST(SMPTETimecode, TextAndSeconds)
{
    const SMPTETimecode a = tc(1, 2, 3, 4, LTCFrameRate::fps25);
    EXPECT_EQ(a.text(), QStringLiteral("01:02:03:04"));
    // Seconds are hours * 3600 + minutes * 60 + seconds + frames / fps, so 3723 + 4 / 25 =
    // 3723.16. At 29.97, 29 frames give about 0.9676, and 10 hours with no frames stay exactly
    // 36000.
    EXPECT_DOUBLE_EQ(a.totalSeconds(), 3723.16);
    EXPECT_DOUBLE_EQ(tc(10, 0, 0, 0, LTCFrameRate::fps2997).totalSeconds(), 36000.0);
    EXPECT_NEAR(tc(0, 0, 0, 29, LTCFrameRate::fps2997).totalSeconds(), 0.9676, 1e-4);
    // Fields other than hours pad to two digits; hours widen past two digits and keep a minus
    // sign.
    EXPECT_EQ(tc(123, 4, 5, 6, LTCFrameRate::fps30).text(), QStringLiteral("123:04:05:06"));
    EXPECT_EQ(tc(-1, 0, 0, 0, LTCFrameRate::fps30).text(), QStringLiteral("-1:00:00:00"));
}

TEST(SMPTETimecode, HugeDecodedValuesDoNotOverflow)
{
    // Regression: hours near the 64-bit limit overflowed the whole-second sum.
    const qint64 big = std::numeric_limits<qint64>::max();
    const double seconds = tc(big, big, big, 0, LTCFrameRate::fps24).totalSeconds();
    // 3661 times the largest qint64 is about 3.38e22, a value no qint64 can hold, so the sum must
    // be formed in floating point.
    EXPECT_GT(seconds, 3.0e22);
}

TEST(SMPTETimecode, ParsingClampsToTheRate)
{
    struct Case {
        const char* text;
        LTCFrameRate rate;
        const char* expected;  // null: no value
    };
    // Hours clamp to 23, minutes and seconds to 59, and frames to 23, 24, 29 and 29 for 24, 25,
    // 29.97 and 30. Empty fields, non-numeric fields and fields starting with a blank are skipped.
    // A negative field clamps to 0, and exactly four usable fields are required.
    const Case cases[] = {
        {"25:61:75:40", LTCFrameRate::fps24, "23:59:59:23"},
        {"25:61:75:40", LTCFrameRate::fps25, "23:59:59:24"},
        {"25:61:75:40", LTCFrameRate::fps2997, "23:59:59:29"},
        {"25:61:75:40", LTCFrameRate::fps30, "23:59:59:29"},
        {"01:02:03:04", LTCFrameRate::fps25, "01:02:03:04"},
        {"01::02:03:04", LTCFrameRate::fps25, "01:02:03:04"},
        {"01:xx:02:03:04", LTCFrameRate::fps25, "01:02:03:04"},
        {"01: 02:03:04:05", LTCFrameRate::fps25, "01:03:04:05"},
        {"-5:+3:00:00", LTCFrameRate::fps25, "00:03:00:00"},
        {"01:02:03:04:05", LTCFrameRate::fps25, nullptr},
        {"01:02:03", LTCFrameRate::fps25, nullptr},
        {"", LTCFrameRate::fps25, nullptr},
        {"01: 02:03:04", LTCFrameRate::fps25, nullptr},
        {"1;2;3;4", LTCFrameRate::fps25, nullptr},
    };
    for (const Case& c : cases) {
        const auto parsed = SMPTETimecode::parse(QString::fromUtf8(c.text), c.rate);
        if (c.expected == nullptr) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->text(), QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(parsed->frameRate, c.rate);
    }
}

TEST(SMPTETimecode, EqualityNeedsTheSameRateAndOrderingUsesSeconds)
{
    const SMPTETimecode at25 = tc(0, 0, 1, 0, LTCFrameRate::fps25);
    const SMPTETimecode at30 = tc(0, 0, 1, 0, LTCFrameRate::fps30);
    // Equality needs matching rates, but ordering compares totalSeconds, so one second at 25 and
    // at 30 are unequal, neither is less, and both <= and >= hold.
    EXPECT_NE(at25, at30);
    EXPECT_FALSE(at25 < at30);
    EXPECT_FALSE(at30 < at25);
    EXPECT_TRUE(at25 <= at30);
    EXPECT_TRUE(at25 >= at30);
    const SMPTETimecode later = tc(0, 0, 1, 1, LTCFrameRate::fps25);
    EXPECT_TRUE(at25 < later);
    EXPECT_TRUE(later > at25);
    EXPECT_FALSE(later <= at25);
    EXPECT_EQ(at25, tc(0, 0, 1, 0, LTCFrameRate::fps25));
}

TEST(LTCFrameRate, RatesByExactValue)
{
    EXPECT_EQ(ltcFrameRateFromFps(29.97), LTCFrameRate::fps2997);
    EXPECT_EQ(ltcFrameRateFromFps(24.0), LTCFrameRate::fps24);
    EXPECT_EQ(ltcFrameRateFromFps(25.0), LTCFrameRate::fps25);
    EXPECT_EQ(ltcFrameRateFromFps(30.0), LTCFrameRate::fps30);
    // Only exact values map to a rate: 29.970001, 23.976 and NaN give no value.
    EXPECT_FALSE(ltcFrameRateFromFps(29.970001));
    EXPECT_FALSE(ltcFrameRateFromFps(23.976));
    EXPECT_FALSE(ltcFrameRateFromFps(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(kAllLTCFrameRates.front(), LTCFrameRate::fps24);
    EXPECT_EQ(kAllLTCFrameRates.back(), LTCFrameRate::fps30);
}

TEST(SMPTETimecode, JsonRoundTrip)
{
    for (LTCFrameRate rate : kAllLTCFrameRates) {
        const SMPTETimecode original = tc(1, 2, 3, 4, rate);
        auto encoded = original.toJson();
        ASSERT_TRUE(encoded);
        const QByteArray text = QJsonDocument(encoded->toObject()).toJson(QJsonDocument::Compact);
        auto decoded = SMPTETimecode::fromJson(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(decoded) << decoded.error().toStdString();
        EXPECT_EQ(*decoded, original);
    }
    auto encoded = tc(0, 0, 0, 0, LTCFrameRate::fps2997).toJson();
    // The rate is written as its frames-per-second number rather than as a case name.
    EXPECT_EQ(encoded->toObject().value(QLatin1StringView("frameRate")).toDouble(), 29.97);
}

TEST(SMPTETimecode, DecodingFailures)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // Messages start with the key. A null counts as missing, a fraction is not an integer, and a
    // rate must be one of the four known numbers.
    const Case cases[] = {
        {R"({"hours":1,"minutes":2,"seconds":3,"frames":4,"frameRate":50})",
         "frameRate: 50 is not a valid LTCFrameRate"},
        {R"({"hours":1,"minutes":2,"seconds":3,"frames":4,"frameRate":"25"})",
         "frameRate: expected number but found string"},
        {R"({"hours":1,"minutes":2,"seconds":3,"frameRate":25})", "frames: required key is missing or null"},
        {R"({"hours":null,"minutes":2,"seconds":3,"frames":4,"frameRate":25})",
         "hours: required key is missing or null"},
        {R"({"hours":1.5,"minutes":2,"seconds":3,"frames":4,"frameRate":25})",
         "hours: expected an integer but found 1.5"},
    };
    for (const Case& c : cases) {
        auto r = SMPTETimecode::fromJson(parseSMPTETimecode(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error));
    }
    // Values outside the usual ranges decode as they are.
    auto wide = SMPTETimecode::fromJson(parseSMPTETimecode(R"({"hours":99,"minutes":75,"seconds":-1,"frames":80,"frameRate":24})"));
    ASSERT_TRUE(wide) << wide.error().toStdString();
    // The decoded value equals one built directly from the same fields, with none of the clamping
    // that parse applies.
    EXPECT_EQ(*wide, tc(99, 75, -1, 80, LTCFrameRate::fps24));
}
