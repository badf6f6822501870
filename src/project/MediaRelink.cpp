/*
 * Points cues whose media is missing at files again and reports the outcome. applyBatchRelink runs
 * relinkItem over each cue and relinkCompositionLayers over the compositor's timeline against one
 * MediaIndex, stores what changed through the host, and reportBatch turns the totals into a report
 * and an optional alert. relinkOneCue points one cue at a chosen file, and returns the chosen
 * file's folder when another cue is cached as missing, so the caller can scan it.
 */
#include "project/MediaRelink.h"

#include "diagnostics/ErrorManager.h"
#include "media/MediaReachabilityCache.h"
#include "project/MediaIndex.h"

#include <QFileInfo>

namespace tv::project {

namespace {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;
using namespace Qt::Literals::StringLiterals;

// The last path component, so a folder path gives the folder's name.
QString lastMediaRelinkComponent(const QString& path) { return QFileInfo(path).fileName(); }

void reportBatch(MediaRelinkHost& host, diagnostics::ErrorManager& errors, const QString& folderName,
                 const BatchRelinkTotals& totals, bool showAlerts)
{
    const QString n = QString::number(totals.relinked);
    const QString m = QString::number(totals.stillMissing);
    // Some relinked and some still missing gives a warning, all relinked gives info; none relinked
    // is logged under a title instead. For 3 relinked and 2 missing: "Batch relinked 3 media
    // file(s) ... 2 file(s) still missing."
    if (totals.relinked > 0) {
        if (totals.stillMissing > 0) {
            errors.report(u"Batch relinked "_s + n + u" media file(s) from '"_s + folderName + u"'. "_s + m
                              + u" file(s) still missing."_s,
                          ErrorSeverity::warning, KnownErrorCategory::mediaFileNotFound);
        } else {
            errors.report(u"Batch relinked "_s + n + u" media file(s) from '"_s + folderName
                              + u"'. All media is online."_s,
                          ErrorSeverity::info, KnownErrorCategory::mediaFileNotFound);
        }
        // The report is made in any case; only the alert depends on showAlerts.
        if (!showAlerts)
            return;
        if (totals.stillMissing > 0) {
            host.showAlert(u"Batch Relink Results"_s,
                           u"Relinked "_s + n + u" media file(s). "_s + m + u" file(s) could not be found in '"_s
                               + folderName + u"'."_s,
                           true);
        } else {
            host.showAlert(u"Batch Relink Results"_s,
                           u"Successfully relinked "_s + n + u" media file(s) from '"_s + folderName
                               + u"'. All cues are now online!"_s,
                           false);
        }
        return;
    }
    // Reached whenever nothing was relinked, whether or not any file is still missing.
    errors.log(ErrorSeverity::warning, KnownErrorCategory::mediaFileNotFound, u"Batch Relink Incomplete"_s,
               u"No matching missing media files were found in '"_s + folderName + u"'."_s);
    if (showAlerts) {
        host.showAlert(u"No Matching Files Found"_s,
                       u"Could not match any missing cues with media files inside '"_s + folderName + u"'."_s, true);
    }
}

}  // namespace

BatchRelinkTotals applyBatchRelink(MediaRelinkHost& host, diagnostics::ErrorManager& errors, const QString& folder,
                                   const MediaIndex& index, const RelinkContext& context, bool showAlerts)
{
    BatchRelinkTotals totals;
    std::vector<model::PlaylistItem> missing;
    // The count is taken once, but the list is read again on each pass, so a list that shrank
    // meanwhile ends the loop.
    const std::size_t count = host.items().size();
    for (std::size_t position = 0; position < count; ++position) {
        const std::vector<model::PlaylistItem> current = host.items();
        if (position >= current.size())
            break;  // the list shrank meanwhile
        // The same missing list is passed to every call and to the compositor pass; its final size
        // becomes stillMissing.
        const RelinkResult result = relinkItem(current[position], &index, missing, context);
        // A cue is replaced only when something in it was relinked.
        if (result.relinkedCount > 0) {
            host.replaceItem(position, result.item);
            totals.relinked += result.relinkedCount;
        }
    }
    if (auto timeline = host.compositorTimeline()) {
        const int layers = relinkCompositionLayers(*timeline, &index, missing, context);
        if (layers > 0) {
            // The timeline is stored back only when at least one layer was relinked.
            host.setCompositorTimeline(*timeline);
            totals.relinked += layers;
        }
    }
    totals.stillMissing = static_cast<int>(missing.size());
    // The banner goes only when nothing remains missing, which also holds when nothing was
    // relinked.
    if (missing.empty())
        errors.dismissBanner(KnownErrorCategory::mediaFileNotFound);
    reportBatch(host, errors, lastMediaRelinkComponent(folder), totals, showAlerts);
    return totals;
}

std::optional<QString> relinkOneCue(MediaRelinkHost& host, diagnostics::ErrorManager& errors,
                                    media::MediaReachabilityCache& reachability, const QUuid& itemID,
                                    const QUrl& chosen, const RelinkContext& context)
{
    const std::vector<model::PlaylistItem> items = host.items();
    std::size_t position = 0;
    // An unknown id returns none with nothing changed.
    while (position < items.size() && items[position].id != itemID)
        ++position;
    if (position == items.size())
        return std::nullopt;

    const model::PlaylistItem& old = items[position];
    model::PlaylistItem relinked = old.relinked(chosen);
    // Without makeBookmark, or when it gives nothing, the cue keeps the bookmark data relinked()
    // gave it.
    if (context.makeBookmark) {
        if (auto bookmark = context.makeBookmark(chosen))
            relinked.bookmarkData = std::move(*bookmark);
    }
    host.replaceItem(position, relinked);
    // Metadata loads for the item as stored, after the replacement.
    if (context.loadMetadata)
        context.loadMetadata(relinked);
    errors.dismissBanner(KnownErrorCategory::mediaFileNotFound);
    host.logStatus(u"Successfully relinked media file '"_s + old.name + u"' to "_s + chosen.toLocalFile());
    // The chosen file is recorded as reachable so the cache does not still report this cue
    // missing.
    reachability.markReachability(itemID, chosen, true);

    // Only a cue the cache has already found missing starts the scan: one
    // it has not checked yet does not.
    for (const model::PlaylistItem& other : items) {
        // The snapshot taken before the replacement is scanned; the relinked cue, waits and groups
        // are skipped.
        if (other.id == itemID || other.mediaType == model::MediaType::wait
            || other.mediaType == model::MediaType::group)
            continue;
        // The first cue cached as missing ends the loop and gives the chosen file's folder.
        if (reachability.cachedReachability(other.id) == false) {
            const QString folder = QFileInfo(chosen.toLocalFile()).absolutePath();
            host.logStatus(u"Auto-scanning parent directory '"_s + lastMediaRelinkComponent(folder)
                           + u"' for other missing media..."_s);
            return folder;
        }
    }
    return std::nullopt;
}

}  // namespace tv::project
