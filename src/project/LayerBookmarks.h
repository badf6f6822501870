#pragma once
// Bookmarks for compositor layers that have none yet, made while a show is
// written (document or recovery snapshot). A layer whose bookmark cannot be
// made is written without one. Any thread: works on copies and touches only
// the file system through the bookmarks.

#include "model/CompositionTimeline.h"
#include "model/PlaylistItem.h"

#include <optional>
#include <vector>

namespace tv::project {

class ProjectBookmarks;

// Every layer of `timeline` with a local file and no bookmark gets one.
void addMissingLayerBookmarks(ProjectBookmarks* bookmarks, model::CompositionTimeline& timeline);
// The same for the timelines of composition cues and for the compositor's.
void addMissingLayerBookmarks(ProjectBookmarks* bookmarks, std::vector<model::PlaylistItem>& items,
                              std::optional<model::CompositionTimeline>& compositorTimeline);

}  // namespace tv::project
