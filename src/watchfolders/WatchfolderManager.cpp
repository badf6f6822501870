/*
 * Keeps the watch folder list, each folder's status, the ingest records and the master switch, and
 * stores them in user defaults. WatchfolderEngine does the monitoring and reports back through the
 * delegate methods at the end of the file. Those reports are queued to the manager's thread before
 * they act. The constructor loads configs, then records, then starts monitoring. Every write goes
 * through one serial queue, so configs and records reach the defaults file in order, and record
 * writes are batched once per event-loop turn.
 */
#include "watchfolders/WatchfolderManager.h"

#include "diagnostics/ErrorManager.h"
#include "platform/Bookmark.h"
#include "platform/MainThread.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeMonitor.h"
#include "playout/ChangeForwarder.h"
#include "playout/PlaylistManager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>

namespace tv::watchfolders {

namespace {

// Without an injected scheduler, a single static QTimer scheduler is shared by every manager.
platform::StepScheduler& schedulerOr(platform::StepScheduler* scheduler)
{
    static platform::QTimerStepScheduler timers;
    return scheduler ? *scheduler : timers;
}

}  // namespace

WatchfolderManager::WatchfolderManager(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      defaults_(options_.defaults ? *options_.defaults : platform::UserDefaults::standard()),
      errors_(options_.errors ? *options_.errors : diagnostics::ErrorManager::shared())
{
    platform::requireMainThread("WatchfolderManager");
    // When the switch was never stored, it reads as on.
    isMasterEnabled_ = defaults_.boolValue(QString::fromLatin1(kMasterEnabledKey)).value_or(true);
    WatchfolderEngine::Options engineOptions = options_.engine;
    // Without an engine log, engine messages go to the error manager at info severity.
    if (!engineOptions.log) {
        diagnostics::ErrorManager* errors = &errors_;
        engineOptions.log = [errors](const QString& message) {
            errors->report(message, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
        };
    }
    // The writer must exist before loadConfigs. loadConfigs calls setWatchfolders, which calls
    // saveConfigs, which queues onto this writer.
    recordWriter_ = std::make_unique<platform::SerialQueue>(QStringLiteral("com.tessaro.watchfolder.records"),
                                                            platform::SerialQueue::Priority::utility);
    engine_ = std::make_unique<WatchfolderEngine>(std::move(engineOptions));
    // The delegate is set before any folder is monitored, so no report is lost.
    engine_->setDelegate(this);
    if (options_.volumes)
        connect(options_.volumes, &platform::VolumeMonitor::volumesChanged, this,
                [this] { engine_->recheckUnreachableFolders(); });
    // Records reach the engine in loadRecords before restartMonitoring starts any folder.
    loadConfigs();
    loadRecords();
    restartMonitoring();
}

WatchfolderManager::~WatchfolderManager()
{
    // No report reaches a manager that is going.
    engine_->setDelegate(nullptr);
    // A flush still pending would never run after destruction, so it is written here before the
    // writer drains.
    if (recordsFlushScheduled_)
        flushRecords();
    recordWriter_.reset();  // writes what was queued, then stops
}

// ---- playout::WatchFolders ---------------------------------------------------

void WatchfolderManager::attachHub(playout::PlaylistManager& hub) { hub_ = &hub; }

void WatchfolderManager::stopAllMonitoring() { engine_->stopAllMonitoring(); }

playout::Subscription WatchfolderManager::observeChanges(std::function<void()> onChange)
{
    return playout::observeSignals(*this, std::move(onChange));
}

// ---- published state -----------------------------------------------------------

void WatchfolderManager::setWatchfolders(std::vector<model::WatchfolderConfig> folders)
{
    // The list is saved here at once, so a config save still waiting for the flush is no longer
    // needed.
    watchfolders_ = std::move(folders);
    configsFlushPending_ = false;
    saveConfigs();
    Q_EMIT watchfoldersChanged();
}

void WatchfolderManager::setMasterEnabled(bool enabled)
{
    isMasterEnabled_ = enabled;
    // A failed write is only reported. The in-memory switch still changes, and monitoring
    // restarts.
    if (auto written = defaults_.setBool(QString::fromLatin1(kMasterEnabledKey), enabled); !written)
        report(QStringLiteral("[Watchfolder] The watch-folder switch could not be stored: %1").arg(written.error()));
    Q_EMIT isMasterEnabledChanged();
    restartMonitoring();
}

void WatchfolderManager::setStatus(const QUuid& id, model::WatchfolderStatus status)
{
    // An unchanged status emits no signal.
    const auto found = statusByFolder_.constFind(id);
    if (found != statusByFolder_.cend() && *found == status)
        return;
    statusByFolder_.insert(id, std::move(status));
    Q_EMIT statusByFolderChanged();
}

void WatchfolderManager::setLastActivityMessage(QString message)
{
    lastActivityMessage_ = std::move(message);
    Q_EMIT lastActivityMessageChanged();
}

void WatchfolderManager::report(const QString& message)
{
    errors_.report(message, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
}

model::WatchfolderConfig* WatchfolderManager::findFolder(const QUuid& id)
{
    for (auto& folder : watchfolders_) {
        if (folder.id == id)
            return &folder;
    }
    return nullptr;
}

// ---- persistence -------------------------------------------------------------------

void WatchfolderManager::setAsideUnreadable(const QString& key, const QString& reason)
{
    // The stored value as it stands, whatever its kind.
    QJsonObject kept;
    // The stored value is read as data, then list, then record, then text, and the first kind that
    // reads is kept. Data is kept as base64.
    if (const auto data = defaults_.dataValue(key))
        kept.insert(QStringLiteral("data"), QString::fromLatin1(data->toBase64()));
    else if (const auto list = defaults_.listValue(key))
        kept.insert(QStringLiteral("list"), *list);
    else if (const auto record = defaults_.recordValue(key))
        kept.insert(QStringLiteral("record"), *record);
    else if (const auto text = defaults_.stringValue(key))
        kept.insert(QStringLiteral("text"), *text);
    // Tries ".unreadable", then ".unreadable.2", ".unreadable.3" and so on. It stops at the first
    // free key, or at a key that already holds this same value. For example, if ".unreadable"
    // holds a different value and ".unreadable.2" is free, the value goes to ".unreadable.2". The
    // same bad value set aside twice reuses its slot.
    QString asideKey = key + QStringLiteral(".unreadable");
    for (int n = 2; defaults_.contains(asideKey) && defaults_.recordValue(asideKey) != kept; ++n)
        asideKey = key + QStringLiteral(".unreadable.%1").arg(n);
    const auto written = defaults_.setRecord(asideKey, kept);
    // The report names the aside key, or "nowhere: " with the write error when storing failed.
    report(QStringLiteral("[Watchfolder] The stored value '%1' cannot be read (%2); it is kept as '%3' and "
                          "starts empty.")
               .arg(key, reason, written ? asideKey : QStringLiteral("nowhere: ") + written.error()));
}

// A missing key gives nullopt with no report. A value that is not data, or not valid JSON, is set
// aside first and then gives nullopt.
std::optional<QJsonDocument> WatchfolderManager::readStoredDocument(const QString& key)
{
    if (!defaults_.contains(key))
        return std::nullopt;
    const auto data = defaults_.dataValue(key);
    if (!data) {
        setAsideUnreadable(key, QStringLiteral("not JSON data"));
        return std::nullopt;
    }
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setAsideUnreadable(key, parseError.errorString());
        return std::nullopt;
    }
    return document;
}

void WatchfolderManager::loadConfigs()
{
    const QString key = QString::fromLatin1(kConfigsKey);
    const auto document = readStoredDocument(key);
    if (!document)
        return;
    // Either a top-level array or a top-level object is handed to the decoder.
    auto decoded = model::json::decode<std::vector<model::WatchfolderConfig>>(
        document->isArray() ? QJsonValue(document->array()) : QJsonValue(document->object()));
    if (!decoded) {
        setAsideUnreadable(key, decoded.error());
        return;
    }
    std::vector<model::WatchfolderConfig> folders;
    folders.reserve(decoded->size());
    for (model::WatchfolderConfig config : *decoded) {
        if (config.bookmarkData) {
            // A bookmark that resolves gives the folder's current path. A stale one is replaced
            // with a fresh bookmark when creating it succeeds. When resolving fails, the stored
            // URL and bookmark are kept.
            if (auto resolved = platform::Bookmark::resolve(*config.bookmarkData)) {
                config.url = QUrl::fromLocalFile(resolved->path);
                if (resolved->isStale) {
                    if (auto fresh = platform::Bookmark::create(resolved->path,
                                                                platform::Bookmark::CreationOption::withSecurityScope))
                        config.bookmarkData = std::move(*fresh);
                }
            }
        }
        // Each folder's status is seeded from its enabled flag, without a status signal.
        statusByFolder_.insert(config.id, config.isEnabled ? model::WatchfolderStatus::monitoring()
                                                           : model::WatchfolderStatus::idle());
        folders.push_back(std::move(config));
    }
    // Stores the list back at once, refreshed bookmarks included.
    setWatchfolders(std::move(folders));
}

void WatchfolderManager::loadRecords()
{
    const QString key = QString::fromLatin1(kRecordsKey);
    const auto document = readStoredDocument(key);
    if (!document)
        return;
    // Either a top-level object or a top-level array is handed to the decoder.
    auto decoded = model::decodeIngestedFileRecords(document->isObject() ? QJsonValue(document->object())
                                                                         : QJsonValue(document->array()));
    if (!decoded) {
        setAsideUnreadable(key, decoded.error());
        return;
    }
    ingestedRecords_ = std::move(*decoded);
    engine_->setIngestedRecords(ingestedRecords_);
}

void WatchfolderManager::saveConfigs()
{
    auto encoded = model::json::encode(watchfolders_);
    // The JSON bytes are captured by value, so later changes to the list do not alter a write that
    // is already queued.
    if (!encoded)
        return;  // nothing written: the stored list stays as it was
    // Written on the records' queue, in order with them: the defaults file
    // holds the records too, and rewriting it takes a frame once a show has
    // ingested thousands of files.
    platform::UserDefaults* defaults = &defaults_;
    diagnostics::ErrorManager* errors = &errors_;
    recordWriter_->async([defaults, errors, bytes = QJsonDocument(encoded->toArray()).toJson(QJsonDocument::Compact)] {
        if (auto written = defaults->setData(QString::fromLatin1(kConfigsKey), bytes); !written)
            errors->report(QStringLiteral("[Watchfolder] The watch folders could not be stored: %1").arg(written.error()),
                           diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
    });
}

void WatchfolderManager::saveRecords()
{
    // A snapshot (shared, not copied) written on the writer's queue, in order.
    platform::UserDefaults* defaults = &defaults_;
    diagnostics::ErrorManager* errors = &errors_;
    recordWriter_->async([defaults, errors, records = ingestedRecords_] {
        // When encoding fails, nothing is written and nothing is reported.
        auto encoded = model::encodeIngestedFileRecords(records);
        if (!encoded)
            return;
        const QByteArray bytes = QJsonDocument(encoded->toObject()).toJson(QJsonDocument::Compact);
        if (auto written = defaults->setData(QString::fromLatin1(kRecordsKey), bytes); !written)
            errors->report(QStringLiteral("[Watchfolder] The ingest records could not be stored: %1").arg(written.error()),
                           diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
    });
}

// Only the first call in a turn queues a flush; the rest join it. For example, five files ingested
// in one turn give one configs write and one records write.
void WatchfolderManager::scheduleRecordsFlush()
{
    if (recordsFlushScheduled_)
        return;
    recordsFlushScheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { flushRecords(); }, Qt::QueuedConnection);
}

void WatchfolderManager::flushRecords()
{
    // The flag check keeps the destructor's flush and the queued call from both writing.
    if (!recordsFlushScheduled_)
        return;
    recordsFlushScheduled_ = false;
    // Configs are queued before records, on the same queue.
    if (std::exchange(configsFlushPending_, false))
        saveConfigs();
    saveRecords();
    // The engine gets the updated records only at the flush, one turn after recordIngest.
    engine_->setIngestedRecords(ingestedRecords_);
}

// ---- folders ------------------------------------------------------------------------

void WatchfolderManager::restartMonitoring()
{
    // With the switch on, each enabled folder is started and marked monitoring. Disabled folders
    // keep their status. With the switch off, everything stops and every folder becomes idle.
    if (isMasterEnabled_) {
        for (const auto& folder : watchfolders_) {
            if (!folder.isEnabled)
                continue;
            engine_->startMonitoring(folder);
            setStatus(folder.id, model::WatchfolderStatus::monitoring());
        }
        return;
    }
    engine_->stopAllMonitoring();
    for (const auto& folder : watchfolders_)
        setStatus(folder.id, model::WatchfolderStatus::idle());
}

int WatchfolderManager::enabledFolderCount() const
{
    // Counts enabled folders whether the master switch is on or off.
    return static_cast<int>(std::count_if(watchfolders_.begin(), watchfolders_.end(),
                                          [](const model::WatchfolderConfig& folder) { return folder.isEnabled; }));
}

void WatchfolderManager::scanAllNow()
{
    // Nothing happens while the master switch is off.
    if (!isMasterEnabled_)
        return;
    // isScanning_ is a timed indication. It is cleared by the scheduled step after
    // kScanIndication, not when the scans finish.
    isScanning_ = true;
    Q_EMIT isScanningChanged();
    for (const auto& folder : watchfolders_) {
        if (!folder.isEnabled)
            continue;
        setStatus(folder.id, model::WatchfolderStatus::scanning());
        engine_->scanFolder(folder);
    }
    // A fixed indication; the scans report on their own. A newer scan's
    // indication replaces this one.
    scanIndicationContext_ = std::make_unique<QObject>();
    schedulerOr(options_.scheduler).schedule(kScanIndication, scanIndicationContext_.get(), [this] {
        isScanning_ = false;
        Q_EMIT isScanningChanged();
    });
}

void WatchfolderManager::scanWatchfolder(const QUuid& id)
{
    // An unknown or disabled folder id does nothing.
    for (const auto& folder : watchfolders_) {
        if (folder.id != id || !folder.isEnabled)
            continue;
        setStatus(id, model::WatchfolderStatus::scanning());
        engine_->scanFolder(folder);
        return;
    }
}

void WatchfolderManager::addWatchfolder(const QUrl& url, const QString& name,
                                        const model::WatchfolderTargetAction& action, bool recursive,
                                        bool autoRelinkMissingCues, model::CueColor colorTag,
                                        double stabilizationDelaySeconds)
{
    const QString path = url.toLocalFile();
    // Rejects a URL that is not a local file or is not a directory.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    // Security-scoped access is held only while the bookmark is being made.
    const bool granted = platform::Bookmark::startAccessingSecurityScopedResource(url);
    auto made = platform::Bookmark::make(path, platform::Bookmark::CreationOption::withSecurityScope);
    // A bookmark failure is reported only when a hub is attached. The folder is still added, just
    // without a bookmark.
    if (!made && hub_)
        report(QStringLiteral("Failed to create a bookmark for watchfolder %1: %2").arg(path, made.error()));
    std::optional<QByteArray> bookmark;
    if (made)
        bookmark = std::move(*made);
    if (granted)
        platform::Bookmark::stopAccessingSecurityScopedResource(url);

    model::WatchfolderConfig config;
    config.id = QUuid::createUuid();
    // cleanPath drops a trailing slash first, so "/Volumes/Show/Drop/" is named "Drop".
    config.name = name.isEmpty() ? QFileInfo(QDir::cleanPath(path)).fileName() : name;
    config.url = url;
    config.bookmarkData = std::move(bookmark);
    config.isEnabled = true;
    config.recursive = recursive;
    config.targetAction = action;
    config.autoRelinkMissingCues = autoRelinkMissingCues;
    config.colorTag = colorTag;
    config.stabilizationDelaySeconds = stabilizationDelaySeconds;
    // The list is copied and extended, so setWatchfolders saves it and signals once.
    auto folders = watchfolders_;
    folders.push_back(config);
    setWatchfolders(std::move(folders));
    setStatus(config.id, model::WatchfolderStatus::monitoring());
    if (isMasterEnabled_)
        engine_->startMonitoring(config);
    setLastActivityMessage(QStringLiteral("Added watchfolder '%1'").arg(config.name));
    if (hub_)
        report(QStringLiteral("[Watchfolder] Added watchfolder '%1' at %2").arg(config.name, path));
}

void WatchfolderManager::removeWatchfolder(const QUuid& id)
{
    engine_->stopMonitoring(id);
    // The status map signals only when an entry was actually removed.
    if (statusByFolder_.remove(id) > 0)
        Q_EMIT statusByFolderChanged();
    auto folders = watchfolders_;
    std::erase_if(folders, [&id](const model::WatchfolderConfig& folder) { return folder.id == id; });
    // The list is saved only when a folder with that id was present.
    if (folders.size() != watchfolders_.size())
        setWatchfolders(std::move(folders));
    if (hub_)
        report(QStringLiteral("[Watchfolder] Removed watchfolder ID %1").arg(id.toString(QUuid::WithoutBraces).toUpper()));
}

void WatchfolderManager::updateWatchfolder(const model::WatchfolderConfig& config)
{
    // An unknown id is ignored.
    model::WatchfolderConfig* found = findFolder(config.id);
    if (!found)
        return;
    *found = config;
    saveConfigs();
    Q_EMIT watchfoldersChanged();
    // An active folder is restarted with the new config, and its status is left as it is.
    if (isMasterEnabled_ && config.isEnabled) {
        engine_->startMonitoring(config);
        return;
    }
    engine_->stopMonitoring(config.id);
    setStatus(config.id, model::WatchfolderStatus::idle());
}

void WatchfolderManager::setWatchfolderEnabled(const QUuid& id, bool enabled)
{
    model::WatchfolderConfig* found = findFolder(id);
    if (!found)
        return;
    found->isEnabled = enabled;
    // The config is copied before the save and the monitoring calls.
    const model::WatchfolderConfig config = *found;
    saveConfigs();
    Q_EMIT watchfoldersChanged();
    if (isMasterEnabled_ && enabled) {
        engine_->startMonitoring(config);
        setStatus(id, model::WatchfolderStatus::monitoring());
        return;
    }
    engine_->stopMonitoring(id);
    setStatus(id, model::WatchfolderStatus::idle());
}

// ---- engine reports -------------------------------------------------------------------

void WatchfolderManager::didUpdateStatus(const model::WatchfolderStatus& status,
                                         const model::WatchfolderConfig& config)
{
    // Status and id are captured by value, and setStatus runs later through the manager's event
    // queue.
    QMetaObject::invokeMethod(
        this, [this, status, id = config.id] { setStatus(id, status); }, Qt::QueuedConnection);
}

void WatchfolderManager::didStabilizeFile(const StableFile& file, const model::WatchfolderConfig& config)
{
    // The file and config are copied into the call, so the ingest uses the config as it was
    // reported. The hub is checked only when the queued call runs.
    QMetaObject::invokeMethod(
        this,
        [this, file, config] {
            if (hub_)
                ingestFile(file, config);
        },
        Qt::QueuedConnection);
}

}  // namespace tv::watchfolders
