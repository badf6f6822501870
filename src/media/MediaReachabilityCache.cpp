/*
 * Keeps, per cue and per standardized file URL, the last answer on whether the media can be
 * reached, and fills it by running a replaceable test function on a serial queue. Public calls on
 * the main thread copy what a batch needs under the Shared lock, queue a job, and the job writes
 * its results back under the same lock tagged with a sequence number. The job then posts
 * reportMissing to the main thread, which turns the missing set into an error banner or its
 * dismissal. Queued jobs, posted tasks and the monitoring timer hold the cache only through weak
 * or guarded pointers, so any of them may outlive it.
 */
#include "media/MediaReachabilityCache.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/FileReachability.h"
#include "platform/SerialQueue.h"
#include "platform/VolumeMonitor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace tv::media {

namespace {

// An answer with the sequence number of the batch or record that made it.
struct StoredEntry {
    MediaReachabilityEntry entry;
    // Taken from Shared::lastSequence, so a larger number always means a later batch or record.
    std::uint64_t sequence = 0;
};

// Stores `entry` unless the key holds an answer of a later sequence.
template <typename Key>
void storeIfNotOlder(QHash<Key, StoredEntry>& map, const Key& key, const StoredEntry& entry)
{
    // Equal sequences do replace. Batch 7 testing two cues with the same file stores both under
    // one URL key, and the second result wins.
    const auto it = map.constFind(key);
    if (it != map.constEnd() && it->sequence > entry.sequence)
        return;
    map.insert(key, entry);
}

// Runs `task` on the main thread later. qApp lives longer than any cache, so
// tasks of a destroyed cache still run (and check their own weak pointers).
void postToMain(std::function<void()> task)
{
    // With no application object the task is silently dropped, so completions and signals never
    // run.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

// Only these media types point at a file or folder on disk; the rest are live inputs, containers
// or generated content.
bool isFileBacked(model::MediaType type)
{
    using model::MediaType;
    switch (type) {
    case MediaType::video:
    case MediaType::audio:
    case MediaType::image:
    case MediaType::imageSequence:
    case MediaType::trackRouter: return true;
    case MediaType::wait:
    case MediaType::group:
    case MediaType::composition:
    case MediaType::ndiInput:
    case MediaType::lowerThird:
    case MediaType::captureDevice:
    case MediaType::syphonInput:
    case MediaType::generator: return false;
    }
    // Reached only for a value outside the enumeration, which is treated as not file backed.
    return false;
}

}  // namespace

struct MediaReachabilityCache::TimerSource {
    // Atomic because the queue thread reads it from timer callbacks while the main thread clears
    // it in stopMonitoring.
    std::atomic<bool> live{true};
    QTimer* timer = nullptr;  // made, used and deleted on the queue's thread
};

struct MediaReachabilityCache::Shared {
    mutable std::mutex lock;
    QHash<QUuid, StoredEntry> entriesByItemID;
    QHash<QUrl, StoredEntry> entriesByURL;        // standardized URLs
    // An entry means the cue's current URL has been queued or recorded. The incremental check
    // compares against it to skip cues whose file did not change.
    QHash<QUuid, QUrl> scheduledURLs;             // standardized URL last sent or recorded per cue
    QSet<QUuid> reportedMissingIDs;
    ReachabilityProvider reachabilityProvider = checkFileReachability;
    std::shared_ptr<TimerSource> timerSource;
    // Raised under the lock by each batch and each markReachability call, so sequences are unique
    // and increasing.
    std::uint64_t lastSequence = 0;
};

MediaReachabilityCache::MediaReachabilityCache(std::weak_ptr<ReachabilityCacheManager> manager)
    : MediaReachabilityCache(std::move(manager), Options{})
{
}

MediaReachabilityCache::MediaReachabilityCache(std::weak_ptr<ReachabilityCacheManager> manager, Options options)
    : manager_(std::move(manager)),
      options_(options),
      shared_(std::make_shared<Shared>()),
      serialQueue_(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kQueueLabel),
                                                           platform::SerialQueue::Priority::utility)),
      pendingIncrementalCheck_(new QTimer(this))
{
    // Single shot plus restart in scheduleIncrementalCheck makes a debounce. Five edits 100 ms
    // apart with the default 250 ms delay give one check, 250 ms after the last edit.
    pendingIncrementalCheck_->setSingleShot(true);
    pendingIncrementalCheck_->setInterval(options_.incrementalCheckDelay);
    connect(pendingIncrementalCheck_, &QTimer::timeout, this, &MediaReachabilityCache::performIncrementalCheck);
}

MediaReachabilityCache::~MediaReachabilityCache()
{
    // Must run while shared_ and the queue still exist. It reads the timer source under the lock
    // and queues deletion of the timer.
    stopMonitoring();
    // Jobs hold the state weakly: once it is gone they skip their remaining
    // tests, so draining the queue waits for one test at most.
    shared_.reset();
    serialQueue_.reset();
}

diagnostics::ErrorManager& MediaReachabilityCache::errors() const
{
    // Falls back to the process-wide manager when no manager was injected.
    return options_.errorManager ? *options_.errorManager : diagnostics::ErrorManager::shared();
}

void MediaReachabilityCache::setReachabilityProvider(ReachabilityProvider provider)
{
    // Batches copy the provider under this lock when they are queued, so a replacement affects
    // only later batches.
    const std::lock_guard lock(shared_->lock);
    shared_->reachabilityProvider = std::move(provider);
}

std::vector<MediaReachabilityCache::Candidate> MediaReachabilityCache::candidates(
    const std::vector<model::PlaylistItem>& items)
{
    std::vector<Candidate> result;
    for (const model::PlaylistItem& item : items) {
        if (isFileBacked(item.mediaType))
            result.push_back(Candidate{item.id, item.url, item.name});
    }
    return result;
}

QUrl MediaReachabilityCache::standardizedURL(const QUrl& url) { return url.adjusted(QUrl::NormalizePathSegments); }

std::vector<MediaReachabilityCache::Candidate> MediaReachabilityCache::currentCandidates() const
{
    const std::shared_ptr<ReachabilityCacheManager> manager = manager_.lock();
    // Without a manager there are no candidates, which makes checkAll finish at once and the
    // incremental check test nothing.
    return manager ? candidates(manager->items()) : std::vector<Candidate>{};
}

std::optional<bool> MediaReachabilityCache::cachedReachability(const QUuid& itemID) const
{
    const std::lock_guard lock(shared_->lock);
    const auto it = shared_->entriesByItemID.constFind(itemID);
    if (it == shared_->entriesByItemID.constEnd())
        return std::nullopt;
    return it->entry.isReachable;
}

std::optional<bool> MediaReachabilityCache::cachedReachability(const QUrl& url) const
{
    const QUrl key = standardizedURL(url);
    const std::lock_guard lock(shared_->lock);
    const auto it = shared_->entriesByURL.constFind(key);
    if (it == shared_->entriesByURL.constEnd())
        return std::nullopt;
    return it->entry.isReachable;
}

void MediaReachabilityCache::markReachability(const QUuid& itemID, const std::optional<QUrl>& url, bool isReachable)
{
    const MediaReachabilityEntry entry{isReachable, QDateTime::currentDateTimeUtc()};
    const std::optional<QUrl> key = url ? std::optional<QUrl>(standardizedURL(*url)) : std::nullopt;
    {
        const std::lock_guard lock(shared_->lock);
        // This sequence exceeds that of every batch already queued, so those batches'
        // storeIfNotOlder leaves this answer in place.
        const StoredEntry stored{entry, ++shared_->lastSequence};
        shared_->entriesByItemID.insert(itemID, stored);
        if (key) {
            shared_->entriesByURL.insert(*key, stored);
            // Marks the URL as handled so performIncrementalCheck does not queue a test for it.
            shared_->scheduledURLs.insert(itemID, *key);
        }
        // Only a reachable answer clears the reported flag. An unreachable one is picked up as a
        // change by the next reportMissing.
        if (isReachable)
            shared_->reportedMissingIDs.remove(itemID);
    }
    // Posted rather than emitted directly, so the signal always arrives from the main event loop,
    // and not at all once the cache is gone.
    postToMain([self = QPointer<MediaReachabilityCache>(this)] {
        if (self)
            Q_EMIT self->reachabilityChanged();
    });
}

void MediaReachabilityCache::checkCandidates(std::vector<Candidate> candidates, bool dismissIfNoneMissing,
                                             Completion completion)
{
    // Standardized before taking the lock; index i of keys belongs to candidates[i] throughout the
    // job.
    std::vector<QUrl> keys;
    keys.reserve(candidates.size());
    for (const Candidate& candidate : candidates)
        keys.push_back(standardizedURL(candidate.url));
    ReachabilityProvider provider;
    std::uint64_t sequence = 0;
    {
        const std::lock_guard lock(shared_->lock);
        // Recorded at queue time, so an incremental check run while this batch is in flight does
        // not queue the same cues again.
        for (size_t i = 0; i < candidates.size(); ++i)
            shared_->scheduledURLs.insert(candidates[i].id, keys[i]);
        provider = shared_->reachabilityProvider;
        // One sequence for the whole batch; any markReachability call made after this point
        // outranks its results.
        sequence = ++shared_->lastSequence;
    }
    auto job = [weakShared = std::weak_ptr<Shared>(shared_), self = QPointer<MediaReachabilityCache>(this),
                candidates = std::move(candidates), keys = std::move(keys), provider = std::move(provider),
                sequence, dismissIfNoneMissing, completion = std::move(completion)]() mutable {
        std::vector<char> results;
        results.reserve(candidates.size());
        for (const Candidate& candidate : candidates) {
            // Checked before each test, so after destruction at most the test already running
            // finishes.
            if (weakShared.expired())
                break;
            const model::Result<bool> result = provider(candidate.url);
            if (!result)
                qCDebug(diagnostics::AppLogger::fileIO(), "media unreachable: %s", qUtf8Printable(result.error()));
            // A provider error and a false result both store as unreachable; only an ok true
            // counts as reachable.
            results.push_back(result.ok() && *result ? 1 : 0);
        }
        // When the state is gone, results may be shorter than candidates, so this returns before
        // indexing them.
        const std::shared_ptr<Shared> shared = weakShared.lock();
        if (!shared) {
            if (completion)
                postToMain(std::move(completion));
            return;
        }
        // Only the timestamp is used, giving every result of the batch the same time.
        const MediaReachabilityEntry stamp{false, QDateTime::currentDateTimeUtc()};
        {
            const std::lock_guard lock(shared->lock);
            for (size_t i = 0; i < candidates.size(); ++i) {
                const StoredEntry stored{{results[i] != 0, stamp.timestamp}, sequence};
                // A cue dropped from the list after this batch was queued
                // must not come back through it.
                if (shared->scheduledURLs.contains(candidates[i].id))
                    storeIfNotOlder(shared->entriesByItemID, candidates[i].id, stored);
                // The per-file answer is stored even for a dropped cue, since another cue may use
                // the same file; the next incremental check prunes unused URLs.
                storeIfNotOlder(shared->entriesByURL, keys[i], stored);
            }
        }
        // reportMissing evaluates the manager's whole current list; this batch's candidates are
        // only the fallback when the manager is gone.
        postToMain([self, candidates = std::move(candidates), dismissIfNoneMissing,
                    completion = std::move(completion)] {
            if (self)
                self->reportMissing(candidates, dismissIfNoneMissing);
            if (completion)
                completion();
        });
    };
    serialQueue_->async(std::move(job));
}

void MediaReachabilityCache::checkAll(Completion completion)
{
    std::vector<Candidate> list = currentCandidates();
    // The completion runs synchronously here, not posted, unlike the queued path.
    if (list.empty()) {
        if (completion)
            completion();
        return;
    }
    // A full check asks for dismissal, so a banner from an earlier state is withdrawn even when
    // the missing set did not change.
    checkCandidates(std::move(list), true, std::move(completion));
}

void MediaReachabilityCache::scheduleIncrementalCheck()
{
    pendingIncrementalCheck_->start();  // restarts a pending one
}

void MediaReachabilityCache::performIncrementalCheck()
{
    // Stops the timer so that a direct call also cancels a pending debounced one.
    pendingIncrementalCheck_->stop();
    const std::vector<Candidate> list = currentCandidates();
    QSet<QUuid> ids;
    QSet<QUrl> urls;
    std::vector<QUrl> keys;
    keys.reserve(list.size());
    for (const Candidate& candidate : list) {
        ids.insert(candidate.id);
        keys.push_back(standardizedURL(candidate.url));
        urls.insert(keys.back());
    }
    std::vector<Candidate> toTest;
    bool removedStale = false;
    {
        const std::lock_guard lock(shared_->lock);
        // Forgets cues no longer in the list, both their scheduled URL and their answer, so a
        // later reportMissing no longer counts them.
        for (auto it = shared_->scheduledURLs.begin(); it != shared_->scheduledURLs.end();) {
            if (ids.contains(it.key())) {
                ++it;
                continue;
            }
            shared_->entriesByItemID.remove(it.key());
            it = shared_->scheduledURLs.erase(it);
            removedStale = true;
        }
        // Drops per-file answers for files that no current cue uses.
        shared_->entriesByURL.removeIf([&urls](const auto& it) { return !urls.contains(it.key()); });
        for (size_t i = 0; i < list.size(); ++i) {
            const auto scheduled = shared_->scheduledURLs.constFind(list[i].id);
            // A cue is tested when it is new or its standardized URL changed. A cue moved from
            // /a/x.mov to /b/x.mov gets a new key and is queued; an untouched cue is not.
            if (scheduled == shared_->scheduledURLs.constEnd() || *scheduled != keys[i])
                toTest.push_back(list[i]);
        }
    }
    // Incremental batches never force a dismissal. When only removals happened, the missing set is
    // re-evaluated without testing.
    if (!toTest.empty())
        checkCandidates(std::move(toTest), false);
    else if (removedStale)
        reportMissing({}, false);
}

void MediaReachabilityCache::reportMissing(const std::vector<Candidate>& fallback, bool dismissIfNoneMissing)
{
    const std::shared_ptr<ReachabilityCacheManager> manager = manager_.lock();
    const std::vector<Candidate> list = manager ? candidates(manager->items()) : fallback;
    std::vector<Candidate> missing;
    bool changed = false;
    {
        const std::lock_guard lock(shared_->lock);
        QSet<QUuid> missingIDs;
        for (const Candidate& candidate : list) {
            const auto it = shared_->entriesByItemID.constFind(candidate.id);
            // A cue with no answer yet is not counted missing, and a repeated id is counted once.
            if (it == shared_->entriesByItemID.constEnd() || it->entry.isReachable || missingIDs.contains(candidate.id))
                continue;
            missingIDs.insert(candidate.id);
            missing.push_back(candidate);
        }
        // Set comparison ignores order; only a real change in which cues are missing logs,
        // dismisses or signals.
        changed = missingIDs != shared_->reportedMissingIDs;
        shared_->reportedMissingIDs = std::move(missingIDs);
    }
    if (changed) {
        Q_EMIT reachabilityChanged();
        // A changed, non-empty set logs one message for all missing cues; a set that became empty
        // withdraws the banner.
        if (!missing.empty())
            logMissing(missing);
        else
            errors().dismissBanner(diagnostics::KnownErrorCategory::mediaFileNotFound);
    } else if (missing.empty() && dismissIfNoneMissing) {
        errors().dismissBanner(diagnostics::KnownErrorCategory::mediaFileNotFound);
    }
}

void MediaReachabilityCache::logMissing(const std::vector<Candidate>& missing)
{
    // One missing cue gives a message naming it; three give "3 media files could not be located or
    // accessed."
    const QString message =
        missing.size() == 1
            ? QStringLiteral("Cannot access '%1'. Verify file permissions or path.").arg(missing.front().name)
            : QStringLiteral("%1 media files could not be located or accessed.").arg(missing.size());
    // Guarded, because the banner action may be triggered after the cache or its manager is gone.
    auto relink = [self = QPointer<MediaReachabilityCache>(this)] {
        if (!self)
            return;
        if (const std::shared_ptr<ReachabilityCacheManager> manager = self->manager_.lock())
            manager->batchRelinkFromShowFolder();
    };
    errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::mediaFileNotFound,
                 QString::fromLatin1(kMissingMediaTitle), message, QString::fromLatin1(kLocateShowFolderActionTitle),
                 std::move(relink));
}

void MediaReachabilityCache::startMonitoring(double intervalSeconds)
{
    stopMonitoring();
    // Non-finite and negative intervals end up at 1 ms. 30.0 seconds gives 30000 ms, and the 1e12
    // cap keeps llround from overflowing.
    const double milliseconds = std::isfinite(intervalSeconds) ? intervalSeconds * 1000.0 : 0.0;
    const auto interval = std::chrono::milliseconds(std::max<long long>(1, std::llround(std::min(milliseconds, 1e12))));
    // A fresh source per start; any earlier one was ended by stopMonitoring above.
    auto source = std::make_shared<TimerSource>();
    {
        const std::lock_guard lock(shared_->lock);
        shared_->timerSource = source;
    }
    // The timer lives on the queue, so a full check is not requested again
    // while the queue is still busy testing; it only hops to the main thread.
    QObject* queueContext = serialQueue_->context();
    // The timer is created inside a queued job so it belongs to the queue's thread, and starts
    // only after jobs queued before it have run.
    serialQueue_->async([source, queueContext, interval, self = QPointer<MediaReachabilityCache>(this)] {
        if (!source->live)
            return;
        source->timer = new QTimer(queueContext);
        source->timer->setTimerType(Qt::PreciseTimer);
        source->timer->setInterval(interval);
        // With queueContext as context the timeout slot runs on the queue thread, and only after
        // any test batch ahead of it.
        QObject::connect(source->timer, &QTimer::timeout, queueContext, [source, self] {
            if (!source->live)
                return;
            postToMain([source, self] {
                // The live flag is checked again here, because stopMonitoring may have run between
                // the timeout and this task.
                if (self && source->live)
                    self->checkAll();
            });
        });
        source->timer->start();
    });

    platform::VolumeMonitor* monitor =
        options_.volumeMonitor ? options_.volumeMonitor : &platform::VolumeMonitor::shared();
    workspaceCenter_ = monitor;
    // Captures this safely because the connection uses this as context and ends when the cache is
    // destroyed.
    volumeObservers_.push_back(connect(monitor, &platform::VolumeMonitor::volumesChanged, this, [this] { checkAll(); }));
}

void MediaReachabilityCache::stopMonitoring()
{
    std::shared_ptr<TimerSource> source;
    {
        const std::lock_guard lock(shared_->lock);
        // Moved out under the lock so the flag and the timer are handled without holding the lock.
        source = std::move(shared_->timerSource);
        shared_->timerSource.reset();
    }
    if (source) {
        // Cleared first, so timeouts already queued or posted do nothing before the deletion job
        // runs.
        source->live = false;
        // Deleted on the queue because the timer belongs to that thread; queued after its creation
        // job, so the pointer is set or still null.
        serialQueue_->async([source] {
            delete source->timer;
            source->timer = nullptr;
        });
    }
    // Disconnects only while the monitor still exists; the list is cleared either way.
    if (workspaceCenter_) {
        for (const QMetaObject::Connection& observer : volumeObservers_)
            disconnect(observer);
    }
    volumeObservers_.clear();
    pendingIncrementalCheck_->stop();
}

}  // namespace tv::media
