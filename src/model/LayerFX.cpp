/*
 * Decides whether a layer's effect settings need rendering work and converts them to and from a
 * JSON object. hasActiveEffects compares each colour control with its neutral value within a
 * tolerance, while fromJson and toJson share one set of key constants. fromJson reads every key
 * before checking for failure, so one call reports whether the whole object was usable.
 */
#include "model/LayerFX.h"

#include "model/JsonCoding.h"

#include <QLatin1StringView>

#include <cmath>

namespace tv::model {

namespace {

constexpr QLatin1StringView kIsChromaKeyEnabledKey("isChromaKeyEnabled");
constexpr QLatin1StringView kChromaKeyColorKey("chromaKeyColor");
constexpr QLatin1StringView kChromaToleranceKey("chromaTolerance");
constexpr QLatin1StringView kChromaSoftnessKey("chromaSoftness");
constexpr QLatin1StringView kSpillSuppressionKey("spillSuppression");
constexpr QLatin1StringView kIsMaskEnabledKey("isMaskEnabled");
constexpr QLatin1StringView kMaskShapeKey("maskShape");
constexpr QLatin1StringView kMaskFeatherKey("maskFeather");
constexpr QLatin1StringView kMaskCornerRadiusKey("maskCornerRadius");
constexpr QLatin1StringView kMaskInvertKey("maskInvert");
constexpr QLatin1StringView kMaskScaleXKey("maskScaleX");
constexpr QLatin1StringView kMaskScaleYKey("maskScaleY");
constexpr QLatin1StringView kLayerFXBrightnessKey("brightness");
constexpr QLatin1StringView kLayerFXContrastKey("contrast");
constexpr QLatin1StringView kLayerFXSaturationKey("saturation");
constexpr QLatin1StringView kHueKey("hue");
constexpr QLatin1StringView kTemperatureKey("temperature");
constexpr QLatin1StringView kBlurRadiusKey("blurRadius");
constexpr QLatin1StringView kIsVignetteEnabledKey("isVignetteEnabled");
constexpr QLatin1StringView kVignetteIntensityKey("vignetteIntensity");
constexpr QLatin1StringView kIsMotionBlurEnabledKey("isMotionBlurEnabled");

// Colour controls closer than this to neutral need no rendering pass.
constexpr double kNeutralTolerance = 0.001;
// Blur radii up to this many pixels are invisible.
constexpr double kMinimumBlurRadius = 0.1;

}  // namespace

// Examples: brightness 0.0005 or contrast 1.0009 count as neutral, contrast 1.002 does not;
// blurRadius 0.1 is inactive because the test is strict. Vignette counts on its enable flag alone,
// whatever vignetteIntensity is, and chroma key and mask likewise count on their flags.
bool LayerFX::hasActiveEffects() const
{
    return isChromaKeyEnabled || isMaskEnabled || std::fabs(brightness) > kNeutralTolerance
           || std::fabs(contrast - 1.0) > kNeutralTolerance || std::fabs(saturation - 1.0) > kNeutralTolerance
           || std::fabs(hue) > kNeutralTolerance || std::fabs(temperature) > kNeutralTolerance
           || blurRadius > kMinimumBlurRadius || isVignetteEnabled;
}

Result<LayerFX> LayerFX::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    // A default-constructed LayerFX supplies the fallback for every tolerant key, so a missing key
    // gets exactly the struct's default, such as motion blur on.
    const LayerFX defaults;
    LayerFX fx;
    // The chroma key settings are required even while the key is disabled.
    fx.isChromaKeyEnabled = reader.required<bool>(kIsChromaKeyEnabledKey);
    fx.chromaKeyColor = reader.required<ChromaKeyColor>(kChromaKeyColorKey);
    fx.chromaTolerance = reader.required<double>(kChromaToleranceKey);
    fx.chromaSoftness = reader.required<double>(kChromaSoftnessKey);
    fx.spillSuppression = reader.required<double>(kSpillSuppressionKey);
    // The mask settings and, further down, isMotionBlurEnabled fall back to defaults when absent.
    fx.isMaskEnabled = reader.value<bool>(kIsMaskEnabledKey, defaults.isMaskEnabled);
    fx.maskShape = reader.value<MaskShape>(kMaskShapeKey, defaults.maskShape);
    fx.maskFeather = reader.value<double>(kMaskFeatherKey, defaults.maskFeather);
    fx.maskCornerRadius = reader.value<double>(kMaskCornerRadiusKey, defaults.maskCornerRadius);
    fx.maskInvert = reader.value<bool>(kMaskInvertKey, defaults.maskInvert);
    fx.maskScaleX = reader.value<double>(kMaskScaleXKey, defaults.maskScaleX);
    fx.maskScaleY = reader.value<double>(kMaskScaleYKey, defaults.maskScaleY);
    // The colour controls have no fallback; an absent one is a read failure, not a neutral value.
    fx.brightness = reader.required<double>(kLayerFXBrightnessKey);
    fx.contrast = reader.required<double>(kLayerFXContrastKey);
    fx.saturation = reader.required<double>(kLayerFXSaturationKey);
    fx.hue = reader.required<double>(kHueKey);
    fx.temperature = reader.required<double>(kTemperatureKey);
    fx.blurRadius = reader.required<double>(kBlurRadiusKey);
    fx.isVignetteEnabled = reader.required<bool>(kIsVignetteEnabledKey);
    fx.vignetteIntensity = reader.required<double>(kVignetteIntensityKey);
    fx.isMotionBlurEnabled = reader.value<bool>(kIsMotionBlurEnabledKey, defaults.isMotionBlurEnabled);
    // Any failure the reader recorded in the reads above is returned here instead of a partly
    // filled value.
    if (!reader.ok())
        return reader.failure();
    return fx;
}

Result<QJsonValue> LayerFX::toJson() const
{
    json::ObjectWriter writer;
    // Writes every field, required and tolerant alike, so the output always holds each key
    // fromJson requires.
    writer.put(kIsChromaKeyEnabledKey, isChromaKeyEnabled);
    writer.put(kChromaKeyColorKey, chromaKeyColor);
    writer.put(kChromaToleranceKey, chromaTolerance);
    writer.put(kChromaSoftnessKey, chromaSoftness);
    writer.put(kSpillSuppressionKey, spillSuppression);
    writer.put(kIsMaskEnabledKey, isMaskEnabled);
    writer.put(kMaskShapeKey, maskShape);
    writer.put(kMaskFeatherKey, maskFeather);
    writer.put(kMaskCornerRadiusKey, maskCornerRadius);
    writer.put(kMaskInvertKey, maskInvert);
    writer.put(kMaskScaleXKey, maskScaleX);
    writer.put(kMaskScaleYKey, maskScaleY);
    writer.put(kLayerFXBrightnessKey, brightness);
    writer.put(kLayerFXContrastKey, contrast);
    writer.put(kLayerFXSaturationKey, saturation);
    writer.put(kHueKey, hue);
    writer.put(kTemperatureKey, temperature);
    writer.put(kBlurRadiusKey, blurRadius);
    writer.put(kIsVignetteEnabledKey, isVignetteEnabled);
    writer.put(kVignetteIntensityKey, vignetteIntensity);
    writer.put(kIsMotionBlurEnabledKey, isMotionBlurEnabled);
    return writer.finish();
}

}  // namespace tv::model
