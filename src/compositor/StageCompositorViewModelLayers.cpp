// Layer creation: files, patterns, live inputs and track routers become
// layers on their target track with a frame fitted to the canvas, selected
// alone. A file is checked before anything changes; its size, duration,
// picture and envelopes are read off the main thread afterwards and
// patched into the layer in place, without an undo step.

#include "compositor/LayerMediaProbe.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "compositor/TimelineEdits.h"
#include "diagnostics/ErrorManager.h"
#include "media/GeneratorPatternRenderer.h"
#include "media/ImageSequenceDetector.h"
#include "media/ImportableFile.h"
#include "platform/Bookmark.h"
#include "platform/MainThread.h"

#include <QFileInfo>

#include <cmath>

namespace tv::compositor {

using namespace Qt::Literals::StringLiterals;
using model::MediaType;

namespace {

std::optional<QByteArray> securityScopedBookmark(const QUrl& url)
{
    // Access is opened only for the bookmark's creation and closed again only if it was opened.
    // Whatever create returns, including no bookmark, is handed back.
    const bool accessing = platform::Bookmark::startAccessingSecurityScopedResource(url);
    std::optional<QByteArray> bookmark =
        platform::Bookmark::create(url.toLocalFile(), platform::Bookmark::CreationOption::withSecurityScope);
    if (accessing)
        platform::Bookmark::stopAccessingSecurityScopedResource(url);
    return bookmark;
}

// A missing start counts as valid because callers then use the playhead. Only a present NaN or
// infinity is rejected.
bool isFiniteStart(const std::optional<double>& start) { return !start || std::isfinite(*start); }

}  // namespace

LayerFrame StageCompositorViewModel::defaultLayerFrame(const model::PlaylistItem& source, double fraction)
{
    platform::requireMainThread("defaultLayerFrame");
    // The frame is fitted to the canvas from the source's native aspect ratio. fraction is passed
    // on unchanged.
    return compositor::defaultLayerFrame(nativeAspectRatio(source), canvas(), fraction);
}

std::optional<QUuid> StageCompositorViewModel::placeNewLayer(bool newTrack, const std::optional<QUuid>& trackID,
                                                             const model::PlaylistItem& source,
                                                             std::optional<double> start)
{
    platform::requireMainThread("placeNewLayer");
    if (!isFiniteStart(start))
        return std::nullopt;
    // If no existing track fits, a track named after the current track count is added and its
    // index is looked up. A locked target rejects the layer.
    std::optional<std::size_t> target = newLayerTargetTrack(timeline_, trackID, newTrack);
    if (!target) {
        const QUuid added = addTrack(defaultTrackName(timeline_.tracks.size()));
        target = trackIndexOf(timeline_, added);
    }
    if (!target || timeline_.tracks[*target].isLocked)
        return std::nullopt;
    // The layer starts at the given time, or at the playhead when none is given.
    model::Layer layer = newLayer(source, defaultLayerFrame(source), start.value_or(scrubTime_));
    // A bookmark is made only for a local file with a non-empty path that has none yet.
    if (!layer.source.bookmarkData && layer.source.url.isLocalFile() && !layer.source.url.toLocalFile().isEmpty())
        layer.source.bookmarkData = securityScopedBookmark(layer.source.url);
    // The id is taken before the layer is moved into the timeline.
    const QUuid id = layer.id;
    changeTimeline([&](model::CompositionTimeline& timeline) {
        appendLayerToTrack(timeline, *target, std::move(layer));
        return true;
    });
    selectLayer(id, false);
    return id;
}

std::optional<QUuid> StageCompositorViewModel::addLayer(const QUrl& url, const std::optional<QUuid>& trackID,
                                                        bool newTrack, std::optional<double> start)
{
    platform::requireMainThread("addLayer");
    if (!isFiniteStart(start))
        return std::nullopt;
    // A file that cannot play would become a clip that fails only on air.
    if (const model::Result<void> importable = media::checkImportableFile(url); !importable) {
        // The warning names a local file by its file name and any other URL by its display string.
        const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toDisplayString();
        errors().report(u"\"%1\" was not added to the composition: %2."_s.arg(name, importable.error()),
                        diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general);
        return std::nullopt;
    }
    std::optional<QUuid> targetID;
    // The target track is resolved to an id, or created, before the Add Layer edit opens.
    // placeNewLayer is then called with newTrack false.
    if (const std::optional<std::size_t> target = newLayerTargetTrack(timeline_, trackID, newTrack))
        targetID = timeline_.tracks[*target].id;
    else
        targetID = addTrack(defaultTrackName(timeline_.tracks.size()));

    const QString path = url.toLocalFile();
    std::optional<model::ImageSequenceDescriptor> sequence;
    // Sequence detection runs only for files that look like images. The kind is then asked again,
    // now knowing whether a sequence was found.
    if (fileMediaKind(path, false) == MediaType::image)
        sequence = media::ImageSequenceDetector::detectSequence(url, kSequenceDetectionRate);
    const MediaType kind = fileMediaKind(path, sequence.has_value());
    model::PlaylistItem item(url, sequence ? sequence->pattern : QFileInfo(path).completeBaseName(), kind);
    if (item.cueID.isEmpty())
        item.cueID = options_.host->nextCueNumber();
    item.bookmarkData = securityScopedBookmark(url);
    if (sequence) {
        // A sequence lasts frameCount / frameRate, so 250 frames at 25 fps give 10 s. A zero count
        // or rate gives 0.
        const double seconds = sequence->frameCount > 0 && sequence->frameRate > 0.0
                                   ? static_cast<double>(sequence->frameCount) / sequence->frameRate
                                   : 0.0;
        item.duration = seconds;
        item.outPoint = seconds;
        item.imageSequenceDescriptor = std::move(sequence);
    } else {
        // Other files start at kDefaultLayerLength until the background probe reports a real
        // duration.
        item.duration = kDefaultLayerLength;
        item.outPoint = kDefaultLayerLength;
    }
    const double at = start.value_or(scrubTime_);
    std::optional<QUuid> id;
    performEdit(u"Add Layer"_s, std::nullopt, [&] { id = placeNewLayer(false, targetID, item, at); });
    // Probes start only when a layer was actually placed.
    if (id)
        startLayerProbes(*id, item);
    return id;
}

std::optional<QUuid> StageCompositorViewModel::addLayerFromBrowser(const model::PlaylistItem& source,
                                                                   const std::optional<QUuid>& trackID,
                                                                   bool newTrack, std::optional<double> start)
{
    platform::requireMainThread("addLayerFromBrowser");
    std::optional<QUuid> id;
    performEdit(u"Add Layer"_s, std::nullopt, [&] { id = placeNewLayer(newTrack, trackID, source, start); });
    if (!id)
        return id;
    startLayerProbes(*id, source);
    // After probes start, the layer is stretched to kBrowserLayerLength from its in-point and set
    // to loop. This happens outside the Add Layer edit.
    editLayer(*id, [](model::Layer& layer) {
        layer.timelineOut = layer.timelineIn + kBrowserLayerLength;
        layer.isLooping = true;
    });
    return id;
}

std::optional<QUuid> StageCompositorViewModel::addLiveSourceLayer(const model::PlaylistItem& source,
                                                                  const std::optional<QUuid>& trackID, bool newTrack,
                                                                  std::optional<double> start)
{
    platform::requireMainThread("addLiveSourceLayer");
    std::optional<QUuid> id;
    performEdit(u"Add Layer"_s, std::nullopt, [&] { id = placeNewLayer(newTrack, trackID, source, start); });
    if (!id)
        return id;
    startLayerProbes(*id, source);
    // Live layers get kLiveLayerLength from their in-point and always loop.
    editLayer(*id, [](model::Layer& layer) {
        layer.timelineOut = layer.timelineIn + kLiveLayerLength;
        layer.isLooping = true;
    });
    return id;
}

std::optional<QUuid> StageCompositorViewModel::addTrackRouterLayer(const std::optional<QUuid>& routedTrackID,
                                                                   const QString& label,
                                                                   model::GeneratorPatternType fallback,
                                                                   const std::optional<QUuid>& trackID,
                                                                   bool newTrack, std::optional<double> start)
{
    platform::requireMainThread("addTrackRouterLayer");
    QUrl url = trackRouterURL(routedTrackID);
    // An invalid router URL is replaced by the local /dev/null URL, so the item always carries a
    // valid URL.
    if (!url.isValid())
        url = QUrl::fromLocalFile(u"/dev/null"_s);
    model::PlaylistItem item(url, trackRouterName(label, routedTrackID, timeline_), MediaType::trackRouter);
    item.routerTrackID = routedTrackID;
    item.routerFallbackPattern = fallback;
    item.duration = kLiveSourceDuration;
    item.outPoint = kLiveSourceDuration;
    // The thumbnail is rendered from the fallback pattern.
    item.thumbnail = std::make_shared<const QImage>(media::GeneratorPatternRenderer::thumbnail(
        fallback, std::nullopt, kPatternThumbnailWidth, kPatternThumbnailHeight));
    if (item.cueID.isEmpty())
        item.cueID = options_.host->nextCueNumber();
    std::optional<QUuid> id;
    // Placement goes through addLiveSourceLayer, so the router layer also gets kLiveLayerLength
    // and loops, within a nested edit.
    performEdit(u"Add Track Router Layer"_s, std::nullopt,
                [&] { id = addLiveSourceLayer(item, trackID, newTrack, start); });
    if (id)
        refreshRenderedFrameImages();
    return id;
}

void StageCompositorViewModel::applyLoadedMediaInfo(const QUuid& layerID, const LoadedMediaInfo& info)
{
    platform::requireMainThread("applyLoadedMediaInfo");
    // The canvas size is read once, before changeTimeline. The change counts only if the layer
    // exists and the media info changed it.
    const CanvasSize size = canvas();
    changeTimeline([&](model::CompositionTimeline& timeline) {
        model::Layer* layer = compositor::findLayer(timeline, layerID);
        return layer && compositor::applyLoadedMediaInfo(*layer, info, size);
    });
}

// ---- background probes ----

void StageCompositorViewModel::startLayerProbes(const QUuid& layerID, const model::PlaylistItem& source)
{
    // Video and audio files get duration and size probes. Other types may still want envelopes.
    const bool media = source.mediaType == MediaType::video || source.mediaType == MediaType::audio;
    // A blank layer given only the source's type is used to ask hasAudio for that type. Envelopes
    // are wanted only when the source has none yet.
    model::Layer sounding;
    sounding.source.mediaType = source.mediaType;
    const bool wantEnvelopes = sounding.hasAudio() && source.audioEnvelopeLeft.empty();
    // Stills and sequences get only a thumbnail, and a sequence's comes from its first frame. With
    // nothing to learn, no probe runs.
    if (source.mediaType == MediaType::image) {
        startThumbnail(layerID, source.url);
        return;
    }
    if (source.mediaType == MediaType::imageSequence) {
        if (source.imageSequenceDescriptor && !source.imageSequenceDescriptor->frameURLs.empty())
            startThumbnail(layerID, source.imageSequenceDescriptor->frameURLs.front());
        return;
    }
    if (!media && !wantEnvelopes)
        return;
    // Each probe takes a new generation for the layer. A later probe or thumbnail for the same
    // layer makes this result stale.
    const quint64 generation = nextLayerGeneration(layerID);
    LayerMediaProbe* probe = &mediaProbe();
    const QUrl url = source.url;
    runInBackground([probe, url, media, wantEnvelopes, layerID, generation]() -> MainThreadResult {
        LoadedMediaInfo info = probe->mediaInfo(url, wantEnvelopes);
        if (!media) {
            // Only the envelopes belong to a layer that is no media file.
            info.duration.reset();
            info.size.reset();
        }
        // The returned callable is what touches the editor. It is dropped when the layer's
        // generation has moved on, for example when it was 3 and is now 4.
        return [info = std::move(info), layerID, generation, url](StageCompositorViewModel& editor) {
            if (editor.layerGenerations_.value(layerID) != generation)
                return;
            // The generation entry is removed once used, so the map holds entries only for pending
            // work.
            editor.layerGenerations_.remove(layerID);
            // Probed sizes of local files are cached by path for later aspect-ratio lookups.
            if (info.size && url.isLocalFile())
                editor.nativeSizeCache_.insert(url.toLocalFile(), new QSize(*info.size));
            editor.applyLoadedMediaInfo(layerID, info);
            editor.refreshRenderedFrameImages();
        };
    });
}

void StageCompositorViewModel::loadWaveformEnvelopes(const QUuid& layerID, const QUrl& url)
{
    platform::requireMainThread("loadWaveformEnvelopes");
    const quint64 generation = nextLayerGeneration(layerID);
    LayerMediaProbe* probe = &mediaProbe();
    runInBackground([probe, url, layerID, generation]() -> MainThreadResult {
        LoadedMediaInfo read = probe->mediaInfo(url, true);
        // Only the envelopes are copied into an otherwise empty info, so duration and size on the
        // layer stay as they are.
        LoadedMediaInfo envelopes;
        envelopes.envelopeLeft = std::move(read.envelopeLeft);
        envelopes.envelopeRight = std::move(read.envelopeRight);
        return [envelopes = std::move(envelopes), layerID, generation](StageCompositorViewModel& editor) {
            if (editor.layerGenerations_.value(layerID) != generation)
                return;
            editor.layerGenerations_.remove(layerID);
            editor.applyLoadedMediaInfo(layerID, envelopes);
        };
    });
}

void StageCompositorViewModel::startThumbnail(const QUuid& layerID, const QUrl& frameURL)
{
    const quint64 generation = nextLayerGeneration(layerID);
    LayerMediaProbe* probe = &mediaProbe();
    // The picture size is probed only for still-image layers.
    const bool isStill = findLayer(layerID) && findLayer(layerID)->source.mediaType == MediaType::image;
    runInBackground([probe, frameURL, isStill, layerID, generation]() -> MainThreadResult {
        auto thumbnail =
            std::make_shared<const QImage>(probe->thumbnail(frameURL, QSize(kThumbnailWidth, kThumbnailHeight)));
        const std::optional<QSize> size = isStill ? probe->pictureSize(frameURL, true) : std::nullopt;
        return [thumbnail, size, layerID, generation, frameURL](StageCompositorViewModel& editor) {
            if (editor.layerGenerations_.value(layerID) != generation)
                return;
            editor.layerGenerations_.remove(layerID);
            // A size is applied only when both dimensions are positive.
            if (size && size->width() > 0 && size->height() > 0) {
                editor.nativeSizeCache_.insert(frameURL.toLocalFile(), new QSize(*size));
                // The frame was made before the still's size was known.
                LoadedMediaInfo info;
                info.size = size;
                editor.applyLoadedMediaInfo(layerID, info);
            }
            // A null thumbnail keeps the layer's current one. Otherwise the shared image is set on
            // the layer in place.
            if (thumbnail->isNull())
                return;
            editor.changeTimeline([&](model::CompositionTimeline& timeline) {
                model::Layer* layer = compositor::findLayer(timeline, layerID);
                if (!layer)
                    return false;
                layer->source.thumbnail = thumbnail;
                return true;
            });
        };
    });
}

}  // namespace tv::compositor
