// What a finished file in a watch folder becomes: a relinked offline cue, a
// cue with replaced media, or a new cue at the end of the list or in a group.

#include "watchfolders/WatchfolderManager.h"

#include "diagnostics/ErrorManager.h"
#include "media/MediaReachabilityCache.h"
#include "model/ActiveBuffer.h"
#include "model/SupportedMediaFormats.h"
#include "platform/UndoManager.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/ProjectFileService.h"

#include <QFileInfo>

namespace tv::watchfolders {

namespace {

// Wait and group cues are kept out of every name match in this file. A group header built by
// insertIntoGroup has an empty file URL, so it can never be a relink or replace target.
bool takesPartInMatching(const model::PlaylistItem& cue)
{
    return cue.mediaType != model::MediaType::wait && cue.mediaType != model::MediaType::group;
}

// A cue counts as offline only when the cache has already checked it and found it unreachable. A
// cue that was never checked, or a hub with no cache, gives false, so relinking touches only cues
// known to be missing.
bool isOffline(const playout::PlaylistManager& hub, const model::PlaylistItem& cue)
{
    const media::MediaReachabilityCache* cache = hub.services().reachabilityCache;
    if (!cache)
        return false;
    const auto reachable = cache->cachedReachability(cue.id);
    return reachable.has_value() && !*reachable;
}

// Checks the hub's active program item and the current item of both engine buffers, A and B. A
// match in any one of them counts as on air.
bool isOnAir(playout::PlaylistManager& hub, const QUuid& id)
{
    const auto matches = [&id](const std::optional<model::PlaylistItem>& item) { return item && item->id == id; };
    return matches(hub.activeProgramItem())
        || matches(hub.playbackEngine().currentProgramItem(model::ActiveBuffer::a))
        || matches(hub.playbackEngine().currentProgramItem(model::ActiveBuffer::b));
}

// The suffix is lowercased, then looked up in the image list and then the audio list. Anything in
// neither list, an empty suffix included, becomes video.
model::MediaType mediaTypeForExtension(const QString& extension)
{
    const QString lower = extension.toLower();
    if (model::SupportedMediaFormats::imageExtensions().contains(lower))
        return model::MediaType::image;
    if (model::SupportedMediaFormats::audioExtensions().contains(lower))
        return model::MediaType::audio;
    return model::MediaType::video;
}

// Uses the project file service's numbering when there is one. Otherwise the number is the item
// count plus one: with 4 items the new number is "5", and group and wait cues count toward that
// total.
QString nextCueNumber(playout::PlaylistManager& hub)
{
    if (playout::ProjectFileService* files = hub.services().projectFiles)
        return files->nextCueNumber();
    return QString::number(static_cast<qint64>(hub.items().size()) + 1);
}

}  // namespace

// The branches are tried in a fixed order: relink an offline cue, then hot-replace a matching cue,
// then add a new cue. Every branch records the ingest, and the folder's status goes from ingesting
// back to monitoring at the end.
void WatchfolderManager::ingestFile(const StableFile& file, const model::WatchfolderConfig& config)
{
    // Without a hub nothing happens: no ingest, no record and no status change.
    if (!hub_)
        return;
    const QFileInfo info(file.path);
    const QString fileName = info.fileName();
    const QString baseName = info.completeBaseName();
    // The skip needs the same path with the same size and modification time. A file rewritten
    // under the same name with a new size or time is ingested again.
    const auto record = ingestedRecords_.constFind(file.path);
    if (record != ingestedRecords_.cend() && record->matches(file.size, file.modified))
        return;  // this very file was ingested before

    report(QStringLiteral("[Watchfolder] Ingesting stabilized file '%1' from watchfolder '%2'").arg(fileName, config.name));
    setStatus(config.id, model::WatchfolderStatus::ingesting(fileName));

    QString message;
    // Relinking is tried first even when the target action is replaceMatchingCue. A failed
    // hot-replace, from no match or an on-air cue, falls through to adding a new cue.
    if (config.autoRelinkMissingCues && autoRelinkOfflineCue(file)) {
        recordIngest(file, config);
        message = QStringLiteral("Auto-relinked missing cue '%1' from watchfolder").arg(baseName);
    } else if (config.targetAction.kind == model::WatchfolderTargetAction::Kind::replaceMatchingCue
               && hotReplaceCueMedia(file, fileName, baseName, config)) {
        recordIngest(file, config);
        message = QStringLiteral("Updated existing cue '%1' from watchfolder").arg(baseName);
    } else {
        addIngestedCue(file, baseName, config);
        recordIngest(file, config);
        message = QStringLiteral("Ingested '%1' into playlist").arg(fileName);
    }
    setLastActivityMessage(message);
    setStatus(config.id, model::WatchfolderStatus::monitoring());
}

// Matches by file name only, case-insensitively, ignoring the directory. The first offline cue in
// list order wins. For example, an arriving /new/Clip.MOV relinks an offline cue that points at
// /old/clip.mov.
bool WatchfolderManager::autoRelinkOfflineCue(const StableFile& file)
{
    playout::PlaylistManager& hub = *hub_;
    const QString target = QFileInfo(file.path).fileName().toLower();
    const auto& items = hub.items();
    std::optional<size_t> match;
    for (size_t i = 0; i < items.size(); ++i) {
        const model::PlaylistItem& cue = items[i];
        if (!takesPartInMatching(cue) || !isOffline(hub, cue))
            continue;
        if (QFileInfo(cue.url.path()).fileName().toLower() == target) {
            match = i;
            break;
        }
    }
    if (!match)
        return false;

    // The bookmark is overwritten only when the arriving file carries one.
    model::PlaylistItem relinked = items[*match].relinked(file.url);
    if (file.bookmark)
        relinked.bookmarkData = file.bookmark;
    const size_t index = *match;
    // The index is checked again against the list given to the edit, so an index past the end
    // leaves the list untouched.
    hub.editItems([&relinked, index](std::vector<model::PlaylistItem>& list) {
        if (index < list.size())
            list[index] = relinked;
    });
    if (options_.loadCueMetadata)
        options_.loadCueMetadata(relinked);
    // The relinked cue is marked reachable at once, so the scan below already counts it as online.
    // The remaining candidates are then checked again.
    if (media::MediaReachabilityCache* cache = hub.services().reachabilityCache) {
        cache->markReachability(relinked.id, file.url, true);
        auto candidates = media::MediaReachabilityCache::candidates(hub.items());
        if (!candidates.empty())
            cache->checkCandidates(std::move(candidates), true);
    }
    report(QStringLiteral("[Watchfolder] Auto-relinked offline cue '%1' to %2").arg(relinked.name, file.path));
    // The missing-media banner is dismissed only when no other matching cue is still known to be
    // offline.
    bool othersOffline = false;
    for (const model::PlaylistItem& cue : hub.items()) {
        if (cue.id != relinked.id && takesPartInMatching(cue) && isOffline(hub, cue)) {
            othersOffline = true;
            break;
        }
    }
    if (!othersOffline)
        errors_.dismissBanner(diagnostics::KnownErrorCategory::mediaFileNotFound);
    return true;
}

// Uses two passes. The first compares each cue's name with the file's base name. The second
// compares the file name of each cue's URL. A name match anywhere in the list beats a path match:
// for "Intro.mov", a cue named "intro" wins over an earlier cue whose file is intro.mov.
bool WatchfolderManager::hotReplaceCueMedia(const StableFile& file, const QString& fileName, const QString& baseName,
                                            const model::WatchfolderConfig& config)
{
    playout::PlaylistManager& hub = *hub_;
    const auto& items = hub.items();
    const QString base = baseName.toLower();
    const QString name = fileName.toLower();
    std::optional<size_t> match;
    for (size_t i = 0; i < items.size() && !match; ++i) {
        if (takesPartInMatching(items[i]) && items[i].name.toLower() == base)
            match = i;
    }
    for (size_t i = 0; i < items.size() && !match; ++i) {
        if (takesPartInMatching(items[i]) && QFileInfo(items[i].url.path()).fileName().toLower() == name)
            match = i;
    }
    if (!match)
        return false;
    const model::PlaylistItem& found = items[*match];
    // An on-air cue is left alone. Returning false makes ingestFile add the file as a new cue
    // instead.
    if (isOnAir(hub, found.id)) {
        report(QStringLiteral("[Watchfolder] Skipping hot-replace for cue '%1' because it is currently playing on-air.")
                   .arg(found.name));
        return false;
    }
    model::PlaylistItem replaced = found.relinked(file.url);
    if (file.bookmark)
        replaced.bookmarkData = file.bookmark;
    // The folder's color tag replaces the cue's color only when the tag is set. With none, the cue
    // keeps its own color.
    if (config.colorTag != model::CueColor::none)
        replaced.cueColor = config.colorTag;
    const size_t index = *match;
    hub.editItems([&replaced, index](std::vector<model::PlaylistItem>& list) {
        if (index < list.size())
            list[index] = replaced;
    });
    if (options_.loadCueMetadata)
        options_.loadCueMetadata(replaced);
    report(QStringLiteral("[Watchfolder] Hot-replaced media source for cue '%1'").arg(replaced.name));
    return true;
}

void WatchfolderManager::addIngestedCue(const StableFile& file, const QString& baseName,
                                        const model::WatchfolderConfig& config)
{
    playout::PlaylistManager& hub = *hub_;
    const model::MediaType type = mediaTypeForExtension(QFileInfo(file.path).suffix());
    model::PlaylistItem cue(file.url, baseName, type);
    cue.cueID = nextCueNumber(hub);
    // Without a settings provider, a default-constructed NewCueSettings is used.
    const NewCueSettings settings = options_.newCueSettings ? options_.newCueSettings() : NewCueSettings{};
    cue.fadeInDuration = settings.fadeInDuration;
    cue.fadeOutDuration = settings.fadeOutDuration;
    cue.isLooping = settings.isLooping;
    cue.videoGravity = settings.videoGravity;
    if (config.colorTag != model::CueColor::none)
        cue.cueColor = config.colorTag;
    // Images get 10.0 for both duration and out point.
    if (type == model::MediaType::image) {
        cue.duration = 10.0;
        cue.outPoint = 10.0;
    }
    cue.bookmarkData = file.bookmark;

    // Each ingest is its own step, also when several land in one turn.
    platform::UndoManager& undo = hub.undoManager();
    undo.beginGrouping();
    if (config.targetAction.kind == model::WatchfolderTargetAction::Kind::addToGroup)
        insertIntoGroup(cue, config.targetAction.groupName);
    else
        hub.editItems([&cue](std::vector<model::PlaylistItem>& list) { list.push_back(cue); });
    // The new cue is selected only when nothing is selected yet, so an existing selection is never
    // moved.
    if (!hub.selectedItem())
        hub.playbackController().selectItem(cue);
    if (options_.loadCueMetadata)
        options_.loadCueMetadata(cue);
    const QString actionName = QStringLiteral("Watchfolder Ingest (%1)").arg(cue.name);
    // The action name is set only outside undo and redo.
    if (!undo.isUndoing() && !undo.isRedoing())
        undo.setActionName(actionName);
    // The undo closure holds a QPointer and does nothing once the hub is gone. It removes the cue
    // by id, not by index, so it still works after the list has been reordered.
    QPointer<playout::PlaylistManager> target = hub_;
    undo.registerUndo(&hub, [target, id = cue.id, actionName] {
        if (target)
            target->removeItems({id}, actionName);
    });
    undo.endGrouping();
}

// The group is found by its trimmed name, case-insensitively, and a blank name becomes
// "Watchfolder Ingest". The cue goes in just before the next group header after the found group,
// or at the end if there is none. For example, with [G1, a, b, G2, c] and group G1, insertAt is 3
// and the cue lands before G2.
void WatchfolderManager::insertIntoGroup(const model::PlaylistItem& cue, const QString& groupName)
{
    playout::PlaylistManager& hub = *hub_;
    QString name = groupName.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Watchfolder Ingest");
    const auto& items = hub.items();
    std::optional<size_t> group;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].mediaType == model::MediaType::group && items[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            group = i;
            break;
        }
    }
    if (group) {
        size_t insertAt = items.size();
        for (size_t i = *group + 1; i < items.size(); ++i) {
            if (items[i].mediaType == model::MediaType::group) {
                insertAt = i;
                break;
            }
        }
        hub.editItems([&cue, insertAt](std::vector<model::PlaylistItem>& list) {
            // std::min keeps the insert position inside the list handed to the edit.
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(insertAt, list.size())), cue);
        });
        return;
    }
    // No such group exists yet, so a group header with an empty file URL is appended. The cue
    // follows it as a separate edit.
    model::PlaylistItem groupCue(QUrl::fromLocalFile(QString()), name, model::MediaType::group);
    groupCue.cueID = nextCueNumber(hub);
    hub.editItems([&groupCue](std::vector<model::PlaylistItem>& list) { list.push_back(groupCue); });
    hub.editItems([&cue](std::vector<model::PlaylistItem>& list) { list.push_back(cue); });
}

// A record keyed by path replaces any earlier record for that file. The records are written, and
// handed to the engine, at the flush queued for this turn. If the folder has been removed in the
// meantime, only the record is kept.
void WatchfolderManager::recordIngest(const StableFile& file, const model::WatchfolderConfig& config)
{
    ingestedRecords_.insert(file.path, model::IngestedFileRecord{file.path, file.size, file.modified,
                                                                 model::ReferenceDate::now()});
    Q_EMIT ingestedRecordsChanged();
    scheduleRecordsFlush();
    model::WatchfolderConfig* folder = findFolder(config.id);
    if (!folder)
        return;
    folder->importedFileCount += 1;
    folder->lastScanned = model::ReferenceDate::now();
    configsFlushPending_ = true;  // stored with the records, once per turn
    Q_EMIT watchfoldersChanged();
}

}  // namespace tv::watchfolders
