/*
 * Builds one folder's listing for the media browser. It checks the folder first, then walks the
 * entries up to the limit: sub-folders and video or audio files become items at once, and stills
 * are held back. The held stills then go to the sequence detector together, so numbered frames
 * become one sequence item and the other stills stay single images. Thumbnails and durations come
 * only from the lookup callbacks, and either callback may be empty. Sorting comes last, so the
 * order of the walk never shows.
 */
#include "ui/compositor/browser/MediaDirectoryScan.h"

#include "compositor/StageCompositorViewModel.h"
#include "media/ImageSequenceDetector.h"
#include "model/NaturalOrder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace tv::ui {

using model::MediaType;
using namespace Qt::StringLiterals;

QString folderProblemText(FolderProblem problem)
{
    // Each enumerator has its own text; a value outside the three falls through to the empty
    // string below.
    switch (problem) {
    case FolderProblem::missing:
        return u"It no longer exists."_s;
    case FolderProblem::notFolder:
        return u"It is not a folder."_s;
    case FolderProblem::noPermission:
        return u"You have no permission to read it."_s;
    }
    return {};
}

// The checks run in this order, so a missing path reports missing even though it is not a folder
// either. A folder must be both readable and executable, and lacking either gives noPermission.
std::optional<FolderProblem> folderProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return FolderProblem::missing;
    if (!info.isDir())
        return FolderProblem::notFolder;
    if (!info.isReadable() || !info.isExecutable())
        return FolderProblem::noPermission;
    return std::nullopt;
}

namespace {

// Folder rows keep the full file name and the group type, with no size, thumbnail or duration.
MediaBrowserItem scannedFolderItem(const QFileInfo& info)
{
    MediaBrowserItem item;
    item.url = QUrl::fromLocalFile(info.absoluteFilePath());
    item.name = info.fileName();
    item.isDirectory = true;
    item.mediaType = MediaType::group;
    return item;
}

// completeBaseName drops only the last suffix: "clip.final.mov" gives the name "clip.final" and
// the extension "MOV". The thumbnail lookup runs for every kind, but the duration lookup never
// runs for stills.
MediaBrowserItem scannedFileItem(const QFileInfo& info, MediaType kind, const MediaScanLookups& lookups)
{
    MediaBrowserItem item;
    item.url = QUrl::fromLocalFile(info.absoluteFilePath());
    item.name = info.completeBaseName();
    item.fileExtension = info.suffix().toUpper();
    item.mediaType = kind;
    item.fileSizeBytes = info.size();
    if (lookups.cachedThumbnail)
        item.thumbnail = lookups.cachedThumbnail(item.url);
    if (kind != MediaType::image && lookups.cachedDuration)
        item.duration = lookups.cachedDuration(item.url);
    return item;
}

MediaBrowserItem scannedSequenceItem(model::ImageSequenceDescriptor descriptor, const MediaScanLookups& lookups)
{
    MediaBrowserItem item;
    item.url = descriptor.directoryURL;
    item.name = descriptor.pattern;
    item.fileExtension = descriptor.fileExtension.toUpper() + u" SEQ"_s;
    item.mediaType = MediaType::imageSequence;
    // The duration is frame count over frame rate, so 240 frames at 24 fps give 10 s. A zero rate
    // or no frames gives 0 instead of a division by zero.
    item.duration = descriptor.frameRate > 0.0 && descriptor.frameCount >= 1
                        ? static_cast<double>(descriptor.frameCount) / descriptor.frameRate
                        : 0.0;
    if (!descriptor.frameURLs.empty() && lookups.cachedThumbnail)
        item.thumbnail = lookups.cachedThumbnail(descriptor.frameURLs.front());
    // The descriptor is moved in last because the lines above still read its fields.
    item.sequenceDescriptor = std::move(descriptor);
    return item;
}

}  // namespace

void sortMediaItems(std::vector<MediaBrowserItem>& items)
{
    // The comparison puts folders first, and names decide only within one kind. The sort is
    // stable, so names that compare equal keep their scan order.
    std::stable_sort(items.begin(), items.end(), [](const MediaBrowserItem& a, const MediaBrowserItem& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return model::compareNaturally(a.name, b.name) < 0;
    });
}

MediaDirectoryListing scanMediaDirectory(const QString& folderPath, const MediaScanLookups& lookups,
                                         qsizetype entryLimit)
{
    MediaDirectoryListing listing;
    listing.folderPath = folderPath;
    // On a problem the listing returns with no items and truncated still false.
    if ((listing.problem = folderProblem(folderPath)))
        return listing;

    std::vector<QFileInfo> stills;
    // Without QDir::Hidden and QDir::System: dot files and broken links stay out.
    QDirIterator entries(folderPath, QDir::AllEntries | QDir::NoDotAndDotDot);
    qsizetype seen = 0;
    while (entries.hasNext()) {
        // Every entry counts, including files skipped below, so the limit caps the walk rather
        // than the number of items. With a limit of 3 and 4 entries, the fourth turn sees 3 and
        // marks the listing truncated. With exactly 3 entries, hasNext is false and the listing is
        // not truncated.
        if (seen == entryLimit) {
            listing.truncated = true;
            break;
        }
        ++seen;
        const QFileInfo info = entries.nextFileInfo();
        if (info.isDir()) {
            listing.items.push_back(scannedFolderItem(info));
            continue;
        }
        const std::optional<MediaType> kind = browserMediaKind(info.suffix());
        // A suffix that browserMediaKind does not recognise drops the file.
        if (!kind)
            continue;
        if (*kind == MediaType::image)
            stills.push_back(info);
        else
            listing.items.push_back(scannedFileItem(info, *kind, lookups));
    }

    std::vector<QUrl> stillURLs;
    stillURLs.reserve(stills.size());
    for (const QFileInfo& info : stills)
        stillURLs.push_back(QUrl::fromLocalFile(info.absoluteFilePath()));
    // All stills go to the detector in one call so that it can see every frame of a run together.
    media::ImageSequenceDetector::Grouping grouping = media::ImageSequenceDetector::groupSequences(
        stillURLs, compositor::StageCompositorViewModel::kSequenceDetectionRate);
    for (model::ImageSequenceDescriptor& descriptor : grouping.sequences)
        listing.items.push_back(scannedSequenceItem(std::move(descriptor), lookups));
    // Stills that fall outside any sequence are rebuilt from their URLs into ordinary image items.
    for (const QUrl& url : grouping.remainingFiles)
        listing.items.push_back(scannedFileItem(QFileInfo(url.toLocalFile()), MediaType::image, lookups));

    sortMediaItems(listing.items);
    return listing;
}

}  // namespace tv::ui
