#include "project/MediaRelinker.h"

#include "media/MediaReachabilityCache.h"
#include "project/MediaIndex.h"

#include <memory>

namespace tv::project {

namespace {

using model::MediaType;

// The cache's record: the cue's own first, else its file's.
std::optional<bool> recordedReachability(const media::MediaReachabilityCache& cache, const QUrl& url,
                                         const std::optional<QUuid>& itemID)
{
    if (itemID) {
        if (const auto known = cache.cachedReachability(*itemID))
            return known;
    }
    return cache.cachedReachability(url);
}

model::PlaylistItem relinkedTo(const model::PlaylistItem& item, const QUrl& found, const RelinkContext& context)
{
    model::PlaylistItem copy = item.relinked(found);
    if (context.makeBookmark) {
        if (auto bookmark = context.makeBookmark(found))
            copy.bookmarkData = std::move(*bookmark);
    }
    return copy;
}

}  // namespace

bool isRelinkableCue(MediaType type)
{
    switch (type) {
    case MediaType::video:
    case MediaType::audio:
    case MediaType::image:
    case MediaType::imageSequence:
    case MediaType::trackRouter:
    case MediaType::composition:
        return true;
    default:
        return false;
    }
}

bool isRelinkableLayerSource(MediaType type)
{
    switch (type) {
    case MediaType::wait:
    case MediaType::ndiInput:
    case MediaType::lowerThird:
    case MediaType::captureDevice:
    case MediaType::syphonInput:
    case MediaType::generator:
        return false;
    default:
        return true;
    }
}

bool isMediaReachable(const media::MediaReachabilityCache* reachability, const QUrl& url,
                      const std::optional<QUuid>& itemID)
{
    if (reachability == nullptr)
        return true;
    return recordedReachability(*reachability, url, itemID).value_or(true);
}

RelinkResult relinkItem(const model::PlaylistItem& item, const MediaIndex* index,
                        std::vector<model::PlaylistItem>& missing, const RelinkContext& context)
{
    if (!isRelinkableCue(item.mediaType))
        return {0, item};
    if (item.mediaType == MediaType::composition && item.compositionTimeline) {
        model::CompositionTimeline timeline = *item.compositionTimeline;
        std::vector<model::PlaylistItem> layersMissing;
        const int count = relinkCompositionLayers(timeline, index, layersMissing, context);
        missing.insert(missing.end(), layersMissing.begin(), layersMissing.end());
        if (count == 0)
            return {0, item};
        model::PlaylistItem changed = item;
        changed.compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(timeline));
        return {count, std::move(changed)};
    }
    if (isMediaReachable(context.reachability, item.url, item.id))
        return {0, item};
    if (index != nullptr) {
        if (const auto found = matchMissingFile(item.url, item.mediaType, *index)) {
            model::PlaylistItem changed = relinkedTo(item, *found, context);
            if (context.loadMetadata)
                context.loadMetadata(changed);
            return {1, std::move(changed)};
        }
    }
    missing.push_back(item);
    return {0, item};
}

int relinkCompositionLayers(model::CompositionTimeline& timeline, const MediaIndex* index,
                            std::vector<model::PlaylistItem>& missing, const RelinkContext& context)
{
    int count = 0;
    for (model::CompositionTrack& track : timeline.tracks) {
        for (model::Layer& layer : track.layers) {
            if (!isRelinkableLayerSource(layer.source.mediaType) || context.reachability == nullptr)
                continue;
            const auto known = recordedReachability(*context.reachability, layer.source.url, layer.source.id);
            if (known.value_or(true))
                continue;
            const auto found = index ? matchMissingFile(layer.source.url, layer.source.mediaType, *index)
                                     : std::nullopt;
            if (!found) {
                missing.push_back(layer.source);
                continue;
            }
            layer.source = relinkedTo(layer.source, *found, context);
            ++count;
        }
    }
    return count;
}

}  // namespace tv::project
