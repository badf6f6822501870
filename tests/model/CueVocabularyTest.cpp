/*
 * Checks the cue vocabulary enums and the theme palette. MediaType, CueColor and AppTheme must
 * satisfy NamedEnum, map to exact-case names in declaration order, and hash so that a QSet
 * collapses equal values. Each cue colour tag has a fixed display colour, and each theme has fixed
 * background, surface and panel colours at brightness 0. Brightness lifts theme colours except in
 * light mode. Tests that set the module-wide brightness restore it through BrightnessGuard, so
 * later tests see the old value. The supported extension sets are checked for size, lower-case
 * entries and the relation between still images and image sequences.
 */
#include "model/AppTheme.h"
#include "model/CueColor.h"
#include "model/JsonCoding.h"
#include "model/MediaType.h"
#include "model/SupportedMediaFormats.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tv::model;

// Checked at compile time, so an enum that fails the concept stops the build before any test runs.
static_assert(json::NamedEnum<MediaType>);
static_assert(json::NamedEnum<CueColor>);
static_assert(json::NamedEnum<AppTheme>);

namespace {

// Colour channels allow 1e-12 for rounding in the brightness arithmetic, while alpha uses
// EXPECT_DOUBLE_EQ (within 4 ULPs), since adjustment leaves alpha unchanged.
void expectColorNear(const RgbaColor& actual, const RgbaColor& expected, const char* what)
{
    EXPECT_NEAR(actual.red, expected.red, 1e-12) << what;
    EXPECT_NEAR(actual.green, expected.green, 1e-12) << what;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-12) << what;
    EXPECT_DOUBLE_EQ(actual.alpha, expected.alpha) << what;
}

// Restores the module-wide brightness after a test changes it.
class BrightnessGuard {
public:
    // Reads the brightness at construction and writes it back in the destructor, so the value is
    // restored however the test exits; with copying deleted, each saved value is restored by one
    // guard.
    BrightnessGuard() : saved_(AppThemeBrightness::currentBrightness()) {}
    ~BrightnessGuard() { AppThemeBrightness::setCurrentBrightness(saved_); }
    BrightnessGuard(const BrightnessGuard&) = delete;
    BrightnessGuard& operator=(const BrightnessGuard&) = delete;

private:
    double saved_;
};

}  // namespace

TEST(MediaType, EveryKindRoundTripsThroughItsJsonName)
{
    const char* names[] = {"video",      "audio",     "image",         "imageSequence", "wait",
                           "group",      "composition", "ndiInput",    "lowerThird",    "captureDevice",
                           "syphonInput", "generator", "trackRouter"};
    // Stops the loop from indexing past names when a media type is added.
    ASSERT_EQ(std::size(names), kAllMediaTypes.size());
    for (size_t i = 0; i < kAllMediaTypes.size(); ++i) {
        EXPECT_EQ(toString(kAllMediaTypes[i]), QLatin1StringView(names[i]));
        auto decoded = json::decode<MediaType>(QJsonValue(QString::fromLatin1(names[i])));
        ASSERT_TRUE(decoded) << names[i];
        EXPECT_EQ(*decoded, kAllMediaTypes[i]);
        auto encoded = json::encode(kAllMediaTypes[i]);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->toString(), QLatin1StringView(names[i]));
    }
}

TEST(MediaType, NamesAreCaseSensitiveAndUnknownNamesFailDecoding)
{
    // The typed null pointer only picks the MediaType overload; an upper-case first letter and a
    // lower-cased camel name both fail.
    EXPECT_FALSE(fromString(u"Video", static_cast<MediaType*>(nullptr)));
    EXPECT_FALSE(fromString(u"imagesequence", static_cast<MediaType*>(nullptr)));
    auto r = json::decode<MediaType>(QJsonValue(QStringLiteral("Video")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), QStringLiteral("\"Video\" is not a valid MediaType"));
    // A number is not accepted as a media type.
    EXPECT_FALSE(json::decode<MediaType>(QJsonValue(3)));
}

TEST(CueColor, TagsHaveTheirDisplayColours)
{
    struct Case {
        CueColor tag;
        const char* name;
        RgbaColor color;
    };
    // Table order must match kAllCueColors, which the loop checks as declaration order.
    const Case cases[] = {
        {CueColor::none, "none", {0, 0, 0, 0}},
        {CueColor::red, "red", {0.90, 0.28, 0.28, 1}},
        {CueColor::orange, "orange", {0.95, 0.55, 0.15, 1}},
        {CueColor::yellow, "yellow", {0.95, 0.85, 0.10, 1}},
        {CueColor::green, "green", {0.25, 0.80, 0.40, 1}},
        {CueColor::blue, "blue", {0.20, 0.55, 0.95, 1}},
        {CueColor::purple, "purple", {0.65, 0.30, 0.95, 1}},
        {CueColor::pink, "pink", {0.95, 0.35, 0.70, 1}},
    };
    ASSERT_EQ(std::size(cases), kAllCueColors.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(kAllCueColors[i], c.tag) << "declaration order";
        EXPECT_EQ(toString(c.tag), QLatin1StringView(c.name));
        EXPECT_EQ(fromString(QString::fromLatin1(c.name), static_cast<CueColor*>(nullptr)), c.tag);
        EXPECT_EQ(color(c.tag), c.color) << c.name;
    }
    // none is fully transparent, so it draws nothing whatever its RGB values.
    EXPECT_EQ(color(CueColor::none).alpha, 0.0) << "none draws nothing";
    EXPECT_FALSE(fromString(u"Red", static_cast<CueColor*>(nullptr)));
}

TEST(AppTheme, TitlesReadExactly)
{
    const char* titles[] = {"Dark Mode", "Dusk", "Sunset", "Light Mode", "Bluish", "Greenish", "Tint"};
    ASSERT_EQ(std::size(titles), kAllAppThemes.size());
    for (size_t i = 0; i < kAllAppThemes.size(); ++i) {
        EXPECT_EQ(toString(kAllAppThemes[i]), QLatin1StringView(titles[i]));
        EXPECT_EQ(fromString(QString::fromLatin1(titles[i]), static_cast<AppTheme*>(nullptr)), kAllAppThemes[i]);
    }
    EXPECT_FALSE(fromString(u"dark mode", static_cast<AppTheme*>(nullptr)));
    EXPECT_FALSE(fromString(u"DarkMode", static_cast<AppTheme*>(nullptr)));
    EXPECT_FALSE(fromString(u"darkMode", static_cast<AppTheme*>(nullptr)));
    EXPECT_EQ(*json::decode<AppTheme>(QJsonValue(QStringLiteral("Dark Mode"))), AppTheme::darkMode);
}

TEST(AppTheme, EqualValuesHashAlike)
{
    // Duplicates collapse only if qHash and == agree for each enum: dusk twice plus tint leaves
    // two themes.
    QSet<AppTheme> themes{AppTheme::dusk, AppTheme::dusk, AppTheme::tint};
    EXPECT_EQ(themes.size(), 2);
    QSet<MediaType> kinds{MediaType::video, MediaType::video};
    EXPECT_EQ(kinds.size(), 1);
    QSet<CueColor> tags{CueColor::red, CueColor::blue, CueColor::red};
    EXPECT_EQ(tags.size(), 2);
}

TEST(AppTheme, PaletteAtZeroBrightnessIsTheTable)
{
    struct Case {
        AppTheme theme;
        RgbaColor background, surface, panel;
    };
    // Brightness 0 returns a colour unchanged, as the adjustment test also shows, so these are the
    // raw theme values.
    const Case cases[] = {
        {AppTheme::darkMode, RgbaColor::grey(0), RgbaColor::grey(0.12), RgbaColor::grey(0.18)},
        {AppTheme::dusk, {0.08, 0.06, 0.15, 1}, {0.12, 0.09, 0.22, 1}, {0.18, 0.14, 0.30, 1}},
        {AppTheme::sunset, {0.15, 0.06, 0.10, 1}, {0.22, 0.10, 0.14, 1}, {0.30, 0.14, 0.20, 1}},
        {AppTheme::lightMode, RgbaColor::grey(0.95), RgbaColor::grey(0.88), RgbaColor::grey(0.82)},
        {AppTheme::bluish, {0.05, 0.10, 0.20, 1}, {0.08, 0.15, 0.28, 1}, {0.12, 0.22, 0.38, 1}},
        {AppTheme::greenish, {0.04, 0.12, 0.08, 1}, {0.08, 0.18, 0.13, 1}, {0.12, 0.25, 0.18, 1}},
        {AppTheme::tint, {0.12, 0.04, 0.12, 1}, {0.18, 0.08, 0.18, 1}, {0.25, 0.12, 0.25, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(backgroundColor(c.theme, 0.0), c.background);
        EXPECT_EQ(surfaceColor(c.theme, 0.0), c.surface);
        EXPECT_EQ(panelColor(c.theme, 0.0), c.panel);
    }
}

TEST(AppTheme, BrightnessLiftsColoursExceptInLightMode)
{
    // 0.12 + 0.5 * 0.88 * 0.5 = 0.34, then 1.1 * (0.34 - 0.2) + 0.2 = 0.354.
    expectColorNear(surfaceColor(AppTheme::darkMode, 0.5), RgbaColor::grey(0.354), "dark surface at 0.5");
    // The expected value follows the same two steps with a contrast factor of 1.2 at brightness 1:
    // black lifts to 0 + 1 * 1 * 0.5 = 0.5, then 1.2 * (0.5 - 0.2) + 0.2 = 0.56.
    expectColorNear(backgroundColor(AppTheme::darkMode, 1.0), RgbaColor::grey(0.56), "black at full brightness");
    // Grey 0.5 lifts to 0.5 + 0.5 * 0.5 = 0.75, then 1.2 * (0.75 - 0.2) + 0.2 = 0.86.
    expectColorNear(adjustedForBrightness(RgbaColor::grey(0.5), 1.0), RgbaColor::grey(0.86), "grey 0.5 at 1");
    // Light mode ignores brightness: background and panel keep their table values at every tested
    // level.
    for (double b : {0.0, 0.3, 1.0}) {
        EXPECT_EQ(backgroundColor(AppTheme::lightMode, b), RgbaColor::grey(0.95));
        EXPECT_EQ(panelColor(AppTheme::lightMode, b), RgbaColor::grey(0.82));
    }
}

TEST(AppTheme, BrightnessAdjustmentClampsAndKeepsAlpha)
{
    // Red 1 would reach 1.2 * 0.8 + 0.2 = 1.16 after contrast and is clamped to 1.0; green 0
    // reaches 0.56 as black does; alpha 0.25 passes through.
    const RgbaColor lifted = adjustedForBrightness({1.0, 0.0, 0.5, 0.25}, 1.0);
    EXPECT_DOUBLE_EQ(lifted.red, 1.0);
    EXPECT_NEAR(lifted.green, 0.56, 1e-12);
    EXPECT_DOUBLE_EQ(lifted.alpha, 0.25);
    // Negative brightness (never offered, but representable) cannot go below 0.
    EXPECT_DOUBLE_EQ(adjustedForBrightness(RgbaColor::grey(0.0), -1.0).red, 0.0);
    // At brightness 0, every channel and the alpha come back exactly as given.
    EXPECT_EQ(adjustedForBrightness({0.3, 0.2, 0.1, 0.5}, 0.0), (RgbaColor{0.3, 0.2, 0.1, 0.5}));
}

TEST(AppTheme, SecondaryTextSwitchesAtBrightness045)
{
    // Below 0.45 the secondary text is grey 0.6, and from 0.45 up it is grey 0.35; light mode
    // stays at grey 0.4 whatever the brightness.
    EXPECT_EQ(secondaryTextColor(AppTheme::dusk, 0.44), RgbaColor::grey(0.6));
    EXPECT_EQ(secondaryTextColor(AppTheme::dusk, 0.45), RgbaColor::grey(0.35));
    EXPECT_EQ(secondaryTextColor(AppTheme::lightMode, 0.0), RgbaColor::grey(0.4));
    EXPECT_EQ(secondaryTextColor(AppTheme::lightMode, 0.9), RgbaColor::grey(0.4));
}

TEST(AppTheme, PaletteFollowsTheCurrentBrightness)
{
    // Constructed before the first setCurrentBrightness, so it saves the value other tests expect.
    BrightnessGuard guard;
    AppThemeBrightness::setCurrentBrightness(0.0);
    // Without a brightness argument, the palette reads the current module-wide value.
    EXPECT_EQ(surfaceColor(AppTheme::darkMode), RgbaColor::grey(0.12));
    AppThemeBrightness::setCurrentBrightness(0.5);
    EXPECT_DOUBLE_EQ(AppThemeBrightness::currentBrightness(), 0.5);
    expectColorNear(surfaceColor(AppTheme::darkMode), RgbaColor::grey(0.354), "current brightness 0.5");
    // Bluish at the current 0.5 is past the 0.45 switch, so it takes the darker grey 0.35.
    EXPECT_EQ(secondaryTextColor(AppTheme::bluish), RgbaColor::grey(0.35));
}

TEST(SupportedMediaFormats, ExtensionSets)
{
    EXPECT_EQ(SupportedMediaFormats::videoExtensions().size(), 5);
    EXPECT_EQ(SupportedMediaFormats::audioExtensions().size(), 7);
    EXPECT_EQ(SupportedMediaFormats::imageExtensions().size(), 13);
    EXPECT_EQ(SupportedMediaFormats::imageSequenceExtensions().size(), 11);

    // The 13 still-image extensions minus gif and svg must leave exactly the 11 sequence
    // extensions.
    QSet<QString> stillsWithoutVector = SupportedMediaFormats::imageExtensions();
    stillsWithoutVector.remove(QStringLiteral("gif"));
    stillsWithoutVector.remove(QStringLiteral("svg"));
    EXPECT_EQ(stillsWithoutVector, SupportedMediaFormats::imageSequenceExtensions());

    // The sets hold lower-case names, so the caller must lower-case an extension first; "GIF" as
    // written is not found.
    const QString gif = QStringLiteral("GIF").toLower();
    EXPECT_TRUE(SupportedMediaFormats::imageExtensions().contains(gif));
    EXPECT_FALSE(SupportedMediaFormats::imageSequenceExtensions().contains(gif));
    EXPECT_FALSE(SupportedMediaFormats::imageExtensions().contains(QStringLiteral("GIF")));
    for (const auto* set : {&SupportedMediaFormats::videoExtensions(), &SupportedMediaFormats::audioExtensions(),
                            &SupportedMediaFormats::imageExtensions()})
        EXPECT_FALSE(set->contains(QStringLiteral("mxf")));
    EXPECT_TRUE(SupportedMediaFormats::audioExtensions().contains(QStringLiteral("aiff")));
    EXPECT_TRUE(SupportedMediaFormats::videoExtensions().contains(QStringLiteral("m4v")));
}
