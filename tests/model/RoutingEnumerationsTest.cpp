/*
 * Checks the raw text, hashing, string coding and JSON coding of the routing enumerations, along
 * with the display titles of resolution presets and output signal types. A shared helper walks
 * each kAll array against a list of texts in the same order, so the arrays and texts must line up
 * case by case.
 */
#include "model/CanvasDistributionMode.h"
#include "model/CanvasResolutionPreset.h"
#include "model/JsonCoding.h"
#include "model/OutputSignalType.h"
#include "model/VideoWallGravity.h"
#include "model/WarpMode.h"

#include <gtest/gtest.h>

using namespace tv::model;

namespace {

// Every case is rebuilt from its own raw text, and through JSON.
template <typename E, size_t N>
void expectRawTextsRoundTrip(const std::array<E, N>& cases, const std::array<const char*, N>& texts)
{
    for (size_t i = 0; i < N; ++i) {
        EXPECT_EQ(toString(cases[i]), QString::fromUtf8(texts[i]));
        // A case hashes like its raw text under the same seed.
        EXPECT_EQ(qHash(cases[i], 7), qHash(QString::fromUtf8(texts[i]), 7)) << texts[i];
        // The null pointer of type E* only selects the fromString overload for that enumeration.
        EXPECT_EQ(fromString(QString::fromUtf8(texts[i]), static_cast<E*>(nullptr)), cases[i]) << texts[i];
        // The encode result is dereferenced directly, so every case must encode without error.
        auto decoded = json::decode<E>(*json::encode(cases[i]));
        ASSERT_TRUE(decoded) << texts[i];
        EXPECT_EQ(*decoded, cases[i]);
    }
}

}  // namespace

TEST(RoutingEnumerations, RawTextsInDeclarationOrder)
{
    expectRawTextsRoundTrip(kAllVideoWallGravities, std::array<const char*, 4>{"fit", "fill", "stretch", "custom"});
    expectRawTextsRoundTrip(kAllCanvasDistributionModes,
                            std::array<const char*, 2>{"Independent Matrix", "Split / Tile (Video Wall)"});
    expectRawTextsRoundTrip(kAllWarpModes, std::array<const char*, 2>{"Perspective", "Bezier"});
    // Preset texts are sizes with a lowercase x, except for the final Custom.
    expectRawTextsRoundTrip(kAllCanvasResolutionPresets,
                            std::array<const char*, 12>{"1920x1080", "3840x2160", "2560x1440", "1920x1200",
                                                        "1280x720", "4096x2160", "3440x1440", "1080x1920",
                                                        "1080x1080", "3840x1080", "5760x1080", "Custom"});
    expectRawTextsRoundTrip(kAllOutputSignalTypes, std::array<const char*, 3>{"color", "fill", "key"});
}

TEST(RoutingEnumerations, NearMissTextsNameNoCase)
{
    // Matching is exact and case-sensitive; 1920 x 1080 fails here even though
    // parseResolutionString accepts that spelling.
    EXPECT_FALSE(fromString(u"Fit", static_cast<VideoWallGravity*>(nullptr)));
    EXPECT_FALSE(fromString(u"1920 x 1080", static_cast<CanvasResolutionPreset*>(nullptr)));
    EXPECT_FALSE(fromString(u"perspective", static_cast<WarpMode*>(nullptr)));
    EXPECT_FALSE(fromString(u"KEY", static_cast<OutputSignalType*>(nullptr)));
    auto r = json::decode<CanvasDistributionMode>(QJsonValue(QStringLiteral("Video Wall")));
    ASSERT_FALSE(r);
    // A JSON string that names no case fails with the quoted text followed by the enumeration's
    // name.
    EXPECT_EQ(r.error(), QStringLiteral("\"Video Wall\" is not a valid CanvasDistributionMode"));
}

TEST(RoutingEnumerations, ResolutionPresetTitlesUseTheMultiplicationSign)
{
    // Titles use the multiplication sign U+00D7 where raw texts use x; 1920x1200 takes its size as
    // its short title.
    EXPECT_EQ(displayName(CanvasResolutionPreset::r1920x1080), QStringLiteral("1080p Full HD (1920\u00D71080)"));
    EXPECT_EQ(shortTitle(CanvasResolutionPreset::r1920x1080), QStringLiteral("1080p HD"));
    EXPECT_EQ(shortTitle(CanvasResolutionPreset::r1920x1200), QStringLiteral("1920\u00D71200"));
    EXPECT_EQ(displayName(CanvasResolutionPreset::r5760x1080), QStringLiteral("Triple 1080p Blend (5760\u00D71080)"));
    EXPECT_EQ(displayName(CanvasResolutionPreset::custom), QStringLiteral("Custom Resolution"));
    for (const auto preset : kAllCanvasResolutionPresets) {
        EXPECT_FALSE(displayName(preset).isEmpty());
        EXPECT_FALSE(shortTitle(preset).isEmpty());
    }
}

TEST(OutputSignalType, TitlesAndTheColourFallback)
{
    EXPECT_EQ(title(OutputSignalType::color), QStringLiteral("Full Composite (RGB+A)"));
    EXPECT_EQ(title(OutputSignalType::fillOnly), QStringLiteral("Fill Only (Solid RGB)"));
    EXPECT_EQ(title(OutputSignalType::keyOnly), QStringLiteral("Key Matte Only (Alpha as Grayscale)"));
    // Only the exact raw texts key and fill select those types; any other text, a different letter
    // case or no text at all falls back to color.
    EXPECT_EQ(signalTypeOrColor(QStringLiteral("key")), OutputSignalType::keyOnly);
    EXPECT_EQ(signalTypeOrColor(QStringLiteral("fill")), OutputSignalType::fillOnly);
    EXPECT_EQ(signalTypeOrColor(QStringLiteral("KEY")), OutputSignalType::color);
    EXPECT_EQ(signalTypeOrColor(std::nullopt), OutputSignalType::color);
}
