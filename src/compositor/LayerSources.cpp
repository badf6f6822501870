/*
 * Answers what a layer's source looks like and builds or patches layers. nativeSize and
 * nativeAspectRatio share one order of lookup: a size measured through the caller's lookups comes
 * first, then a track router is followed to the first non-router layer on its routed track, then
 * the thumbnail, then a default (nativeAspectRatio checks an image sequence's stated size before
 * all of these). fileMediaKind, newLayer and the track-router name and URL helpers give a new
 * layer its values. applyLoadedMediaInfo later overwrites duration, frame and empty envelopes from
 * background probes, and tells whether anything changed by comparing with a copy taken first.
 */
#include "compositor/LayerSources.h"

#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "model/PlaylistItem.h"
#include "model/SupportedMediaFormats.h"

#include <QFileInfo>
#include <QImage>

#include <cmath>

namespace tv::compositor {

namespace {

using namespace Qt::Literals::StringLiterals;
using model::MediaType;

// The extensions whose files are measured for their native size.
bool isMeasuredStill(const QString& extension)
{
    // Function-local static, so the set is built once on first use; entries are lower-case to
    // match what extensionOf returns.
    static const QSet<QString> stills{u"png"_s, u"jpg"_s,  u"jpeg"_s, u"webp"_s, u"tiff"_s,
                                      u"tif"_s, u"bmp"_s, u"heic"_s, u"gif"_s};
    return stills.contains(extension);
}

bool isMeasuredVideo(const QString& extension)
{
    static const QSet<QString> videos{u"mov"_s, u"mp4"_s, u"m4v"_s, u"mkv"_s, u"avi"_s, u"ts"_s, u"webm"_s};
    return videos.contains(extension);
}

// Lower-cased suffix of the URL's path only, so a query or fragment plays no part; for example
// "Clip.MP4" gives "mp4".
QString extensionOf(const QUrl& url) { return QFileInfo(url.path()).suffix().toLower(); }

// ratioOf is only ever called on sizes that pass this test, so its division never sees a zero
// height.
bool positive(const QSize& size) { return size.width() > 0 && size.height() > 0; }

double ratioOf(const QSize& size) { return static_cast<double>(size.width()) / size.height(); }

// Steps shared by the size and the aspect: a still's or a measured video's own size.
std::optional<QSize> measuredSize(const model::PlaylistItem& source, const NativeSizeLookups& lookups)
{
    const QString extension = extensionOf(source.url);
    // The item's media type or its extension is enough to try the still lookup, but only when the
    // caller supplied one; a non-positive answer counts as a miss and falls through to the video
    // test.
    if ((source.mediaType == MediaType::image || isMeasuredStill(extension)) && lookups.stillSize) {
        if (const std::optional<QSize> size = lookups.stillSize(source.url); size && positive(*size))
            return size;
    }
    // Video measurement also needs a local file with a non-empty path, so a remote URL never
    // reaches the videoSize lookup.
    if ((source.mediaType == MediaType::video || isMeasuredVideo(extension)) && source.url.isLocalFile() &&
        !source.url.toLocalFile().isEmpty() && lookups.videoSize) {
        if (const std::optional<QSize> size = lookups.videoSize(source.url); size && positive(*size))
            return size;
    }
    return std::nullopt;
}

// The source of the first layer on the routed track that is not itself a router.
const model::PlaylistItem* routedSource(const model::PlaylistItem& router, const model::CompositionTimeline& timeline)
{
    if (!router.routerTrackID)
        return nullptr;
    for (const model::CompositionTrack& track : timeline.tracks) {
        if (track.id != *router.routerTrackID)
            continue;
        // Routers on the routed track are skipped, so whatever this returns is never a router and
        // the recursion in nativeSize and nativeAspectRatio ends after one step.
        for (const model::Layer& layer : track.layers) {
            if (layer.source.mediaType != MediaType::trackRouter)
                return &layer.source;
        }
        // The routed track exists but holds only routers or no layers: no source, and later tracks
        // are not searched.
        return nullptr;
    }
    return nullptr;
}

std::optional<QSize> thumbnailSize(const model::PlaylistItem& source)
{
    // A missing thumbnail or one with a zero side gives no size.
    if (source.thumbnail && positive(source.thumbnail->size()))
        return source.thumbnail->size();
    return std::nullopt;
}

}  // namespace

QSize nativeSize(const model::PlaylistItem& source, const model::CompositionTimeline& timeline,
                 const NativeSizeLookups& lookups)
{
    const QSize fallback(kDefaultNativeWidth, kDefaultNativeHeight);
    // The measurement is tried before the media-type switch, so it wins for every type whose type
    // or extension qualifies.
    if (const std::optional<QSize> measured = measuredSize(source, lookups))
        return *measured;
    switch (source.mediaType) {
    case MediaType::ndiInput:
    case MediaType::captureDevice:
    case MediaType::syphonInput:
    // Live inputs and generators never fall back to a thumbnail; they take the default size.
    case MediaType::generator: return fallback;
    case MediaType::trackRouter: {
        const model::PlaylistItem* routed = routedSource(source, timeline);
        // A router without a routed track, or whose track holds no non-router layer, gets the
        // default size.
        return routed != nullptr ? nativeSize(*routed, timeline, lookups) : fallback;
    }
    default: return thumbnailSize(source).value_or(fallback);
    }
}

double nativeAspectRatio(const model::PlaylistItem& source, const model::CompositionTimeline& timeline,
                         const NativeSizeLookups& lookups)
{
    // Both stated sides must be present and above zero; for example 4096 by 2160 gives about
    // 1.896.
    if (const auto& sequence = source.imageSequenceDescriptor;
        sequence && sequence->width.value_or(0) > 0 && sequence->height.value_or(0) > 0)
        return static_cast<double>(*sequence->width) / static_cast<double>(*sequence->height);
    if (const std::optional<QSize> measured = measuredSize(source, lookups))
        return ratioOf(*measured);
    if (source.mediaType == MediaType::trackRouter) {
        const model::PlaylistItem* routed = routedSource(source, timeline);
        return routed != nullptr ? nativeAspectRatio(*routed, timeline, lookups) : kDefaultAspectRatio;
    }
    // Reached by every non-router type without a measurement, live inputs included, unlike
    // nativeSize.
    if (const std::optional<QSize> thumbnail = thumbnailSize(source))
        return ratioOf(*thumbnail);
    return kDefaultAspectRatio;
}

// Only the extension decides: anything not listed as an image or audio extension, unknown ones
// included, becomes video, and formsSequence matters only for images.
MediaType fileMediaKind(const QString& path, bool formsSequence)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (model::SupportedMediaFormats::imageExtensions().contains(extension))
        return formsSequence ? MediaType::imageSequence : MediaType::image;
    if (model::SupportedMediaFormats::audioExtensions().contains(extension))
        return MediaType::audio;
    return MediaType::video;
}

model::Layer newLayer(const model::PlaylistItem& source, const LayerFrame& frame, double start)
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = source;
    layer.x = frame.x;
    layer.y = frame.y;
    layer.width = frame.width;
    layer.height = frame.height;
    // A negative or non-finite start becomes 0; for example -3 gives 0 and 12.5 stays 12.5.
    layer.timelineIn = std::isfinite(start) && start > 0.0 ? start : 0.0;
    // A missing or non-finite duration gives kDefaultLayerLength, so a start of 12.5 without a
    // duration ends at 22.5.
    const double length = source.duration && std::isfinite(*source.duration) ? *source.duration : kDefaultLayerLength;
    layer.timelineOut = layer.timelineIn + length;
    layer.title = source.name;
    return layer;
}

QString trackRouterName(const QString& label, const std::optional<QUuid>& routedTrackID,
                        const model::CompositionTimeline& timeline)
{
    if (!routedTrackID)
        return label;
    // Kept when no track has the routed id.
    QString trackName = u"Track"_s;
    for (const model::CompositionTrack& track : timeline.tracks) {
        if (track.id == *routedTrackID) {
            trackName = track.name;
            break;
        }
    }
    return label + u" ("_s + trackName + u')';
}

QUrl trackRouterURL(const std::optional<QUuid>& routedTrackID)
{
    const QString target = routedTrackID ? routedTrackID->toString(QUuid::WithoutBraces).toUpper() : u"unassigned"_s;
    QUrl url(u"router://"_s + target);
    // An invalid URL is replaced by a local file URL, so callers always receive a valid QUrl.
    return url.isValid() ? url : QUrl::fromLocalFile(u"/dev/null"_s);
}

bool applyLoadedMediaInfo(model::Layer& layer, const LoadedMediaInfo& info, const CanvasSize& canvas)
{
    // A full copy taken before any change; the final comparison against it makes a probe that
    // repeats known values report no change.
    const model::Layer before = layer;
    // Only a finite, positive duration counts; the layer keeps its start and its end moves to
    // start plus duration.
    if (info.duration && std::isfinite(*info.duration) && *info.duration > 0.0) {
        layer.source.duration = *info.duration;
        layer.timelineOut = layer.timelineIn + *info.duration;
    }
    if (info.size && positive(*info.size)) {
        // Replaces the frame even when the layer was moved meanwhile: the first frame was a guess.
        const LayerFrame frame = defaultLayerFrame(ratioOf(*info.size), canvas);
        layer.x = frame.x;
        layer.y = frame.y;
        layer.width = frame.width;
        layer.height = frame.height;
    }
    // The right envelope is copied together with the left one, and only when the left one is
    // empty, whatever the right one held.
    if (layer.source.audioEnvelopeLeft.empty()) {
        layer.source.audioEnvelopeLeft = info.envelopeLeft;
        layer.source.audioEnvelopeRight = info.envelopeRight;
    }
    return !(layer == before);
}

}  // namespace tv::compositor
