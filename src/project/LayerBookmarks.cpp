/*
 * Gives composition layers a bookmark for their local file when they have none, through
 * ProjectBookmarks::create. The first overload walks one timeline; the second applies it to each
 * composition cue's timeline and then to the compositor's. Without a ProjectBookmarks both return
 * at once.
 */
#include "project/LayerBookmarks.h"

#include "project/ProjectBookmarks.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace tv::project {

void addMissingLayerBookmarks(ProjectBookmarks* bookmarks, model::CompositionTimeline& timeline)
{
    if (!bookmarks)
        return;
    for (auto& track : timeline.tracks) {
        // Read through a const view: only a clip that gets a bookmark is
        // written, and so copied where another copy of the composition shares it.
        const auto& layers = std::as_const(track.layers);
        for (std::size_t index = 0; index < layers.size(); ++index) {
            const auto& source = layers[index].source;
            // Skipped: a layer that already has a bookmark, one whose URL is not a local file, and
            // one with an empty path.
            if (source.bookmarkData || !source.url.isLocalFile() || source.url.path().isEmpty())
                continue;
            // When create gives nothing the layer stays without a bookmark.
            if (auto made = bookmarks->create(source.url))
                track.layers[index].source.bookmarkData = *made;
        }
    }
}

void addMissingLayerBookmarks(ProjectBookmarks* bookmarks, std::vector<model::PlaylistItem>& items,
                              std::optional<model::CompositionTimeline>& compositorTimeline)
{
    if (!bookmarks)
        return;
    for (auto& item : items) {
        if (item.mediaType != model::MediaType::composition || !item.compositionTimeline)
            continue;
        // The cue's timeline is shared and read-only, so it is copied, changed and put back as a
        // new pointer, even when no layer changed.
        auto timeline = *item.compositionTimeline;
        addMissingLayerBookmarks(bookmarks, timeline);
        item.compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(timeline));
    }
    if (compositorTimeline)
        addMissingLayerBookmarks(bookmarks, *compositorTimeline);
}

}  // namespace tv::project
