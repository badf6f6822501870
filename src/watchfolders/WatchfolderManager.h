#pragma once
// WatchfolderManager: the main-thread owner of the show's watch folders. It
// keeps the configured folders and the record of every file already
// ingested, stores both in the user defaults with a master switch, turns
// each change into start and stop requests for its WatchfolderEngine,
// publishes a status per folder and ingests each finished file the engine
// hands over into the playlist: relinking an offline cue, replacing the media
// of a matching cue, or adding a new cue (one undo step each).
//
// Stored data that cannot be read is never overwritten: it is set aside under
// "<key>.unreadable" and reported before anything is written. Main thread.

#include "model/IngestedFileRecord.h"
#include "model/PlaylistItem.h"
#include "model/WatchfolderConfig.h"
#include "model/WatchfolderStatus.h"
#include "playout/WatchFolders.h"
#include "watchfolders/WatchfolderEngine.h"

#include <QHash>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class SerialQueue;
class StepScheduler;
class UserDefaults;
class VolumeMonitor;
}  // namespace tv::platform

namespace tv::watchfolders {

// What a new cue takes from the settings.
struct NewCueSettings {
    double fadeInDuration = 0.0;
    double fadeOutDuration = 0.0;
    bool isLooping = false;
    QString videoGravity = QStringLiteral("fit");
};

class WatchfolderManager final : public QObject,
                                 public playout::WatchFolders,
                                 private WatchfolderEngineDelegate {
    Q_OBJECT

public:
    static constexpr const char* kConfigsKey = "tessaroVanta_watchfolder_configs";
    static constexpr const char* kRecordsKey = "tessaroVanta_watchfolder_records";
    static constexpr const char* kMasterEnabledKey = "watchfoldersMasterEnabled";
    // How long isScanning stays on after a scan of all folders.
    static constexpr std::chrono::milliseconds kScanIndication{1000};

    struct Options {
        // Non-owning; each must outlive the manager.
        platform::UserDefaults* defaults = nullptr;       // none: the standard store
        diagnostics::ErrorManager* errors = nullptr;      // none: the shared one
        platform::StepScheduler* scheduler = nullptr;     // none: QTimers
        platform::VolumeMonitor* volumes = nullptr;       // none: volume changes are not followed
        WatchfolderEngine::Options engine;                 // its log is set here
        // The settings a new cue starts with; none: the initial ones.
        std::function<NewCueSettings()> newCueSettings;
        // Starts a cue's duration and thumbnail loading; none: not loaded.
        std::function<void(const model::PlaylistItem&)> loadCueMetadata;
    };

    explicit WatchfolderManager(Options options, QObject* parent = nullptr);
    ~WatchfolderManager() override;

    // ---- playout::WatchFolders ----
    void attachHub(playout::PlaylistManager& hub) override;
    void stopAllMonitoring() override;
    [[nodiscard]] playout::Subscription observeChanges(std::function<void()> onChange) override;

    // ---- published state ----
    [[nodiscard]] const std::vector<model::WatchfolderConfig>& watchfolders() const { return watchfolders_; }
    // Stores the list (and the bookmarks as they are).
    void setWatchfolders(std::vector<model::WatchfolderConfig> folders);
    [[nodiscard]] bool isMasterEnabled() const override { return isMasterEnabled_; }
    [[nodiscard]] int enabledFolderCount() const override;
    void setMasterEnabled(bool enabled);
    [[nodiscard]] const QHash<QUuid, model::WatchfolderStatus>& statusByFolder() const { return statusByFolder_; }
    [[nodiscard]] const QString& lastActivityMessage() const { return lastActivityMessage_; }
    [[nodiscard]] bool isScanning() const override { return isScanning_; }
    [[nodiscard]] const model::IngestedFileRecords& ingestedRecords() const { return ingestedRecords_; }
    [[nodiscard]] WatchfolderEngine& engine() { return *engine_; }

    // ---- operations ----
    void addWatchfolder(const QUrl& url, const QString& name, const model::WatchfolderTargetAction& action,
                        bool recursive, bool autoRelinkMissingCues, model::CueColor colorTag,
                        double stabilizationDelaySeconds);
    void removeWatchfolder(const QUuid& id);
    void updateWatchfolder(const model::WatchfolderConfig& config);
    void setWatchfolderEnabled(const QUuid& id, bool enabled);
    void scanWatchfolder(const QUuid& id);
    void scanAllNow() override;
    void restartMonitoring();

    // The ingest of one finished file (normally from the engine's report).
    void ingestFile(const StableFile& file, const model::WatchfolderConfig& config);

Q_SIGNALS:
    void watchfoldersChanged();
    void isMasterEnabledChanged();
    void statusByFolderChanged();
    void lastActivityMessageChanged();
    void isScanningChanged();
    void ingestedRecordsChanged();

private:
    // WatchfolderEngineDelegate, on the engine's queue.
    void didUpdateStatus(const model::WatchfolderStatus& status, const model::WatchfolderConfig& config) override;
    void didStabilizeFile(const StableFile& file, const model::WatchfolderConfig& config) override;

    // The JSON stored under `key`; none when there is none or it cannot be
    // read (then set aside and reported).
    std::optional<QJsonDocument> readStoredDocument(const QString& key);
    void loadConfigs();
    void loadRecords();
    void saveConfigs();
    void saveRecords();
    // Sets stored data that cannot be decoded aside and reports it.
    void setAsideUnreadable(const QString& key, const QString& reason);
    void setStatus(const QUuid& id, model::WatchfolderStatus status);
    void setLastActivityMessage(QString message);
    void report(const QString& message);
    model::WatchfolderConfig* findFolder(const QUuid& id);

    bool autoRelinkOfflineCue(const StableFile& file);
    bool hotReplaceCueMedia(const StableFile& file, const QString& fileName, const QString& baseName,
                            const model::WatchfolderConfig& config);
    void addIngestedCue(const StableFile& file, const QString& baseName, const model::WatchfolderConfig& config);
    void insertIntoGroup(const model::PlaylistItem& cue, const QString& groupName);
    void recordIngest(const StableFile& file, const model::WatchfolderConfig& config);
    // Records (and the folders' counters) reach the store and the engine
    // once per turn of the loop, however many files a turn ingests; the
    // records are encoded and written on a queue of their own, as a long
    // show's thousands of them take a main-thread frame and more.
    void scheduleRecordsFlush();
    void flushRecords();

    Options options_;
    platform::UserDefaults& defaults_;
    diagnostics::ErrorManager& errors_;
    QPointer<playout::PlaylistManager> hub_;

    std::vector<model::WatchfolderConfig> watchfolders_;
    bool isMasterEnabled_ = true;
    QHash<QUuid, model::WatchfolderStatus> statusByFolder_;
    QString lastActivityMessage_;
    bool isScanning_ = false;
    model::IngestedFileRecords ingestedRecords_;
    bool recordsFlushScheduled_ = false;
    bool configsFlushPending_ = false;
    std::unique_ptr<QObject> scanIndicationContext_;
    std::unique_ptr<platform::SerialQueue> recordWriter_;
    std::unique_ptr<WatchfolderEngine> engine_;
};

}  // namespace tv::watchfolders
