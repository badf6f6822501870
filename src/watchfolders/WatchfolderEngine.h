#pragma once
// WatchfolderEngine: watches each enabled watch folder for new media files
// and hands a file over only once its copy has finished: its size and date
// have stayed the same over a number of checks half a second apart, it can
// be opened, and, where the file system tells, no writer has it open.
//
// Each folder is watched two ways at once: file events from the kernel
// (platform::FileEvents) and a rescan every 5 seconds, which also finds what
// no event reported (network mounts raise none) and notices a folder that
// vanished or came back. The engine runs on its own serial queue and knows
// nothing of the playlist or the stored records beyond a snapshot of the
// latter, which lets it drop unchanged repeats without waking the main
// thread. It reports to one delegate, on its queue.
//
// startMonitoring, scanFolder and the rest return at once from any thread;
// stopMonitoring and stopAllMonitoring take effect before they return: no
// file of a stopped folder is handed over afterwards.

#include "model/IngestedFileRecord.h"
#include "model/ReferenceDate.h"
#include "model/WatchfolderConfig.h"
#include "model/WatchfolderStatus.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QFileInfo;

namespace tv::platform {
class FileEvents;
class SerialQueue;
}  // namespace tv::platform

namespace tv::watchfolders {

// A file whose copy has finished, with what the engine read of it, so the
// receiver need not touch the file system again.
struct StableFile {
    QUrl url;
    QString path;  // standardised
    qint64 size = 0;
    model::ReferenceDate modified;
    std::optional<QByteArray> bookmark;  // none when it could not be made
};

class WatchfolderEngineDelegate {
public:
    virtual ~WatchfolderEngineDelegate() = default;
    // Both are called on the engine's queue and must return promptly without
    // calling back into the engine.
    virtual void didUpdateStatus(const model::WatchfolderStatus& status, const model::WatchfolderConfig& config) = 0;
    virtual void didStabilizeFile(const StableFile& file, const model::WatchfolderConfig& config) = 0;
};

class WatchfolderEngine {
public:
    struct Options {
        // False: no timer runs; the owner drives every tick with tick().
        bool runTimers = true;
        // False: no file events, rescans alone find files (as on a network
        // mount that raises none).
        bool fileEvents = true;
        // Developer log lines (INFO), from the engine's queue.
        std::function<void(const QString&)> log;
    };

    static constexpr std::chrono::milliseconds kTickInterval{500};
    static constexpr int kTicksPerRescan = 10;  // a rescan every 5 s
    // Checks a file that does not open may fail before the folder shows why.
    static constexpr int kUnreadableChecksBeforeError = 20;
    static constexpr int kMaxScanEntries = 100'000;
    static constexpr int kMaxScanDepth = 64;
    static constexpr double kMaxDelaySeconds = 3600.0;

    explicit WatchfolderEngine(Options options);
    WatchfolderEngine() : WatchfolderEngine(Options{}) {}
    ~WatchfolderEngine();

    WatchfolderEngine(const WatchfolderEngine&) = delete;
    WatchfolderEngine& operator=(const WatchfolderEngine&) = delete;

    // Not owned. Setting another (or none) waits for a report in progress.
    void setDelegate(WatchfolderEngineDelegate* delegate);

    // Starts (or restarts) watching the folder with these settings.
    void startMonitoring(const model::WatchfolderConfig& config);
    void stopMonitoring(const QUuid& folderID);
    // Scans the folder once, whether it is watched or not.
    void scanFolder(const model::WatchfolderConfig& config);
    void stopAllMonitoring();
    // A volume came or went: folders shown unreachable are looked at again.
    void recheckUnreachableFolders();
    // The records the receiver keeps; an unchanged file that matches one is
    // dropped here.
    void setIngestedRecords(model::IngestedFileRecords records);

    // Runs one tick on the queue (a stabilisation pass, then the rescans
    // due) and waits for it.
    void tick();
    // Waits until every request made before this call has run.
    void waitUntilIdle();

    [[nodiscard]] int pendingFileCount() const;
    // True while file events say a writer has the file open.
    [[nodiscard]] bool isBeingWritten(const QString& path);
    [[nodiscard]] bool isPending(const QString& path) const;

    // Unchanged checks a file needs: max(2, trunc(2 × delay)), the delay
    // clamped to 0…3600 s (NaN as 0).
    [[nodiscard]] static int requiredStableChecks(double delaySeconds);
    // The candidate test: a media file by its extension, not hidden, not an
    // unfinished download, not a folder.
    [[nodiscard]] static bool isCandidate(const QString& path);
    [[nodiscard]] static QString standardisedPath(const QString& path);

private:
    struct Desired {
        std::optional<model::WatchfolderConfig> config;  // none: stopped
        quint64 generation = 0;
    };
    struct Pending {
        qint64 size = 0;
        model::ReferenceDate modified;
        int stableCount = 0;
        int unreadableChecks = 0;
        model::WatchfolderConfig config;
        quint64 generation = 0;
    };
    struct Folder;

    // Queue only.
    void apply(const QUuid& folderID);
    void startFolder(const model::WatchfolderConfig& config, quint64 generation);
    void markUnreachable(const QUuid& folderID, quint64 generation);
    void scan(const model::WatchfolderConfig& config, quint64 generation, Folder* folder);
    void onFileEvent(const QUuid& folderID, quint64 generation, int change, const QString& path, bool isDirectory);
    // `listed`: what a folder listing already read of the file.
    void queueFile(const QString& path, const model::WatchfolderConfig& config, quint64 generation,
                   const QFileInfo* listed = nullptr);
    void runTick();
    void stabilisationPass();
    void report(const model::WatchfolderStatus& status, const model::WatchfolderConfig& config, quint64 generation);
    void log(const QString& message) const;

    // Under lock_.
    [[nodiscard]] bool isCurrentLocked(const QUuid& folderID, quint64 generation) const;
    void reportLocked(const model::WatchfolderStatus& status, const model::WatchfolderConfig& config);

    Options options_;

    mutable std::mutex lock_;
    QHash<QUuid, Desired> desired_;       // lock_
    QHash<QString, Pending> pending_;     // lock_, by standardised path
    model::IngestedFileRecords records_;  // lock_

    std::mutex delegateLock_;  // held while a report is delivered
    WatchfolderEngineDelegate* delegate_ = nullptr;  // delegateLock_

    // Queue only.
    std::map<QUuid, std::unique_ptr<Folder>> folders_;
    QSet<QString> writersOpen_;
    QSet<QString> reportedLinks_;
    QHash<QString, QString> shownReadErrors_;  // path → reason last shown

    int timerId_ = 0;
    // Last, so it is the first to go: nothing runs on it once members die.
    std::unique_ptr<platform::SerialQueue> queue_;
};

}  // namespace tv::watchfolders
