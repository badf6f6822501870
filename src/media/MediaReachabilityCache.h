#pragma once
// MediaReachabilityCache: answers, without touching the file system on the
// caller's thread, whether a cue's media file can be reached right now. It
// tests files on its own serial queue, keeps the last answer per cue and per
// file, and tells the operator once per change of the set of missing cues
// (withdrawing the message when none are missing). It re-tests after cue-list
// edits (debounced, only cues whose file changed), on a repeating timer,
// whenever volumes are mounted, unmounted or renamed, and on request.
//
// Main thread for everything public; the file tests run on the queue
// "com.orvellabs.TessaroVanta.MediaReachability". The cache's lock is held
// only for map updates, never during a test or a call into another part.
//
// Results carry a sequence number: an answer recorded with markReachability
// is never replaced by the result of a test batch that was queued before it.

#include "media/MediaReachabilityEntry.h"
#include "media/ReachabilityCacheManager.h"
#include "model/PlaylistItem.h"
#include "model/Result.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class SerialQueue;
class VolumeMonitor;
}  // namespace tv::platform

namespace tv::media {

class MediaReachabilityCache final : public QObject {
    Q_OBJECT

public:
    // A cue to test, as the cue stores it.
    struct Candidate {
        QUuid id;
        QUrl url;      // tested exactly as stored
        QString name;  // only for the single-file message

        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    // Tests one URL on the cache's queue; a failure counts as unreachable.
    using ReachabilityProvider = std::function<model::Result<bool>(const QUrl&)>;
    using Completion = std::function<void()>;

    static constexpr char kQueueLabel[] = "com.orvellabs.TessaroVanta.MediaReachability";
    static constexpr std::chrono::milliseconds kIncrementalCheckDelay{250};
    // The interval the playlist hub monitors with, in seconds.
    static constexpr double kMonitoringInterval = 30.0;
    static constexpr char kMissingMediaTitle[] = "Media File Not Found / Access Denied";
    static constexpr char kLocateShowFolderActionTitle[] = "Locate Show Folder";

    struct Options {
        // Non-owning; the shared ones when null. Both must outlive the cache.
        diagnostics::ErrorManager* errorManager = nullptr;
        platform::VolumeMonitor* volumeMonitor = nullptr;
        // Quiet time after the last request before the incremental check.
        std::chrono::milliseconds incrementalCheckDelay = kIncrementalCheckDelay;
    };

    explicit MediaReachabilityCache(std::weak_ptr<ReachabilityCacheManager> manager = {});
    MediaReachabilityCache(std::weak_ptr<ReachabilityCacheManager> manager, Options options);
    // Ends monitoring; queued tests of this cache stop early, their
    // completions still run on the main thread.
    ~MediaReachabilityCache() override;

    MediaReachabilityCache(const MediaReachabilityCache&) = delete;
    MediaReachabilityCache& operator=(const MediaReachabilityCache&) = delete;

    void setManager(std::weak_ptr<ReachabilityCacheManager> manager) { manager_ = std::move(manager); }
    // Replaces the test (checkFileReachability by default); batches queued
    // before keep the test they were queued with.
    void setReachabilityProvider(ReachabilityProvider provider);

    // The cues whose media is a file or folder (video, audio, image, image
    // sequence, track router), in list order.
    [[nodiscard]] static std::vector<Candidate> candidates(const std::vector<model::PlaylistItem>& items);
    // The URL with "." and ".." resolved: the key of per-file answers.
    [[nodiscard]] static QUrl standardizedURL(const QUrl& url);

    // The last answer for a cue or a file; none when there is none yet.
    [[nodiscard]] std::optional<bool> cachedReachability(const QUuid& itemID) const;
    [[nodiscard]] std::optional<bool> cachedReachability(const QUrl& url) const;

    // Records an answer known without testing (after a relink or a replaced
    // file); a given URL will not be tested again by the incremental check
    // until the cue's URL changes.
    void markReachability(const QUuid& itemID, const std::optional<QUrl>& url, bool isReachable);
    // Tests `candidates` in the background, stores the answers, evaluates the
    // missing set, then calls `completion` on the main thread.
    void checkCandidates(std::vector<Candidate> candidates, bool dismissIfNoneMissing, Completion completion = {});
    // Tests every current candidate; with none, calls `completion` at once.
    void checkAll(Completion completion = {});
    // An incremental check after the debounce delay from the last request.
    void scheduleIncrementalCheck();
    // Evaluates the missing set (the manager's cues, or `fallback` when the
    // manager is gone) and logs or dismisses the missing-media error.
    void reportMissing(const std::vector<Candidate>& fallback, bool dismissIfNoneMissing);

    // Full checks every `intervalSeconds` (the first one interval from now)
    // and on every volume change. Replaces earlier monitoring.
    void startMonitoring(double intervalSeconds);
    // Ends the timer, the volume observation and a pending incremental
    // check. Batches in flight still store and report. Harmless to repeat.
    void stopMonitoring();

Q_SIGNALS:
    // Answers or the missing set changed. Always on the main thread.
    void reachabilityChanged();

private:
    struct Shared;
    struct TimerSource;

    void performIncrementalCheck();
    [[nodiscard]] std::vector<Candidate> currentCandidates() const;
    void logMissing(const std::vector<Candidate>& missing);
    [[nodiscard]] diagnostics::ErrorManager& errors() const;

    std::weak_ptr<ReachabilityCacheManager> manager_;
    Options options_;
    // Maps, sets, the test and the timer source, under Shared's lock; also
    // held weakly by queued jobs, which store their results there.
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<platform::SerialQueue> serialQueue_;
    QTimer* pendingIncrementalCheck_ = nullptr;  // child; active while a check is pending
    std::vector<QMetaObject::Connection> volumeObservers_;
    QPointer<platform::VolumeMonitor> workspaceCenter_;  // the monitor the observers were registered with
};

}  // namespace tv::media
