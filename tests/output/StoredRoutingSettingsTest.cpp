/*
 * Reads every routing setting from a defaults store into one StoredRoutingSettings. Values of the
 * wrong stored kind fall back to the default. Counts are clamped, and enum strings must match
 * exactly. Points go through the stored-point reading, and its messages are passed on. Canvas
 * displays encode as one compact JSON array, and encoding fails on non-finite values.
 */
#include "model/CanvasDisplayConfig.h"
#include "output/StoredRoutingSettings.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>

using namespace tv;
namespace keys = output::routingKeys;

// A fresh temporary store holds nothing, so every field reads as its default and nothing is
// reported.
TEST(StoredRoutingSettings, FreshInstallReadsTheDefaults)
{
    const auto defaults = platform::UserDefaults::temporary();
    const output::StoredRoutingReading reading = output::readStoredRoutingSettings(*defaults);
    EXPECT_EQ(reading.settings, output::StoredRoutingSettings{});
    EXPECT_TRUE(reading.messages.isEmpty());
}

// The stored string "2" is not an integer, so the Syphon index is unset. The 40 columns are
// clamped to 16, and the -3 rows to 1. A real stored for the integer width gives the default 1920,
// while an integer stored for the real blend power reads as 2.0.
TEST(StoredRoutingSettings, StoredValuesWrongKindsAndClamping)
{
    const auto d = platform::UserDefaults::temporary();
    ASSERT_TRUE(d->setInteger(keys::ndiBoundOutputIndex, 2));
    ASSERT_TRUE(d->setString(keys::syphonBoundOutputIndex, QStringLiteral("2")));  // wrong kind: none
    ASSERT_TRUE(d->setInteger(keys::canvasGridColumns, 40));
    ASSERT_TRUE(d->setInteger(keys::canvasGridRows, -3));
    ASSERT_TRUE(d->setDouble(keys::customCanvasWidth, 1280.0));  // a real: the default
    ASSERT_TRUE(d->setInteger(keys::edgeBlendPower, 2));          // an integer reads as a real
    ASSERT_TRUE(d->setString(keys::canvasDistributionMode, QStringLiteral("split / tile (video wall)")));
    ASSERT_TRUE(d->setString(keys::warpMode, QStringLiteral("Bezier")));
    ASSERT_TRUE(d->setString(keys::videoWallGravity, QStringLiteral("Fill")));
    ASSERT_TRUE(d->setString(keys::decklinkFormatPreset, QStringLiteral("720p60")));
    ASSERT_TRUE(d->setData(keys::keystoneTR, QByteArray(R"({"X":0.9,"y":0.1})")));
    ASSERT_TRUE(d->setBool(keys::isKeystoneEnabled, true));
    const output::StoredRoutingReading reading = output::readStoredRoutingSettings(*d);
    const output::StoredRoutingSettings& s = reading.settings;
    EXPECT_EQ(s.ndiBoundOutputIndex, 2);
    EXPECT_EQ(s.syphonBoundOutputIndex, std::nullopt);
    EXPECT_EQ(s.canvasGridColumns, 16);
    EXPECT_EQ(s.canvasGridRows, 1);
    EXPECT_EQ(s.customCanvasWidth, 1920);
    EXPECT_EQ(s.edgeBlendPower, 2.0);
    // "split / tile (video wall)" differs in case from the accepted text, so it falls back to
    // independentMatrix.
    EXPECT_EQ(s.canvasDistributionMode, model::CanvasDistributionMode::independentMatrix);
    EXPECT_EQ(s.warpMode, model::WarpMode::bezier);
    // The stored "Fill" reads as fit.
    EXPECT_EQ(s.videoWallGravity, model::VideoWallGravity::fit);
    EXPECT_EQ(s.decklinkFormatPreset, QStringLiteral("720p60"));
    EXPECT_EQ(s.keystoneTR, QPointF(0.9, 0.1));
    EXPECT_TRUE(s.isKeystoneEnabled);
    // Both messages come from the keystoneTR migration, the only non-array point stored.
    ASSERT_EQ(reading.messages.size(), 2);
    EXPECT_EQ(reading.messages[1],
              QStringLiteral("[OutputRoutingManager] Successfully migrated keystoneTR from dictionary schema."));

    // The exact capitalisation selects videoWall.
    ASSERT_TRUE(d->setString(keys::canvasDistributionMode, QStringLiteral("Split / Tile (Video Wall)")));
    EXPECT_EQ(output::readStoredRoutingSettings(*d).settings.canvasDistributionMode,
              model::CanvasDistributionMode::videoWall);
}

TEST(StoredRoutingSettings, CanvasDisplaysEncodeAsCompactJsonAndNonFiniteFails)
{
    model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.name = QStringLiteral("Output 1");
    display.resolution = QStringLiteral("1920 x 1080");
    const model::Result<QByteArray> data = output::encodeCanvasDisplays({display});
    ASSERT_TRUE(data);
    // Compact JSON: the whole array sits on one line.
    EXPECT_FALSE(data->contains('\n'));
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    ASSERT_TRUE(document.isArray());
    const model::Result<model::CanvasDisplayConfig> back = model::CanvasDisplayConfig::fromJson(document.array().at(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, display);

    // A NaN slice width makes the whole list fail to encode.
    display.sliceWidth = std::numeric_limits<double>::quiet_NaN();
    const model::Result<QByteArray> bad = output::encodeCanvasDisplays({display});
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().startsWith(QStringLiteral("[OutputRoutingManager] Error encoding canvasDisplays to UserDefaults: ")));
}
