/*
 * Maps composition time to a layer's player position. The time is shifted by the layer's timeline
 * in-point, wrapped by the source span when the layer loops, offset by the source's in-point, then
 * clamped and rounded into a millisecond media time. At each step a non-finite double reads as
 * zero, so a bad document field cannot carry NaN into a position. Sources are sorted into stills
 * and decoder sources by media type, with the path extension as the fallback.
 */
#include "compositor/LayerPlaybackRules.h"

#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "model/PlaylistItem.h"

#include <QFileInfo>
#include <QLatin1StringView>

#include <algorithm>
#include <array>
#include <cmath>

namespace tv::compositor {

namespace {

using model::MediaType;

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// Still formats by path extension, lower case.
constexpr std::array<QLatin1StringView, 9> kStillImageExtensions = {
    QLatin1StringView("png"),  QLatin1StringView("jpg"), QLatin1StringView("jpeg"),
    QLatin1StringView("webp"), QLatin1StringView("tiff"), QLatin1StringView("tif"),
    QLatin1StringView("bmp"),  QLatin1StringView("heic"), QLatin1StringView("gif"),
};

}  // namespace

media::SampleTime layerMediaTime(double seconds)
{
    const double clamped = std::clamp(finiteOrZero(seconds), 0.0, kMaximumMediaPosition);
    // Rounds to the nearest millisecond: 2.0004 s gives 2000 and 2.0006 s gives 2001, both at
    // timescale 1000.
    return {std::llround(clamped * kLayerPositionTimescale), kLayerPositionTimescale};
}

double layerSourceSpan(const model::PlaylistItem& source)
{
    const double duration = finiteOrZero(source.duration.value_or(kDefaultLayerSourceSpan));
    const double span = finiteOrZero(duration - finiteOrZero(source.inPoint));
    // Duration 8 with in-point 7.95 gives 0.05, raised to 0.1. No duration with in-point 3 gives
    // 10 - 3 = 7.
    return std::max(span, kMinimumLayerSourceSpan);
}

double layerLocalTime(const model::Layer& layer, double t)
{
    const double local = finiteOrZero(finiteOrZero(t) - finiteOrZero(layer.timelineIn));
    if (!layer.isLooping)
        return local;
    const double span = layerSourceSpan(layer.source);
    const double wrapped = std::fmod(local, span);
    // fmod keeps the sign of `local`, so a negative remainder is moved up by one span. With span
    // 4, local -1 gives 3 and local 9 gives 1.
    return local >= 0.0 ? wrapped : span + wrapped;
}

media::SampleTime layerMediaPosition(const model::Layer& layer, double t)
{
    // A time before a non-looping layer's start makes the local time negative, and the sum can
    // drop below 0; layerMediaTime then clamps it to 0.
    return layerMediaTime(finiteOrZero(layer.source.inPoint) + layerLocalTime(layer, t));
}

bool isLayerInRange(const model::Layer& layer, double t)
{
    // Both ends are inclusive, so a layer is still in range at exactly its out-point. A NaN t
    // fails both comparisons.
    return layer.timelineIn <= t && t <= layer.timelineOut;
}

double layerLevel(const model::Layer& layer, double t)
{
    return layer.isAudioMuted ? 0.0 : layer.animatedValue(model::KeyframeProperty::volume, t);
}

bool trackAudioMute(const model::CompositionTimeline& timeline, const QUuid& layerID)
{
    for (const auto& track : timeline.tracks) {
        const bool holds = std::any_of(track.layers.begin(), track.layers.end(),
                                       [&](const model::Layer& l) { return l.id == layerID; });
        if (holds)
            return track.isAudioMuted;
    }
    return false;
}

bool isStillImageSource(const model::PlaylistItem& source)
{
    // Neither a sequence type nor a sequence descriptor is ever a still, even with a still
    // extension. An image cue with a descriptor is therefore not a still.
    if (source.mediaType == MediaType::imageSequence || source.imageSequenceDescriptor)
        return false;
    if (source.mediaType == MediaType::image)
        return true;
    // Reached only for other media types: a video-typed cue whose path ends in ".PNG" still counts
    // as a still.
    const QString extension = QFileInfo(source.url.path()).suffix().toLower();
    return std::find(kStillImageExtensions.begin(), kStillImageExtensions.end(), extension) !=
           kStillImageExtensions.end();
}

bool isDecoderSource(const model::PlaylistItem& source)
{
    switch (source.mediaType) {
    case MediaType::video:
    case MediaType::audio:
    case MediaType::image:
    case MediaType::imageSequence:
    case MediaType::wait:
    case MediaType::group:
    case MediaType::composition:
        // A still in this group gets no player. An image cue without a descriptor is a still, so
        // it returns false, while a video cue returns true.
        return !isStillImageSource(source);
    case MediaType::ndiInput:
    case MediaType::lowerThird:
    case MediaType::captureDevice:
    case MediaType::syphonInput:
    case MediaType::generator:
    case MediaType::trackRouter:
        return false;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

}  // namespace tv::compositor
