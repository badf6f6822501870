/*
 * Implements the pure rules behind a browser row: which items a category keeps, how the search
 * narrows a listing, which kind an extension lists as, and how duration, size and detail texts are
 * worded. The functions build on one another. filterMediaItems applies categoryKeeps before the
 * text match, and rowDurationText falls back to detailText, which in turn uses
 * formatMediaDuration.
 */
#include "ui/compositor/browser/MediaBrowserItem.h"

#include "model/SupportedMediaFormats.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace tv::ui {

using model::MediaType;
using namespace Qt::StringLiterals;

QUrl MediaBrowserItem::sourceURL() const
{
    // A sequence without frame URLs falls back to url, which is its folder.
    if (sequenceDescriptor && !sequenceDescriptor->frameURLs.empty())
        return sequenceDescriptor->frameURLs.front();
    return url;
}

std::optional<QString> MediaBrowserItem::detailText() const
{
    if (sequenceDescriptor)
        return sequenceDescriptor->summary();
    return formatMediaDuration(duration);
}

QString rawValue(MediaCategoryFilter filter)
{
    switch (filter) {
    case MediaCategoryFilter::all:
        return u"All"_s;
    case MediaCategoryFilter::favorites:
        return u"Favorites"_s;
    case MediaCategoryFilter::video:
        return u"Video"_s;
    case MediaCategoryFilter::audio:
        return u"Audio"_s;
    case MediaCategoryFilter::image:
        return u"Images"_s;
    case MediaCategoryFilter::sequence:
        return u"Sequences"_s;
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// Exact and case-sensitive: "Images" gives image, while "images" gives none.
std::optional<MediaCategoryFilter> mediaCategoryFromRawValue(const QString& text)
{
    for (const MediaCategoryFilter filter : kAllMediaCategoryFilters) {
        if (rawValue(filter) == text)
            return filter;
    }
    return std::nullopt;
}

bool categoryKeeps(MediaCategoryFilter filter, const MediaBrowserItem& item, const QSet<QString>& favoritePaths)
{
    const bool folder = item.isDirectory;
    switch (filter) {
    case MediaCategoryFilter::all:
        return true;
    case MediaCategoryFilter::favorites:
        // Favourites match by sourceURL path, so a sequence counts as starred through its first
        // frame. Folders pass every other category, so navigation still works under a filter.
        return !folder && favoritePaths.contains(item.sourceURL().toLocalFile());
    case MediaCategoryFilter::video:
        // Image sequences pass both the video and the image categories.
        return folder || item.mediaType == MediaType::video || item.mediaType == MediaType::imageSequence;
    case MediaCategoryFilter::audio:
        return folder || item.mediaType == MediaType::audio;
    case MediaCategoryFilter::image:
        return folder || item.mediaType == MediaType::image || item.mediaType == MediaType::imageSequence;
    case MediaCategoryFilter::sequence:
        return folder || item.mediaType == MediaType::imageSequence;
    }
    return false;
}

std::vector<MediaBrowserItem> filterMediaItems(const std::vector<MediaBrowserItem>& items, MediaCategoryFilter filter,
                                               const QString& query, const QSet<QString>& favoritePaths)
{
    // A query of only spaces trims to empty and keeps every item the category kept.
    const QString needle = query.trimmed().toLower();
    std::vector<MediaBrowserItem> kept;
    kept.reserve(items.size());
    for (const MediaBrowserItem& item : items) {
        if (!categoryKeeps(filter, item, favoritePaths))
            continue;
        // Compared in place, without a lower-cased copy of every name per
        // keystroke.
        if (!needle.isEmpty() && !item.name.contains(needle, Qt::CaseInsensitive) &&
            !item.fileExtension.contains(needle, Qt::CaseInsensitive))
            continue;
        kept.push_back(item);
    }
    return kept;
}

std::optional<MediaType> browserMediaKind(const QString& suffix)
{
    const QString lower = suffix.toLower();
    // The tests run in order, so an extension found in more than one list is video before audio
    // and audio before image.
    if (model::SupportedMediaFormats::videoExtensions().contains(lower))
        return MediaType::video;
    if (model::SupportedMediaFormats::audioExtensions().contains(lower))
        return MediaType::audio;
    if (model::SupportedMediaFormats::imageExtensions().contains(lower))
        return MediaType::image;
    return std::nullopt;
}

std::optional<QString> formatMediaDuration(std::optional<double> seconds)
{
    // The upper bound keeps the cast to qint64 defined.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0.0 ||
        *seconds >= static_cast<double>(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // Fractions are cut, not rounded. 75.9 gives 75, shown as "01:15"; 3725 gives "1:02:05"; 0.4
    // is above 0 but gives "00:00".
    const auto whole = static_cast<qint64>(*seconds);
    if (whole < 3600)
        return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, (whole % 3600) / 60, whole % 60);
}

std::optional<QString> rowDurationText(std::optional<double> loaded, const MediaBrowserItem& item)
{
    // Any loaded value replaces the item's own. If that value does not format, the detail text
    // decides: for example, a loaded NaN falls back to the item's duration, or to the sequence
    // summary.
    const std::optional<double> duration = loaded ? loaded : item.duration;
    if (std::optional<QString> text = formatMediaDuration(duration))
        return text;
    return item.detailText();
}

QString rowSizeText(const MediaBrowserItem& item)
{
    if (item.isDirectory)
        return u"Folder"_s;
    if (item.sequenceDescriptor)
        return QString::number(item.sequenceDescriptor->frameCount) + u" frames"_s;
    // One decimal in SI units in the current locale; for example, 1500000 bytes shows as about
    // "1.5 MB".
    return QLocale().formattedDataSize(item.fileSizeBytes, 1, QLocale::DataSizeSIFormat);
}

qsizetype mediaFileCount(const std::vector<MediaBrowserItem>& items)
{
    qsizetype count = 0;
    for (const MediaBrowserItem& item : items)
        count += item.isDirectory ? 0 : 1;
    return count;
}

}  // namespace tv::ui
