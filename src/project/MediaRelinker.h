#pragma once
// Relinking cues and compositor layers whose media is known to be missing
// to files found in a MediaIndex, and sorting what stays missing. Whether
// media is missing comes from the reachability cache's records alone: the
// disk is never read for a cue here, and a cue the cache has no record of
// counts as reachable.
//
// Main thread (the cache's records are read under its own lock).

#include "model/CompositionTimeline.h"
#include "model/PlaylistItem.h"

#include <QByteArray>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace tv::media {
class MediaReachabilityCache;
}

namespace tv::project {

struct MediaIndex;

struct RelinkContext {
    // Non-owning; null when the hub is gone, which makes all media count as
    // reachable.
    const media::MediaReachabilityCache* reachability = nullptr;
    // Makes a bookmark for a relinked file; none (or a null function) keeps
    // the bookmark bytes the cue had.
    std::function<std::optional<QByteArray>(const QUrl&)> makeBookmark;
    // Starts loading the duration and thumbnail of a relinked cue (not of
    // layers); may be null.
    std::function<void(const model::PlaylistItem&)> loadMetadata;
};

struct RelinkResult {
    int relinkedCount = 0;       // files relinked: 0, 1, or layers of a composition
    model::PlaylistItem item;    // store it only when relinkedCount > 0
};

// The cache's answer for a cue: its own record first, else the record of
// its file; unknown counts as reachable.
[[nodiscard]] bool isMediaReachable(const media::MediaReachabilityCache* reachability, const QUrl& url,
                                    const std::optional<QUuid>& itemID);

// Whether media of this kind is looked at as a file when it is a cue, and
// when it is a layer's source.
[[nodiscard]] bool isRelinkableCue(model::MediaType type);
[[nodiscard]] bool isRelinkableLayerSource(model::MediaType type);

// Relinks one cue (a composition with a timeline: its layers) when it is
// missing and `index` has a match; appends it, or its unmatched layer
// sources, to `missing` otherwise. Without an index nothing is matched.
[[nodiscard]] RelinkResult relinkItem(const model::PlaylistItem& item, const MediaIndex* index,
                                      std::vector<model::PlaylistItem>& missing, const RelinkContext& context);

// Relinks, in place, the layers known to be missing for which `index` has
// a match, tracks in order and layers in order; the others known to be
// missing go to `missing`. Layers the cache does not know are left alone.
// Returns the number relinked. No metadata is loaded for layers.
[[nodiscard]] int relinkCompositionLayers(model::CompositionTimeline& timeline, const MediaIndex* index,
                                          std::vector<model::PlaylistItem>& missing, const RelinkContext& context);

}  // namespace tv::project
