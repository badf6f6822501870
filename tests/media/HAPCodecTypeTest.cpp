/*
 * Checks the HAPCodecType helpers against one table with a row per codec: its enum case, raw
 * string, four-character code, display name and whether it carries alpha. The first test walks
 * every row through every conversion in both directions, by index against kAllHAPCodecTypes. The
 * other tests pin down how strict each parser is. Four-character codes accept only a lower-cased
 * first letter, raw strings must match exactly, and display-name lookup trims whitespace and
 * ignores case but needs the whole name.
 */
#include "media/HAPCodecType.h"

#include <gtest/gtest.h>

namespace tv::media {
namespace {

// Packs four characters big-endian, with the first character in the top byte, so code("Hap1") puts
// 'H' in bits 24 to 31. Each char goes through uint8_t first so that a byte with its high bit set
// cannot sign-extend into the upper bits.
constexpr std::uint32_t code(const char (&text)[5])
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16)
           | (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

struct CodecRow {
    HAPCodecType codec;
    const char* raw;
    std::uint32_t fourCC;
    const char* display;
    bool alpha;
};

// Row order must match kAllHAPCodecTypes, since the first test compares them by index.
const CodecRow kRows[] = {
    {HAPCodecType::hap1, "Hap1", code("Hap1"), "HAP (DXT1)", false},
    {HAPCodecType::hapAlpha, "Hap5", code("Hap5"), "HAP Alpha (DXT5)", true},
    {HAPCodecType::hapQ, "HapY", code("HapY"), "HAP Q (YCoCg)", false},
    {HAPCodecType::hapQAlpha, "HapM", code("HapM"), "HAP Q Alpha", true},
    {HAPCodecType::hapAlphaOnly, "HapA", code("HapA"), "HAP Alpha (BC4)", true},
    {HAPCodecType::hap7, "Hap7", code("Hap7"), "HAP 7 (BC7)", true},
};

TEST(HAPCodecType, ColumnsOfEveryCase)
{
    ASSERT_EQ(kAllHAPCodecTypes.size(), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const CodecRow& row = kRows[i];
        EXPECT_EQ(kAllHAPCodecTypes[i], row.codec);
        EXPECT_EQ(toString(row.codec), row.raw);
        EXPECT_EQ(fourCC(row.codec), row.fourCC);
        EXPECT_EQ(displayName(row.codec), row.display);
        EXPECT_EQ(hasAlpha(row.codec), row.alpha);
        EXPECT_EQ(hapCodecTypeFromString(row.raw), row.codec);
        EXPECT_EQ(hapCodecTypeFromFourCC(row.fourCC), row.codec);
        // Bit 29 is 0x20 in the top byte, which holds the first letter, so this turns 'H' into 'h'
        // and the lookup must still succeed.
        EXPECT_EQ(hapCodecTypeFromFourCC(row.fourCC | 0x20000000u), row.codec) << "lower-case first letter";
    }
}

TEST(HAPCodecType, FourCCAcceptsNoOtherCaseChange)
{
    // Changing the case of any letter other than the first, or passing an unrelated code, must
    // give no codec.
    for (std::uint32_t other : {code("HAP1"), code("hAP1"), code("HaP1"), code("hapy"), code("avc1"), 0u})
        EXPECT_FALSE(hapCodecTypeFromFourCC(other).has_value()) << std::hex << other;
}

TEST(HAPCodecType, RawValueMatchIsExact)
{
    for (const char* other : {"hap1", "HAP1", " Hap1", "Hap", "HAP (DXT1)"})
        EXPECT_FALSE(hapCodecTypeFromString(QString::fromLatin1(other)).has_value()) << other;
}

TEST(HAPCodecType, NameMatchTrimsAndIgnoresCase)
{
    struct Case {
        const char* name;
        std::optional<HAPCodecType> codec;
    };
    // Only whole names match: "HAP Q" is a prefix of "HAP Q Alpha" yet matches nothing, while the
    // raw value "HAPY" and the unspaced "hap7" do resolve.
    const Case cases[] = {
        {"hap q alpha", HAPCodecType::hapQAlpha},
        {"  hap alpha (bc4)\n", HAPCodecType::hapAlphaOnly},
        {"\tHAPY \r\n", HAPCodecType::hapQ},
        {"hap7", HAPCodecType::hap7},
        {"HAP 7 (bc7)", HAPCodecType::hap7},
        {"HAP", std::nullopt},
        {"HAP Q", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hapCodecTypeFromName(QString::fromLatin1(c.name)), c.codec) << c.name;
}

}  // namespace
}  // namespace tv::media
