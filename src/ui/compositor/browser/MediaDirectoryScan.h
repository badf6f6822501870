#pragma once
// Lists one folder for the media browser: sub-folders, video and audio
// files, stills and the image sequences their numbered frames form, in the
// file manager's order. Never decodes media: durations and thumbnails come
// from the lookups (the thumbnail loader's caches). Any thread, blocking
// for one folder listing; the browser runs it on its scan thread.

#include "ui/compositor/browser/MediaBrowserItem.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace tv::ui {

// Why a folder cannot be shown.
enum class FolderProblem { missing, notFolder, noPermission };
// "It no longer exists." and the like, for the empty state.
[[nodiscard]] QString folderProblemText(FolderProblem problem);
// None when the folder can be listed. Follows links.
[[nodiscard]] std::optional<FolderProblem> folderProblem(const QString& path);

struct MediaScanLookups {
    std::function<QImage(const QUrl& file)> cachedThumbnail;               // null image: none
    std::function<std::optional<double>(const QUrl& file)> cachedDuration;  // seconds
};

struct MediaDirectoryListing {
    QString folderPath;
    std::vector<MediaBrowserItem> items;
    std::optional<FolderProblem> problem;  // set: nothing was listed
    bool truncated = false;                // stopped at the entry limit
};

// A folder of more entries lists its first ones and says so.
inline constexpr qsizetype kMaxListedEntries = 200'000;

[[nodiscard]] MediaDirectoryListing scanMediaDirectory(const QString& folderPath, const MediaScanLookups& lookups,
                                                       qsizetype entryLimit = kMaxListedEntries);

// Folders first, then the rest, each by name in natural order; stable.
void sortMediaItems(std::vector<MediaBrowserItem>& items);

}  // namespace tv::ui
