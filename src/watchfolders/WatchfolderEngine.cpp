/*
 * Watches folders for media files and hands each one over only after repeated checks find it
 * unchanged and readable. Requests from any thread update the wanted state in `desired_` under
 * `lock_` and raise that folder's generation. They then post `apply` to the serial queue, which
 * brings the running `Folder` objects into line with it. File events and rescans call `queueFile`,
 * which puts files into `pending_`. Every tick, `stabilisationPass` re-reads each pending file and
 * hands the settled ones to the delegate. Each piece of queued work carries a generation, so work
 * left over from a folder that was stopped or restarted is dropped by `isCurrentLocked`.
 */
#include "watchfolders/WatchfolderEngine.h"

#include "model/SupportedMediaFormats.h"
#include "platform/Bookmark.h"
#include "platform/FileEvents.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace tv::watchfolders {

namespace {

// Unfinished downloads, editor swap files, our own projects and the
// desktop's bookkeeping.
const QSet<QString>& ignoredExtensions()
{
    // Every entry is lowercase, because `hasCandidateName` lowercases the extension before the
    // lookup.
    static const QSet<QString> set{QStringLiteral("tmp"),  QStringLiteral("crdownload"), QStringLiteral("part"),
                                   QStringLiteral("download"), QStringLiteral("swp"), QStringLiteral("tsvq"),
                                   QStringLiteral("ds_store"), QStringLiteral("localized"), QStringLiteral("lock")};
    return set;
}

// The two values that `stabilisationPass` compares from one check to the next to decide whether a
// file is still changing.
struct FileFacts {
    qint64 size = 0;
    model::ReferenceDate modified;
};

// Size and content date from `info` (as fresh as it is); none when the file
// cannot be examined.
std::optional<FileFacts> factsOf(const QFileInfo& info)
{
    // A missing path or a folder yields none, so `queueFile` never queues it and
    // `stabilisationPass` drops it from the pending set.
    if (!info.exists() || info.isDir())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return FileFacts{info.size(), model::ReferenceDate::fromDateTime(modified)};
}

// Builds a new `QFileInfo`, so it reads the file system at the moment of the call, unlike an entry
// taken from a folder listing.
std::optional<FileFacts> readFacts(const QString& path) { return factsOf(QFileInfo(path)); }

// The name half of the candidate test: no file-system access.
bool hasCandidateName(const QString& path)
{
    // With no slash, `lastIndexOf` gives -1 and the name is the whole path. Traced cases:
    // "dir/.x.mov" is hidden and rejected, "clip." has an empty extension and is rejected, and
    // "a/B.MOV" is tested as "mov".
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = QStringView(path).mid(slash + 1);
    if (name.startsWith(u'.'))
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 >= name.size())
        return false;
    const QString extension = name.mid(dot + 1).toString().toLower();
    if (ignoredExtensions().contains(extension))
        return false;
    return model::SupportedMediaFormats::videoExtensions().contains(extension)
        || model::SupportedMediaFormats::audioExtensions().contains(extension)
        || model::SupportedMediaFormats::imageExtensions().contains(extension);
}

}  // namespace

// The running state of one watched folder, touched only on the queue. `generation` ties it to the
// `desired_` entry it was built from. `reachable` stays false until the root is found to be a
// directory. `limitReported` limits the scan-limit log line to one per `Folder`, so a restart
// shows it again.
struct WatchfolderEngine::Folder {
    model::WatchfolderConfig config;
    quint64 generation = 0;
    std::unique_ptr<platform::FileEvents> events;
    int ticksToRescan = kTicksPerRescan;
    bool reachable = false;
    bool limitReported = false;
};

WatchfolderEngine::WatchfolderEngine(Options options)
    : options_(std::move(options)),
      queue_(std::make_unique<platform::SerialQueue>(QStringLiteral("com.tessaro.watchfolder.engine"),
                                                     platform::SerialQueue::Priority::utility))
{
    // Without the timer, nothing calls `runTick` except `tick()` and `recheckUnreachableFolders`.
    if (options_.runTimers)
        timerId_ = queue_->startTimer(kTickInterval, [this] { runTick(); });
}

WatchfolderEngine::~WatchfolderEngine()
{
    // Marks every folder stopped under the lock first, so no pass after this point can hand a file
    // over.
    stopAllMonitoring();
    if (timerId_ != 0)
        queue_->cancelTimer(timerId_);
    // The folders' event sources belong to the queue's thread.
    queue_->sync([this] { folders_.clear(); });
}

void WatchfolderEngine::setDelegate(WatchfolderEngineDelegate* delegate)
{
    // Reports are delivered while `delegateLock_` is held, so this waits for any report in
    // progress before the delegate changes.
    const std::lock_guard guard(delegateLock_);
    delegate_ = delegate;
}

int WatchfolderEngine::requiredStableChecks(double delaySeconds)
{
    // Traced values: 2.7 s gives trunc(5.4) = 5 checks. 0.4 s gives trunc(0.8) = 0, which is
    // raised to 2. A negative delay or NaN becomes 0 and then 2. 7200 s is clamped to 3600 s and
    // gives 7200 checks.
    double delay = std::isnan(delaySeconds) ? 0.0 : delaySeconds;
    delay = std::clamp(delay, 0.0, kMaxDelaySeconds);
    return std::max(2, static_cast<int>(std::trunc(delay * 2.0)));
}

bool WatchfolderEngine::isCandidate(const QString& path)
{
    // The name test runs first, so the file system is only touched for names that pass it.
    return hasCandidateName(path) && !QFileInfo(path).isDir();
}

QString WatchfolderEngine::standardisedPath(const QString& path)
{
    // A relative path is resolved against the working directory. `cleanPath` then folds "." and
    // ".." and doubled slashes, so "/a/./b//c.mov" becomes "/a/b/c.mov". This is the key form used
    // by `pending_`, `writersOpen_` and the ingested records.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath());
}

// ---- requests -----------------------------------------------------------------

void WatchfolderEngine::startMonitoring(const model::WatchfolderConfig& config)
{
    {
        const std::lock_guard guard(lock_);
        // `operator[]` creates an unknown folder with generation 0, so its first start runs as
        // generation 1. A running `Folder` still holds the old number, which makes `apply` rebuild
        // it.
        Desired& desired = desired_[config.id];
        desired.config = config;
        ++desired.generation;
    }
    const QUuid id = config.id;
    // Only the id is captured. `apply` reads whatever is wanted when it runs, so several quick
    // calls end with the latest settings.
    queue_->async([this, id] { apply(id); });
}

void WatchfolderEngine::stopMonitoring(const QUuid& folderID)
{
    {
        const std::lock_guard guard(lock_);
        const auto found = desired_.find(folderID);
        // An unknown id posts no work.
        if (found == desired_.end())
            return;
        // Pending files of this folder are removed under the same lock that the pass takes to
        // deliver files. The raised generation also makes the pass drop any work it is holding for
        // this folder.
        found->config.reset();
        ++found->generation;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->config.id == folderID)
                it = pending_.erase(it);
            else
                ++it;
        }
    }
    queue_->async([this, folderID] { apply(folderID); });
}

void WatchfolderEngine::stopAllMonitoring()
{
    std::vector<QUuid> ids;
    {
        const std::lock_guard guard(lock_);
        for (auto it = desired_.begin(); it != desired_.end(); ++it) {
            // Folders that are already stopped keep their generation; only running ones are raised
            // and re-applied.
            if (it->config) {
                it->config.reset();
                ++it->generation;
                ids.push_back(it.key());
            }
        }
        pending_.clear();
    }
    for (const QUuid& id : ids)
        queue_->async([this, id] { apply(id); });
}

void WatchfolderEngine::scanFolder(const model::WatchfolderConfig& config)
{
    quint64 generation = 0;
    {
        const std::lock_guard guard(lock_);
        // An unwatched folder gets an entry with no config and generation 0. Its files still pass
        // `isCurrentLocked`, because generation 0 matches that entry.
        generation = desired_[config.id].generation;
    }
    queue_->async([this, config, generation] {
        const auto found = folders_.find(config.id);
        // With no running `Folder`, the pointer is null, so the scan-limit line is logged on every
        // such scan.
        scan(config, generation, found != folders_.end() ? found->second.get() : nullptr);
    });
}

void WatchfolderEngine::recheckUnreachableFolders()
{
    queue_->async([this] {
        for (auto& [id, folder] : folders_) {
            if (!folder->reachable)
                folder->ticksToRescan = 1;  // looked at on the next tick
        }
        // This also runs a stabilisation pass and counts down every other folder's rescan.
        runTick();
    });
}

void WatchfolderEngine::setIngestedRecords(model::IngestedFileRecords records)
{
    const std::lock_guard guard(lock_);
    records_ = std::move(records);
}

void WatchfolderEngine::tick()
{
    // Blocks the caller until the tick has finished on the queue.
    queue_->sync([this] { runTick(); });
}

void WatchfolderEngine::waitUntilIdle()
{
    // The queue is serial, so this empty task runs only after every task posted before it.
    queue_->sync([] {});
}

int WatchfolderEngine::pendingFileCount() const
{
    const std::lock_guard guard(lock_);
    return static_cast<int>(pending_.size());
}

bool WatchfolderEngine::isBeingWritten(const QString& path)
{
    bool writing = false;
    // `writersOpen_` belongs to the queue, so it is read there rather than under `lock_`.
    queue_->sync([&] { writing = writersOpen_.contains(standardisedPath(path)); });
    return writing;
}

bool WatchfolderEngine::isPending(const QString& path) const
{
    const std::lock_guard guard(lock_);
    return pending_.contains(standardisedPath(path));
}

// ---- the queue ------------------------------------------------------------------

bool WatchfolderEngine::isCurrentLocked(const QUuid& folderID, quint64 generation) const
{
    // A missing entry or a different generation means the folder was stopped or restarted after
    // the work was scheduled.
    const auto found = desired_.constFind(folderID);
    return found != desired_.cend() && found->generation == generation;
}

void WatchfolderEngine::log(const QString& message) const
{
    if (options_.log)
        options_.log(message);
}

void WatchfolderEngine::reportLocked(const model::WatchfolderStatus& status, const model::WatchfolderConfig& config)
{
    // Always taken while `lock_` is already held: `lock_` first, then `delegateLock_`.
    const std::lock_guard guard(delegateLock_);
    if (delegate_)
        delegate_->didUpdateStatus(status, config);
}

void WatchfolderEngine::report(const model::WatchfolderStatus& status, const model::WatchfolderConfig& config,
                               quint64 generation)
{
    const std::lock_guard guard(lock_);
    if (isCurrentLocked(config.id, generation))
        reportLocked(status, config);
}

void WatchfolderEngine::apply(const QUuid& folderID)
{
    Desired desired;
    {
        const std::lock_guard guard(lock_);
        // For an unknown id, `value()` returns a default `Desired`: no config and generation 0.
        desired = desired_.value(folderID);
    }
    const auto running = folders_.find(folderID);
    if (running != folders_.end()) {
        // The folder is still wanted and the generation matches, so it is already running as
        // asked. Anything else is torn down, and erasing it destroys its event source on this
        // thread.
        if (desired.config && running->second->generation == desired.generation)
            return;
        folders_.erase(running);
    }
    if (desired.config)
        startFolder(*desired.config, desired.generation);
}

void WatchfolderEngine::startFolder(const model::WatchfolderConfig& config, quint64 generation)
{
    // No `Folder` is stored for a disabled folder, so no rescans are scheduled for it.
    if (!config.isEnabled) {
        report(model::WatchfolderStatus::idle(), config, generation);
        return;
    }
    auto folder = std::make_unique<Folder>();
    folder->config = config;
    folder->generation = generation;
    Folder* raw = folder.get();
    // The `Folder` is stored before the root is checked, so `runTick`'s countdown keeps retrying a
    // root that is not there yet.
    folders_[config.id] = std::move(folder);

    const QString root = config.url.toLocalFile();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        report(model::WatchfolderStatus::offline(model::WatchfolderStatus::unreachableReason()), config, generation);
        return;  // the rescan tick looks again
    }
    raw->reachable = true;
    const QUuid id = config.id;
    if (options_.fileEvents) {
        // The callback captures the generation, so `onFileEvent` ignores events from a source that
        // belongs to a replaced `Folder`.
        auto events = platform::FileEvents::open(root, [this, id, generation](const platform::FileEvents::Event& event) {
            onFileEvent(id, generation, static_cast<int>(event.change), event.path, event.isDirectory);
        });
        if (events)
            raw->events = std::move(*events);
        else
            log(QStringLiteral("[Watchfolder] No file events for '%1' (%2); polling alone watches it.")
                    .arg(config.name, events.error()));
    }
    // Reported before the first scan, so the per-file statuses that the scan produces arrive after
    // it.
    report(model::WatchfolderStatus::monitoring(), config, generation);
    scan(config, generation, raw);
}

void WatchfolderEngine::markUnreachable(const QUuid& folderID, quint64 generation)
{
    const auto found = folders_.find(folderID);
    // Only a current folder that is still reachable is acted on, so ticks and root-gone events
    // that repeat each other report offline once.
    if (found == folders_.end() || found->second->generation != generation || !found->second->reachable)
        return;
    Folder& folder = *found->second;
    folder.reachable = false;
    // The event source is dropped. `runTick` rebuilds it through `startFolder` once the root is
    // found again.
    folder.events.reset();
    folder.ticksToRescan = kTicksPerRescan;
    report(model::WatchfolderStatus::offline(model::WatchfolderStatus::unreachableReason()), folder.config, generation);
}

void WatchfolderEngine::onFileEvent(const QUuid& folderID, quint64 generation, int change, const QString& path,
                                    bool isDirectory)
{
    using Change = platform::FileEvents::Change;
    const auto found = folders_.find(folderID);
    if (found == folders_.end() || found->second->generation != generation)
        return;
    Folder& folder = *found->second;
    switch (static_cast<Change>(change)) {
    case Change::created:
        // A create says nothing of a writer: a link (symbolic or hard) is
        // created and never written or closed. A copy's first write marks it.
        if (!isDirectory && isCandidate(path))
            queueFile(path, folder.config, generation);
        break;
    case Change::modified:
        // Written through a descriptor that is open for writing: marked
        // until that writer's close.
        if (!isDirectory) {
            // Recorded under the standardised key, the same key `stabilisationPass` looks up
            // before it tries to open a file.
            writersOpen_.insert(standardisedPath(path));
            if (isCandidate(path))
                queueFile(path, folder.config, generation);
        }
        break;
    case Change::closedWrite:
    case Change::movedIn:
        if (!isDirectory) {
            // A second call to `queueFile` for a file that is already pending is ignored, so the
            // file's stability count is not reset.
            writersOpen_.remove(standardisedPath(path));
            if (isCandidate(path))
                queueFile(path, folder.config, generation);
        }
        break;
    case Change::removed:
        // Nothing is queued here. If the file was pending, the next pass fails to read it and
        // drops it.
        writersOpen_.remove(standardisedPath(path));
        break;
    case Change::overflow: {
        // Closes may be among the events lost: every file of the folder is
        // judged afresh, a writer still at work marking its file again with
        // its next write, and the stability checks holding it meanwhile.
        const QString root = standardisedPath(folder.config.url.toLocalFile()) + u'/';
        // The trailing slash keeps the root "/a/b" from clearing marks under "/a/bc".
        for (auto it = writersOpen_.begin(); it != writersOpen_.end();)
            it = it->startsWith(root) ? writersOpen_.erase(it) : std::next(it);
        // The folder may be stopped or restarted before this task runs, so it is looked up again
        // and its generation is checked.
        queue_->async([this, folderID, generation] {
            const auto again = folders_.find(folderID);
            if (again != folders_.end() && again->second->generation == generation)
                scan(again->second->config, generation, again->second.get());
        });
        break;
    }
    case Change::rootGone:
        // Not from inside the event source's own handler.
        queue_->async([this, folderID, generation] { markUnreachable(folderID, generation); });
        break;
    case Change::watchTableFull:
        // The "5-second" in the message is `kTicksPerRescan` × `kTickInterval`: 10 × 500 ms.
        log(QStringLiteral("[Watchfolder] The system's table of watched folders is full: new files in some "
                           "folders of '%1' are found by the 5-second rescan only.")
                .arg(folder.config.name));
        break;
    }
}

void WatchfolderEngine::scan(const model::WatchfolderConfig& config, quint64 generation, Folder* folder)
{
    const QString root = config.url.toLocalFile();
    if (root.isEmpty())
        return;
    // Access is ended below only when it was actually granted here.
    const bool granted = platform::Bookmark::startAccessingSecurityScopedResource(config.url);
    std::vector<QFileInfo> found;
    int entries = 0;
    bool limited = false;
    // Folders by depth, walked one at a time so neither limit is passed.
    std::vector<std::pair<QString, int>> folders{{root, 0}};
    while (!folders.empty() && !limited) {
        auto [current, depth] = std::move(folders.back());
        folders.pop_back();
        QDirIterator it(current, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        while (it.hasNext()) {
            // Every listed entry counts, across all folders, including subfolders and entries that
            // are skipped. Entry 100,001 stops the whole walk.
            if (++entries > kMaxScanEntries) {
                limited = true;
                break;
            }
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isSymLink()) {
                if (info.isDir())
                    continue;  // directory links are not followed
                if (!info.exists()) {
                    // Each broken link is logged once for the life of the engine.
                    if (!reportedLinks_.contains(path)) {
                        reportedLinks_.insert(path);
                        log(QStringLiteral("[Watchfolder] Skipping '%1': the link leads nowhere or to itself.").arg(path));
                    }
                    continue;
                }
            }
            if (info.isDir()) {
                if (!config.recursive)
                    continue;
                // A subfolder at depth 65 is skipped and marks the scan as limited, but its
                // sibling folders are still walked.
                if (depth + 1 > kMaxScanDepth) {
                    limited = true;
                    continue;
                }
                folders.emplace_back(path, depth + 1);
                continue;
            }
            if (hasCandidateName(path))
                found.push_back(info);  // its size and date were read with the listing
        }
    }
    if (granted)
        platform::Bookmark::stopAccessingSecurityScopedResource(config.url);
    // With a running `Folder`, the line is logged once per `Folder`; without one, it is logged on
    // every scan.
    if (limited && (!folder || !folder->limitReported)) {
        if (folder)
            folder->limitReported = true;
        log(QStringLiteral("[Watchfolder] '%1' holds more than %2 entries or %3 folder levels; the rest is not scanned.")
                .arg(config.name)
                .arg(kMaxScanEntries)
                .arg(kMaxScanDepth));
    }
    // Files are queued only after the walk has finished and access has been ended.
    for (const QFileInfo& info : found)
        queueFile(info.filePath(), config, generation, &info);
}

void WatchfolderEngine::queueFile(const QString& path, const model::WatchfolderConfig& config, quint64 generation,
                                  const QFileInfo* listed)
{
    const QString key = standardisedPath(path);
    const std::lock_guard guard(lock_);
    // A file that is already pending keeps its counters. Work from a stale generation is dropped.
    if (pending_.contains(key) || !isCurrentLocked(config.id, generation))
        return;
    const auto facts = listed ? factsOf(*listed) : readFacts(key);
    if (!facts)
        return;
    // Already ingested and unchanged: not worth the main thread's time.
    const auto record = records_.constFind(key);
    // The records are keyed by the standardised path as well.
    if (record != records_.cend() && record->matches(facts->size, facts->modified))
        return;
    // The size and date read here are the baseline that the first pass compares against, so the
    // earliest hand-over comes two passes later.
    pending_.insert(key, Pending{facts->size, facts->modified, 0, 0, config, generation});
    reportLocked(model::WatchfolderStatus::fileStabilizing(QFileInfo(key).fileName(), 0.0), config);
}

void WatchfolderEngine::runTick()
{
    // The pass runs before the rescans, so a file found by this tick's scan is first compared half
    // a second later, on the next tick.
    stabilisationPass();
    std::vector<std::pair<QUuid, quint64>> due;
    // The due folders are collected first because the loop below erases and re-inserts entries of
    // `folders_`, which would invalidate this loop's iterators.
    for (auto& [id, folder] : folders_) {
        if (--folder->ticksToRescan <= 0) {
            folder->ticksToRescan = kTicksPerRescan;
            due.emplace_back(folder->config.id, folder->generation);
        }
    }
    for (const auto& [id, generation] : due) {
        const auto found = folders_.find(id);
        // Looked up again because the loop may already have replaced an earlier folder.
        if (found == folders_.end() || found->second->generation != generation)
            continue;
        Folder& folder = *found->second;
        const bool isThere = QFileInfo(folder.config.url.toLocalFile()).isDir();
        if (!isThere) {
            markUnreachable(id, generation);
            continue;
        }
        // The root exists again but the folder was unreachable. `startFolder` rebuilds it under
        // the same generation, with a new event source and a full scan.
        if (!folder.reachable) {
            // Back again: watched afresh, as at its start.
            const model::WatchfolderConfig config = folder.config;
            folders_.erase(found);
            startFolder(config, generation);
            continue;
        }
        scan(folder.config, generation, &folder);
    }
}

void WatchfolderEngine::stabilisationPass()
{
    // Copies are taken so the slow file-system reads happen without `lock_` held.
    QHash<QString, Pending> copy;
    model::IngestedFileRecords records;
    {
        const std::lock_guard guard(lock_);
        copy = pending_;
        records = records_;
    }
    if (copy.isEmpty())
        return;

    QHash<QString, Pending> kept;
    struct Report {
        model::WatchfolderConfig config;
        quint64 generation = 0;
        std::optional<StableFile> file;             // a finished file, or
        std::optional<model::WatchfolderStatus> status;  // a status to show
    };
    std::vector<Report> reports;
    for (auto it = copy.begin(); it != copy.end(); ++it) {
        const QString& path = it.key();
        Pending entry = it.value();
        const auto facts = readFacts(path);
        if (!facts) {
            // The error is forgotten, so it can be shown again if the file comes back and still
            // fails.
            shownReadErrors_.remove(path);
            continue;  // gone, a folder now, or unreadable attributes
        }
        // A zero-byte file never counts as unchanged, so a file that has just been created waits
        // here until it has content.
        const bool unchanged = facts->size >= 1 && facts->size == entry.size && facts->modified == entry.modified;
        bool openable = false;
        QString readFailure;
        // Opening is attempted only for non-empty files that no writer is marked on. `QFile`
        // closes the file when it goes out of scope.
        if (facts->size >= 1 && !writersOpen_.contains(path)) {
            QFile file(path);
            openable = file.open(QIODevice::ReadOnly);
            if (!openable)
                readFailure = file.errorString();
        }
        if (unchanged && openable) {
            shownReadErrors_.remove(path);
            entry.stableCount += 1;
            entry.unreadableChecks = 0;
            // Traced with a 1 s delay, which needs 2 checks: the first pass counts 1 and keeps the
            // file, and the second counts 2 and hands it over.
            if (entry.stableCount < requiredStableChecks(entry.config.stabilizationDelaySeconds)) {
                kept.insert(path, entry);
                continue;
            }
            const auto record = records.constFind(path);
            // The records snapshot can be newer than when the file was queued. A match drops the
            // file from the pending set.
            if (record != records.cend() && record->matches(facts->size, facts->modified))
                continue;  // ingested before, unchanged
            StableFile stable;
            stable.url = QUrl::fromLocalFile(path);
            stable.path = path;
            stable.size = facts->size;
            stable.modified = facts->modified;
            // May yield none; the receiver gets the file either way.
            stable.bookmark = platform::Bookmark::create(path, platform::Bookmark::CreationOption::withSecurityScope);
            reports.push_back(Report{entry.config, entry.generation, std::move(stable), std::nullopt});
            continue;
        }
        if (unchanged && !readFailure.isEmpty()) {
            entry.unreadableChecks += 1;
            // At 20 failed checks, about 10 s of ticks, the error is reported. It is reported
            // again only when its text differs from the one last shown.
            if (entry.unreadableChecks >= kUnreadableChecksBeforeError && shownReadErrors_.value(path) != readFailure) {
                shownReadErrors_.insert(path, readFailure);
                reports.push_back(Report{entry.config, entry.generation, std::nullopt,
                                         model::WatchfolderStatus::error(QStringLiteral("Cannot read '%1': %2")
                                                                             .arg(QFileInfo(path).fileName(), readFailure))});
            }
        } else if (!unchanged) {
            // Content that changes resets the failure count. A file that is empty or has a writer
            // marked on it has no failure text, so it leaves the count as it was.
            entry.unreadableChecks = 0;
        }
        entry.size = facts->size;
        entry.modified = facts->modified;
        // The count restarts from this pass's values.
        entry.stableCount = 0;
        kept.insert(path, entry);
    }

    {
        const std::lock_guard guard(lock_);
        // What a stop removed meanwhile stays removed.
        for (auto it = kept.begin(); it != kept.end();) {
            // Only tasks on the queue add pending entries, and this pass is one of them. Other
            // threads only remove entries, and the generation test re-applies those removals here.
            if (isCurrentLocked(it->config.id, it->generation))
                ++it;
            else
                it = kept.erase(it);
        }
        pending_ = std::move(kept);
        // Reported under the lock, so a stop that has returned has seen the
        // last of its folder.
        for (const Report& report : reports) {
            if (!isCurrentLocked(report.config.id, report.generation))
                continue;
            // Nested inside `lock_`, in the same order that `reportLocked` uses.
            const std::lock_guard delegateGuard(delegateLock_);
            if (!delegate_)
                continue;
            if (report.file)
                delegate_->didStabilizeFile(*report.file, report.config);
            else
                delegate_->didUpdateStatus(*report.status, report.config);
        }
    }
}

}  // namespace tv::watchfolders
