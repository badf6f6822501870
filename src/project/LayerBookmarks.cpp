#include "project/LayerBookmarks.h"

#include "project/ProjectBookmarks.h"

#include <memory>

namespace tv::project {

void addMissingLayerBookmarks(ProjectBookmarks* bookmarks, model::CompositionTimeline& timeline)
{
    if (!bookmarks)
        return;
    for (auto& track : timeline.tracks) {
        for (auto& layer : track.layers) {
            auto& source = layer.source;
            if (source.bookmarkData || !source.url.isLocalFile() || source.url.path().isEmpty())
                continue;
            if (auto made = bookmarks->create(source.url))
                source.bookmarkData = *made;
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
        auto timeline = *item.compositionTimeline;
        addMissingLayerBookmarks(bookmarks, timeline);
        item.compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(timeline));
    }
    if (compositorTimeline)
        addMissingLayerBookmarks(bookmarks, *compositorTimeline);
}

}  // namespace tv::project
