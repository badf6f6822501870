/*
 * Reads and writes one stored point under a key, and looks up a bound output in a routing
 * snapshot. The current stored form is a compact JSON array whose first two elements are numbers.
 * Any other data first logs a decoding error, then either migrates from a dictionary or a
 * non-number array, or falls back to the default. Each of those two outcomes adds a second
 * message. Encoding refuses non-finite coordinates with an error that names the key.
 */
#include "output/OutputRoutingSnapshot.h"
#include "output/StoredPointCoding.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tv;

namespace {

const QString kKey = QStringLiteral("keystoneTR");
// The fallback point; it appears in messages as "(1.0, 0.0)".
const QPointF kDefault(1, 0);

}  // namespace

TEST(StoredPointCoding, ReadingTable)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> data;
        QPointF expected;
        const char* lastMessage;  // null: nothing reported
    };
    // Lower-case x and y win over X and Y. Booleans in an array read as 1 and 0. Fewer than two
    // numbers, a text element, or a missing y all end at the default.
    const Case cases[] = {
        {"nothing stored", std::nullopt, kDefault, nullptr},
        {"the current form", QByteArray("[0.25,0.75]"), QPointF(0.25, 0.75), nullptr},
        {"integers", QByteArray("[1, 0]"), QPointF(1, 0), nullptr},
        {"extra elements are ignored", QByteArray("[0.1,0.2,0.3]"), QPointF(0.1, 0.2), nullptr},
        {"dictionary with upper-case X", QByteArray(R"({"X":0.9,"y":0.1})"), QPointF(0.9, 0.1),
         "[OutputRoutingManager] Successfully migrated keystoneTR from dictionary schema."},
        {"lower case wins over upper", QByteArray(R"({"x":0.2,"X":0.9,"Y":0.4})"), QPointF(0.2, 0.4),
         "[OutputRoutingManager] Successfully migrated keystoneTR from dictionary schema."},
        {"booleans in an array", QByteArray("[true,false]"), QPointF(1, 0),
         "[OutputRoutingManager] Successfully migrated keystoneTR from array schema."},
        {"not JSON", QByteArray("garbage"), kDefault,
         "[OutputRoutingManager] Could not migrate keystoneTR. Falling back to default (1.0, 0.0)."},
        {"a dictionary missing y", QByteArray(R"({"x":0.5})"), kDefault,
         "[OutputRoutingManager] Could not migrate keystoneTR. Falling back to default (1.0, 0.0)."},
        {"an array with a text", QByteArray(R"([0.5,"a"])"), kDefault,
         "[OutputRoutingManager] Could not migrate keystoneTR. Falling back to default (1.0, 0.0)."},
        {"one number", QByteArray("[0.5]"), kDefault,
         "[OutputRoutingManager] Could not migrate keystoneTR. Falling back to default (1.0, 0.0)."},
    };
    for (const Case& c : cases) {
        const output::StoredPointReading reading = output::readStoredPoint(kKey, c.data, kDefault);
        EXPECT_EQ(reading.point, c.expected) << c.what;
        if (c.lastMessage == nullptr) {
            EXPECT_TRUE(reading.messages.isEmpty()) << c.what;
            continue;
        }
        // Every case that reports anything reports exactly two messages: the decoding error, then
        // the migration outcome.
        ASSERT_EQ(reading.messages.size(), 2) << c.what;
        EXPECT_TRUE(reading.messages[0].startsWith(QStringLiteral("[OutputRoutingManager] Error decoding keystoneTR: ")))
            << c.what;
        EXPECT_TRUE(reading.messages[0].endsWith(QStringLiteral(". Attempting migration..."))) << c.what;
        EXPECT_EQ(reading.messages[1], QString::fromUtf8(c.lastMessage)) << c.what;
    }
}

TEST(StoredPointCoding, EncodingRoundTripsAndRefusesNonFinite)
{
    const model::Result<QByteArray> data = output::encodeStoredPoint(kKey, QPointF(0.125, 1));
    ASSERT_TRUE(data);
    // The encoding has no spaces, and 1.0 is written as "1".
    EXPECT_EQ(*data, QByteArray("[0.125,1]"));
    EXPECT_EQ(output::readStoredPoint(kKey, *data, kDefault).point, QPointF(0.125, 1));
    const model::Result<QByteArray> bad =
        output::encodeStoredPoint(kKey, QPointF(std::numeric_limits<double>::infinity(), 0));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().startsWith(QStringLiteral("[OutputRoutingManager] Error encoding keystoneTR to UserDefaults: ")));
}

TEST(StoredPointCoding, PointDescriptionHasADecimalPlace)
{
    // Whole numbers gain ".0"; other values keep their digits, as in 0.25.
    EXPECT_EQ(output::pointDescription(QPointF(0, 1)), QStringLiteral("(0.0, 1.0)"));
    EXPECT_EQ(output::pointDescription(QPointF(0.25, -3)), QStringLiteral("(0.25, -3.0)"));
}

// A pointer into canvasDisplays is returned only for indices from 0 up to size - 1. Here size is
// 2, so nullopt, -1 and 2 all give null.
TEST(OutputRoutingSnapshot, BoundOutputOnlyForIndicesInTheList)
{
    output::OutputRoutingSnapshot snapshot;
    snapshot.canvasDisplays.resize(2);
    snapshot.canvasDisplays[1].name = QStringLiteral("Output 2");
    EXPECT_EQ(snapshot.boundOutput(std::nullopt), nullptr);
    EXPECT_EQ(snapshot.boundOutput(-1), nullptr);
    EXPECT_EQ(snapshot.boundOutput(2), nullptr);
    ASSERT_NE(snapshot.boundOutput(1), nullptr);
    EXPECT_EQ(snapshot.boundOutput(1)->name, QStringLiteral("Output 2"));
}
