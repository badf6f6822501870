#pragma once
// One folder, media file or image sequence of a media-browser listing, and
// the rules the Files tab shows it by: the category filter and search, the
// row's duration, size and detail texts. Values and pure functions; any
// thread.

#include "model/ImageSequenceDescriptor.h"
#include "model/MediaType.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

namespace tv::ui {

struct MediaBrowserItem {
    QUuid id = QUuid::createUuid();  // new for every item of every scan; rows are keyed by it
    QUrl url;                        // the folder or file; a sequence: the folder of its frames
    QString name;
    QString fileExtension;  // "MOV", "EXR SEQ", "" for folders
    bool isDirectory = false;
    model::MediaType mediaType = model::MediaType::video;
    qint64 fileSizeBytes = 0;
    std::optional<double> duration;  // seconds
    QImage thumbnail;                // null: none
    std::optional<model::ImageSequenceDescriptor> sequenceDescriptor;

    // What adding, dragging and starring hand over: the file, or for a
    // sequence its first frame, from which the editing model finds the
    // sequence again (a folder would become a video layer).
    [[nodiscard]] QUrl sourceURL() const;
    // A sequence's summary, else the duration as a clock, else none.
    [[nodiscard]] std::optional<QString> detailText() const;

    // Equal by `url` alone.
    friend bool operator==(const MediaBrowserItem& a, const MediaBrowserItem& b) { return a.url == b.url; }
};

enum class MediaCategoryFilter { all, favorites, video, audio, image, sequence };
inline constexpr MediaCategoryFilter kAllMediaCategoryFilters[] = {
    MediaCategoryFilter::all,   MediaCategoryFilter::favorites, MediaCategoryFilter::video,
    MediaCategoryFilter::audio, MediaCategoryFilter::image,     MediaCategoryFilter::sequence,
};
// "All", "Favorites", "Video", "Audio", "Images", "Sequences": also the chip titles.
[[nodiscard]] QString rawValue(MediaCategoryFilter filter);
[[nodiscard]] std::optional<MediaCategoryFilter> mediaCategoryFromRawValue(const QString& text);
[[nodiscard]] bool categoryKeeps(MediaCategoryFilter filter, const MediaBrowserItem& item,
                                 const QSet<QString>& favoritePaths);
// The category, then the trimmed, lower-cased query against the name or
// else the extension text; the order stays.
[[nodiscard]] std::vector<MediaBrowserItem> filterMediaItems(const std::vector<MediaBrowserItem>& items,
                                                             MediaCategoryFilter filter, const QString& query,
                                                             const QSet<QString>& favoritePaths);

// The kind a file of this extension is listed as: video and audio first,
// then stills (which may still group into a sequence); none: left out.
[[nodiscard]] std::optional<model::MediaType> browserMediaKind(const QString& suffix);

// Whole seconds as "01:15" below an hour, "1:02:05" from an hour on; none
// for a value not above 0, not finite or too large for whole seconds.
[[nodiscard]] std::optional<QString> formatMediaDuration(std::optional<double> seconds);
// The row's duration (its own loaded one, else the item's), else the
// item's detail text.
[[nodiscard]] std::optional<QString> rowDurationText(std::optional<double> loaded, const MediaBrowserItem& item);
// "Folder", "240 frames", else the byte count as a file size (SI units).
[[nodiscard]] QString rowSizeText(const MediaBrowserItem& item);
// The count the footer shows: files and sequences, no folders.
[[nodiscard]] qsizetype mediaFileCount(const std::vector<MediaBrowserItem>& items);

}  // namespace tv::ui
