/*
 * Evaluates a layer's keyframed properties over time and converts a layer to and from a JSON
 * object. animatedValue gets the property's sorted keyframes from keyframesForProperty and falls
 * back to the plain fields through staticValue, and effectiveOpacity builds on it by adding the
 * fade envelope. fromJson and toJson share one set of key constants, so each field toJson writes
 * is read back under the same key.
 */
#include "model/Layer.h"

#include "model/JsonCoding.h"

#include <QLatin1StringView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::model {

namespace {

constexpr QLatin1StringView kLayerIdKey("id");
constexpr QLatin1StringView kSourceKey("source");
constexpr QLatin1StringView kXKey("x");
constexpr QLatin1StringView kYKey("y");
constexpr QLatin1StringView kLayerWidthKey("width");
constexpr QLatin1StringView kLayerHeightKey("height");
constexpr QLatin1StringView kOpacityKey("opacity");
constexpr QLatin1StringView kBlendModeKey("blendMode");
constexpr QLatin1StringView kScalingModeKey("scalingMode");
constexpr QLatin1StringView kRotationKey("rotation");
constexpr QLatin1StringView kLayerVolumeKey("volume");
constexpr QLatin1StringView kLayerIsAudioMutedKey("isAudioMuted");
constexpr QLatin1StringView kLayerIsLockedKey("isLocked");
constexpr QLatin1StringView kTimelineInKey("timelineIn");
constexpr QLatin1StringView kTimelineOutKey("timelineOut");
constexpr QLatin1StringView kLayerIsLoopingKey("isLooping");
constexpr QLatin1StringView kZIndexKey("zIndex");
constexpr QLatin1StringView kTitleKey("title");
constexpr QLatin1StringView kLayerColorKey("color");
constexpr QLatin1StringView kSubtitleKey("subtitle");
constexpr QLatin1StringView kLayerFadeInDurationKey("fadeInDuration");
constexpr QLatin1StringView kLayerFadeOutDurationKey("fadeOutDuration");
constexpr QLatin1StringView kKeyframesKey("keyframes");
constexpr QLatin1StringView kFxKey("fx");
constexpr QLatin1StringView kWarpMeshKey("warpMesh");
constexpr QLatin1StringView kAudioMatrixKey("audioMatrix");

// Keyframes closer than this, in seconds, jump straight to the later value.
constexpr double kLayerMinimumSegmentDuration = 0.0001;

}  // namespace

Layer::Layer() = default;
Layer::Layer(const Layer&) = default;
Layer::Layer(Layer&&) noexcept = default;
Layer& Layer::operator=(const Layer&) = default;
Layer& Layer::operator=(Layer&&) noexcept = default;
Layer::~Layer() = default;

// Maps each property to the field that holds its value when it has no keyframe: positionX and
// positionY to x and y, scaleX and scaleY to width and height.
double Layer::staticValue(KeyframeProperty property) const
{
    switch (property) {
    case KeyframeProperty::opacity: return opacity;
    case KeyframeProperty::positionX: return x;
    case KeyframeProperty::positionY: return y;
    case KeyframeProperty::scaleX: return width;
    case KeyframeProperty::scaleY: return height;
    case KeyframeProperty::rotation: return rotation;
    case KeyframeProperty::volume: return volume;
    }
    // Reached only for a value outside the listed cases.
    return 0.0;
}

std::vector<Keyframe> Layer::keyframesForProperty(KeyframeProperty property) const
{
    // Works on a copy of the matching keyframes, so sorting never reorders the layer's own list.
    std::vector<Keyframe> selected;
    for (const Keyframe& keyframe : keyframes) {
        if (keyframe.property == property)
            selected.push_back(keyframe);
    }
    // A NaN time breaks strict weak ordering; such keyframes sort as if at
    // -infinity so that the sort stays well-defined.
    const auto sortKey = [](const Keyframe& k) { return std::isnan(k.timeOffset) ? -std::numeric_limits<double>::infinity() : k.timeOffset; };
    // Stable, so keyframes at the same time stay in list order; with times 2, 1, NaN the result is
    // NaN, 1, 2.
    std::stable_sort(selected.begin(), selected.end(),
                     [&](const Keyframe& a, const Keyframe& b) { return sortKey(a) < sortKey(b); });
    return selected;
}

bool Layer::hasKeyframes(KeyframeProperty property) const
{
    return std::any_of(keyframes.begin(), keyframes.end(),
                       [property](const Keyframe& k) { return k.property == property; });
}

bool Layer::hasKeyframeNear(KeyframeProperty property, double localTime, double tolerance) const
{
    return std::any_of(keyframes.begin(), keyframes.end(), [&](const Keyframe& k) {
        // A NaN timeOffset or localTime makes the difference NaN, so such a keyframe never counts
        // as near.
        return k.property == property && std::fabs(k.timeOffset - localTime) <= tolerance;
    });
}

double Layer::animatedValue(KeyframeProperty property, double time) const
{
    const std::vector<Keyframe> curve = keyframesForProperty(property);
    if (curve.empty())
        return staticValue(property);
    // Keyframe times are relative to timelineIn; a time before the in-point, or a NaN time, clamps
    // to local 0.
    double local = time - timelineIn;
    if (!(local >= 0.0))
        local = 0.0;
    // Before the first keyframe the curve holds the first value and after the last it holds the
    // last, so a single keyframe gives a constant.
    if (local <= curve.front().timeOffset)
        return curve.front().value;
    if (curve.back().timeOffset <= local)
        return curve.back().value;
    // Walks adjacent pairs for the segment holding local. Example: keyframes at 1 s (value 0) and
    // 3 s (value 1), linear, timelineIn 10, time 12: local 2, gap 2, fraction 0.5, result 0.5.
    for (size_t i = 0; i + 1 < curve.size(); ++i) {
        const Keyframe& a = curve[i];
        const Keyframe& b = curve[i + 1];
        if (!(a.timeOffset <= local && local <= b.timeOffset))
            continue;
        const double gap = b.timeOffset - a.timeOffset;
        // A gap this small, or zero for keyframes at the same time, would divide by almost
        // nothing, so the later value wins.
        if (gap <= kLayerMinimumSegmentDuration)
            return b.value;
        // The easing of the segment's first keyframe shapes the whole segment; bezier hands both
        // keyframes to Keyframe::bezierSegmentValue.
        if (a.easing == KeyframeEasing::bezier)
            return Keyframe::bezierSegmentValue(a, b, local);
        const double w = apply(a.easing, (local - a.timeOffset) / gap);
        return a.value + w * (b.value - a.value);
    }
    // Reached when no segment contains local, as when every keyframe time is NaN: both end checks
    // and each pair test then compare false.
    return staticValue(property);
}

double Layer::effectiveOpacity(double time) const
{
    // The envelope uses the raw time, not the clamped local time, so before timelineIn a fade-in
    // gives 0.
    const double animated = animatedValue(KeyframeProperty::opacity, time);
    double envelope = 1.0;
    // Example: timelineIn 10, fadeInDuration 2, time 11 gives 0.5; timelineOut 20, fadeOutDuration
    // 4, time 19 gives 0.25; where the fades overlap the smaller factor wins.
    if (fadeInDuration > 0.0 && (time - timelineIn) < fadeInDuration)
        envelope = std::clamp((time - timelineIn) / fadeInDuration, 0.0, 1.0);
    if (fadeOutDuration > 0.0 && (timelineOut - time) < fadeOutDuration)
        envelope = std::min(envelope, std::clamp((timelineOut - time) / fadeOutDuration, 0.0, 1.0));
    return animated * envelope;
}

bool Layer::hasAudio() const
{
    // Media types not listed fall to default and report no audio.
    switch (source.mediaType) {
    case MediaType::video:
    case MediaType::audio:
    case MediaType::composition: return true;
    default: return false;
    }
}

bool Layer::hasVisual() const
{
    // Video, composition and every other type not listed fall to default and report a picture.
    switch (source.mediaType) {
    case MediaType::audio:
    case MediaType::wait:
    case MediaType::group: return false;
    default: return true;
    }
}

Result<Layer> Layer::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    // A non-object fails at once; after this point every key is read before failures are checked.
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    Layer layer;
    const std::optional<QUuid> id = reader.optional<QUuid>(kLayerIdKey);
    // A missing id gives a random UUID, so loading the same id-less JSON twice gives layers that
    // compare unequal.
    layer.id = id ? *id : QUuid::createUuid();
    layer.source = reader.required<PlaylistItem>(kSourceKey);
    // Each tolerant key falls back to the field's default from the freshly constructed layer.
    layer.x = reader.value<double>(kXKey, layer.x);
    layer.y = reader.value<double>(kYKey, layer.y);
    layer.width = reader.value<double>(kLayerWidthKey, layer.width);
    layer.height = reader.value<double>(kLayerHeightKey, layer.height);
    layer.opacity = reader.value<double>(kOpacityKey, layer.opacity);
    layer.blendMode = reader.value<LayerBlendMode>(kBlendModeKey, layer.blendMode);
    layer.scalingMode = reader.value<LayerScalingMode>(kScalingModeKey, layer.scalingMode);
    layer.rotation = reader.value<double>(kRotationKey, layer.rotation);
    layer.volume = reader.value<double>(kLayerVolumeKey, layer.volume);
    layer.isAudioMuted = reader.value<bool>(kLayerIsAudioMutedKey, layer.isAudioMuted);
    layer.isLocked = reader.value<bool>(kLayerIsLockedKey, layer.isLocked);
    layer.timelineIn = reader.value<double>(kTimelineInKey, layer.timelineIn);
    layer.timelineOut = reader.value<double>(kTimelineOutKey, layer.timelineOut);
    layer.isLooping = reader.value<bool>(kLayerIsLoopingKey, layer.isLooping);
    layer.zIndex = reader.value<qint64>(kZIndexKey, layer.zIndex);
    layer.title = reader.value<QString>(kTitleKey, QString());
    layer.color = reader.value<CueColor>(kLayerColorKey, layer.color);
    layer.subtitle = reader.value<QString>(kSubtitleKey, QString());
    layer.fadeInDuration = reader.value<double>(kLayerFadeInDurationKey, layer.fadeInDuration);
    layer.fadeOutDuration = reader.value<double>(kLayerFadeOutDurationKey, layer.fadeOutDuration);
    // Keyframes, fx and audioMatrix keep their defaults when absent; warpMesh is assigned
    // directly, so an absent key leaves it empty.
    if (auto keyframes = reader.optional<std::vector<Keyframe>>(kKeyframesKey))
        layer.keyframes = std::move(*keyframes);
    if (auto fx = reader.optional<LayerFX>(kFxKey))
        layer.fx = *fx;
    layer.warpMesh = reader.optional<ProjectionWarpMesh>(kWarpMeshKey);
    if (auto matrix = reader.optional<AudioChannelMatrix>(kAudioMatrixKey))
        layer.audioMatrix = std::move(*matrix);
    // Failures the reader recorded in any read above surface here, so no partly read layer is
    // returned.
    if (!reader.ok())
        return reader.failure();
    return layer;
}

Result<QJsonValue> Layer::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kLayerIdKey, id);
    writer.put(kSourceKey, source);
    writer.put(kXKey, x);
    writer.put(kYKey, y);
    writer.put(kLayerWidthKey, width);
    writer.put(kLayerHeightKey, height);
    writer.put(kOpacityKey, opacity);
    writer.put(kBlendModeKey, blendMode);
    writer.put(kScalingModeKey, scalingMode);
    writer.put(kRotationKey, rotation);
    writer.put(kLayerVolumeKey, volume);
    writer.put(kLayerIsAudioMutedKey, isAudioMuted);
    writer.put(kLayerIsLockedKey, isLocked);
    writer.put(kTimelineInKey, timelineIn);
    writer.put(kTimelineOutKey, timelineOut);
    writer.put(kLayerIsLoopingKey, isLooping);
    writer.put(kZIndexKey, zIndex);
    writer.put(kTitleKey, title);
    writer.put(kLayerColorKey, color);
    writer.put(kSubtitleKey, subtitle);
    writer.put(kLayerFadeInDurationKey, fadeInDuration);
    writer.put(kLayerFadeOutDurationKey, fadeOutDuration);
    writer.put(kKeyframesKey, keyframes);
    writer.put(kFxKey, fx);
    writer.putOptional(kWarpMeshKey, warpMesh);
    writer.put(kAudioMatrixKey, audioMatrix);
    // Every field other than warpMesh is always written, so the output carries each key fromJson
    // reads.
    return writer.finish();
}

}  // namespace tv::model
