/*
 * Checks how the chroma-key colour, the mask shape and the whole effects record turn into JSON and
 * back, and how `hasActiveEffects` decides that a layer needs effects. Decoders return a result
 * that is either a value or an error string. The error string starts with the path of the failing
 * key, such as `custom.b` or `chromaKeyColor`, so callers can point at the bad field. Each
 * decoding case starts from the `kRequiredOnly` fixture and then removes, nulls or replaces one
 * key, so a failure can be traced to that key alone.
 */
#include "model/LayerFX.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace tv::model;

namespace {

// Malformed text gives Qt's null document, whose `object()` is empty, so a typo in a fixture shows
// up as a decoding failure rather than a crash.
QJsonObject parseLayerFX(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The thirteen keys that an effects object must hold.
const char* const kRequiredOnly = R"({
    "isChromaKeyEnabled": true, "chromaKeyColor": {"blue": {}}, "chromaTolerance": 0.3,
    "chromaSoftness": 0.1, "spillSuppression": 0.4, "brightness": 0.1, "contrast": 1.2,
    "saturation": 0.8, "hue": 15, "temperature": -0.5, "blurRadius": 3,
    "isVignetteEnabled": true, "vignetteIntensity": 0.7})";

}  // namespace

// A colour is an object with one case key. A custom colour reads `r`, `g` and `b` from its
// payload, and its alpha is always 1.
TEST(ChromaKeyColor, DecodesEachCaseFromItsSingleKey)
{
    auto custom = ChromaKeyColor::fromJson(parseLayerFX(R"({"custom": {"r": 1, "g": 0, "b": 1}})"));
    ASSERT_TRUE(custom) << custom.error().toStdString();
    EXPECT_EQ(custom->kind(), ChromaKeyColor::Kind::custom);
    EXPECT_EQ(custom->displayName(), QStringLiteral("Custom"));
    EXPECT_EQ(custom->rgb(), (RgbaColor{1.0, 0.0, 1.0, 1.0}));

    // The unknown sibling `other` does not count against the one-key rule, because only recognised
    // case names are counted.
    auto green = ChromaKeyColor::fromJson(parseLayerFX(R"({"green": {}, "other": 3})"));
    ASSERT_TRUE(green);
    EXPECT_EQ(*green, ChromaKeyColor::green());
    EXPECT_EQ(green->displayName(), QStringLiteral("Green"));
    EXPECT_EQ(green->rgb(), (RgbaColor{0.0, 1.0, 0.0, 1.0}));

    // The payload of a fixed case is never read, so extra content inside it is accepted.
    auto blue = ChromaKeyColor::fromJson(parseLayerFX(R"({"blue": {"ignored": true}})"));
    ASSERT_TRUE(blue);
    EXPECT_EQ(*blue, ChromaKeyColor::blue());
    EXPECT_EQ(blue->rgb(), (RgbaColor{0.0, 0.0, 1.0, 1.0}));
}

TEST(ChromaKeyColor, DecodingFailures)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // An unknown single key such as `red` gets the same count message as no keys or two keys,
    // which shows that the count is of recognised case keys only. Errors inside the payload are
    // prefixed with the case name, for example `custom.g`.
    const Case cases[] = {
        {"{}", "Invalid number of keys found, expected one."},
        {R"({"green": {}, "blue": {}})", "Invalid number of keys found, expected one."},
        {R"({"red": {}})", "Invalid number of keys found, expected one."},
        {R"({"green": true})", "green: expected object but found Boolean"},
        {R"({"custom": {"r": 1, "g": 0}})", "custom.b: required key is missing or null"},
        {R"({"custom": {"r": 1, "g": "0", "b": 0}})", "custom.g: expected number but found string"},
    };
    for (const auto& c : cases) {
        auto decoded = ChromaKeyColor::fromJson(parseLayerFX(c.json));
        ASSERT_FALSE(decoded) << c.json;
        EXPECT_EQ(decoded.error().toStdString(), c.error);
    }
}

// Equality compares the case as well as the components, so a custom pure green differs from the
// named green even though `rgb()` is the same for both.
TEST(ChromaKeyColor, CustomGreenIsNotTheStandardGreen)
{
    EXPECT_NE(ChromaKeyColor::custom(0.0, 1.0, 0.0), ChromaKeyColor::green());
    EXPECT_EQ(ChromaKeyColor::custom(0.2, 0.3, 0.4), ChromaKeyColor::custom(0.2, 0.3, 0.4));
    EXPECT_NE(ChromaKeyColor::custom(0.2, 0.3, 0.4), ChromaKeyColor::custom(0.2, 0.3, 0.5));
}

// Each case must encode to a one-key object and decode back to an equal value.
TEST(ChromaKeyColor, EncodesEachCaseAndReadsItBack)
{
    for (const ChromaKeyColor& color :
         {ChromaKeyColor::green(), ChromaKeyColor::blue(), ChromaKeyColor::custom(0.25, 0.5, 0.75)}) {
        auto encoded = color.toJson();
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->toObject().size(), 1);
        auto decoded = ChromaKeyColor::fromJson(*encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, color);
    }
    // The fixed cases encode with an empty object as their payload.
    EXPECT_EQ(QJsonDocument(ChromaKeyColor::green().toJson()->toObject()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"green":{}})"));
}

// The string form of a mask shape is its display title, not the enumerator name, so `fromString`
// rejects the camel-case spelling. The null pointer only selects the `MaskShape` overload.
TEST(MaskShape, RawTextsAreTheTitles)
{
    EXPECT_EQ(toString(MaskShape::roundedRectangle), QStringLiteral("Rounded Rectangle"));
    for (MaskShape shape : kAllMaskShapes)
        EXPECT_EQ(fromString(toString(shape), static_cast<MaskShape*>(nullptr)), shape);
    EXPECT_FALSE(fromString(u"roundedRectangle", static_cast<MaskShape*>(nullptr)));
}

// `hasActiveEffects` is false even though motion blur is on by default, so motion blur is not
// counted as an active effect.
TEST(LayerFX, DefaultValueHasEveryEffectOffButMotionBlur)
{
    const LayerFX fx;
    EXPECT_FALSE(fx.isChromaKeyEnabled);
    EXPECT_EQ(fx.chromaKeyColor, ChromaKeyColor::green());
    EXPECT_EQ(fx.chromaTolerance, 0.28);
    EXPECT_EQ(fx.chromaSoftness, 0.12);
    EXPECT_EQ(fx.spillSuppression, 0.5);
    EXPECT_FALSE(fx.isMaskEnabled);
    EXPECT_EQ(fx.maskShape, MaskShape::rectangle);
    EXPECT_EQ(fx.maskScaleX, 1.0);
    EXPECT_EQ(fx.maskScaleY, 1.0);
    EXPECT_EQ(fx.contrast, 1.0);
    EXPECT_EQ(fx.saturation, 1.0);
    EXPECT_EQ(fx.vignetteIntensity, 1.0);
    EXPECT_TRUE(fx.isMotionBlurEnabled);
    EXPECT_FALSE(fx.hasActiveEffects());
}

// Values given in the fixture come through as written, and every mask key and
// `isMotionBlurEnabled` takes its default.
TEST(LayerFX, RequiredKeysAloneDecodeWithOptionalDefaults)
{
    auto fx = LayerFX::fromJson(parseLayerFX(kRequiredOnly));
    ASSERT_TRUE(fx) << fx.error().toStdString();
    EXPECT_TRUE(fx->isChromaKeyEnabled);
    EXPECT_EQ(fx->chromaKeyColor, ChromaKeyColor::blue());
    EXPECT_EQ(fx->hue, 15.0);
    EXPECT_EQ(fx->temperature, -0.5);
    EXPECT_EQ(fx->vignetteIntensity, 0.7);
    EXPECT_FALSE(fx->isMaskEnabled);
    EXPECT_EQ(fx->maskShape, MaskShape::rectangle);
    EXPECT_EQ(fx->maskFeather, 0.0);
    EXPECT_EQ(fx->maskCornerRadius, 0.0);
    EXPECT_FALSE(fx->maskInvert);
    EXPECT_EQ(fx->maskScaleX, 1.0);
    EXPECT_EQ(fx->maskScaleY, 1.0);
    EXPECT_TRUE(fx->isMotionBlurEnabled);
}

// Each of the thirteen keys is removed in turn from a fresh copy of the fixture. The error must
// name that key.
TEST(LayerFX, EachRequiredKeyIsRequired)
{
    const char* const required[] = {
        "isChromaKeyEnabled", "chromaKeyColor", "chromaTolerance", "chromaSoftness", "spillSuppression",
        "brightness",         "contrast",       "saturation",      "hue",            "temperature",
        "blurRadius",         "isVignetteEnabled", "vignetteIntensity",
    };
    for (const char* key : required) {
        QJsonObject object = parseLayerFX(kRequiredOnly);
        object.remove(QLatin1StringView(key));
        auto missing = LayerFX::fromJson(object);
        ASSERT_FALSE(missing) << key;
        EXPECT_EQ(missing.error(), QString::fromLatin1(key) + QStringLiteral(": required key is missing or null"));
        // An explicit JSON null is treated the same as an absent key, so it must fail as well.
        object.insert(QLatin1StringView(key), QJsonValue::Null);
        EXPECT_FALSE(LayerFX::fromJson(object)) << key << " null";
    }
}

TEST(LayerFX, WrongTypesAndUnknownShapesFail)
{
    struct Case {
        const char* key;
        QJsonValue value;
        const char* error;
    };
    // `insert` replaces a fixture key or adds an optional one. An error from a nested decoder is
    // prefixed with the parent key and a colon, as in the `chromaKeyColor` case.
    const Case cases[] = {
        {"hue", QJsonValue(QStringLiteral("15")), "hue: expected number but found string"},
        {"maskShape", QJsonValue(QStringLiteral("Circle")), "maskShape: \"Circle\" is not a valid MaskShape"},
        {"maskInvert", QJsonValue(1), "maskInvert: expected Boolean but found number"},
        {"chromaKeyColor", QJsonValue(QJsonObject()), "chromaKeyColor: Invalid number of keys found, expected one."},
    };
    for (const auto& c : cases) {
        QJsonObject object = parseLayerFX(kRequiredOnly);
        object.insert(QLatin1StringView(c.key), c.value);
        auto decoded = LayerFX::fromJson(object);
        ASSERT_FALSE(decoded) << c.key;
        EXPECT_EQ(decoded.error().toStdString(), c.error);
    }
}

// Null on an optional key yields its default rather than an error, and the unknown key `glow` is
// skipped.
TEST(LayerFX, NullOptionalKeysTakeTheirDefaultsAndUnknownKeysAreIgnored)
{
    QJsonObject object = parseLayerFX(kRequiredOnly);
    object.insert(QLatin1StringView("isMotionBlurEnabled"), QJsonValue::Null);
    object.insert(QLatin1StringView("maskShape"), QJsonValue::Null);
    object.insert(QLatin1StringView("glow"), 4);
    auto fx = LayerFX::fromJson(object);
    ASSERT_TRUE(fx) << fx.error().toStdString();
    EXPECT_TRUE(fx->isMotionBlurEnabled);
    EXPECT_EQ(fx->maskShape, MaskShape::rectangle);
}

// Every field is written, including the defaults: 13 required keys plus 8 mask and motion-blur
// keys gives 21. The mask shape is written as its title.
TEST(LayerFX, EncodesAllKeysAndReadsBackEqual)
{
    LayerFX fx;
    fx.isChromaKeyEnabled = true;
    fx.chromaKeyColor = ChromaKeyColor::custom(0.1, 0.9, 0.2);
    fx.isMaskEnabled = true;
    fx.maskShape = MaskShape::roundedRectangle;
    fx.maskFeather = 12;
    fx.maskCornerRadius = 30;
    fx.maskInvert = true;
    fx.maskScaleX = 0.5;
    fx.maskScaleY = 0.75;
    fx.blurRadius = 2;
    fx.isMotionBlurEnabled = false;
    auto encoded = fx.toJson();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->toObject().size(), 21);
    EXPECT_EQ(encoded->toObject().value(QLatin1StringView("maskShape")).toString(), QStringLiteral("Rounded Rectangle"));
    auto decoded = LayerFX::fromJson(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, fx);

    // A NaN cannot be written to JSON, so `toJson` fails and names the field instead of producing
    // output.
    fx.saturation = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(fx.toJson().error(), QStringLiteral("saturation: cannot encode a non-finite number"));
}

// Each case changes one field of a default record. Contrast 1.002 counts as active but 1.0005 does
// not, which shows that small drifts from neutral are ignored. Blur counts only above 0.1.
// Inverting the mask alone does nothing while the mask is disabled.
TEST(LayerFX, ActiveEffectsThresholds)
{
    struct Case {
        const char* what;
        void (*change)(LayerFX&);
        bool active;
    };
    const Case cases[] = {
        {"contrast 1.002", [](LayerFX& f) { f.contrast = 1.002; }, true},
        {"contrast 1.0005", [](LayerFX& f) { f.contrast = 1.0005; }, false},
        {"blur 0.1", [](LayerFX& f) { f.blurRadius = 0.1; }, false},
        {"blur 0.11", [](LayerFX& f) { f.blurRadius = 0.11; }, true},
        {"vignette", [](LayerFX& f) { f.isVignetteEnabled = true; }, true},
        {"chroma key", [](LayerFX& f) { f.isChromaKeyEnabled = true; }, true},
        {"mask", [](LayerFX& f) { f.isMaskEnabled = true; }, true},
        {"brightness -0.002", [](LayerFX& f) { f.brightness = -0.002; }, true},
        {"saturation 0.998", [](LayerFX& f) { f.saturation = 0.998; }, true},
        {"hue 0.0005", [](LayerFX& f) { f.hue = 0.0005; }, false},
        {"temperature 0.5", [](LayerFX& f) { f.temperature = 0.5; }, true},
        {"mask invert only", [](LayerFX& f) { f.maskInvert = true; }, false},
        {"motion blur off", [](LayerFX& f) { f.isMotionBlurEnabled = false; }, false},
    };
    // A fresh default record for each case keeps one change from leaking into the next.
    for (const auto& c : cases) {
        LayerFX fx;
        c.change(fx);
        EXPECT_EQ(fx.hasActiveEffects(), c.active) << c.what;
    }
}
