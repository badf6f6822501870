#include "diagnostics/ErrorManager.h"

#include "diagnostics/AppError.h"
#include "diagnostics/AppLogger.h"
#include "platform/AppPaths.h"
#include "platform/CrashReportSink.h"
#include "platform/CrashReportingPreference.h"
#include "platform/TaskThread.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace tv::diagnostics {

std::optional<QString> ErrorManager::makeLogFileURL()
{
    const QString folder = platform::AppPaths::logFolder();
    if (folder.isEmpty())
        return std::nullopt;
    (void)platform::AppPaths::ensureFolder(folder);  // a failure only loses lines later
    return QDir(folder).filePath(QString::fromLatin1(kRuntimeLogFileName));
}

ErrorManager& ErrorManager::shared()
{
    static ErrorManager* instance = [] {
        Options options;
        options.logFilePath = makeLogFileURL();
        auto* manager = new ErrorManager(std::move(options));
        // Made on whichever thread used it first; its state belongs to the
        // main thread.
        if (QCoreApplication* app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return *instance;
}

ErrorManager::ErrorManager(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), logWriter_(std::make_shared<RuntimeLogWriter>())
{
}

ErrorManager::~ErrorManager()
{
    // The writer is released on its own queue, after the lines queued
    // before it.
    logDiskQueue().async([writer = std::move(logWriter_)]() mutable { writer.reset(); });
}

void ErrorManager::log(ErrorSeverity severity, KnownErrorCategory category, const QString& title,
                       const QString& message, std::optional<QString> actionTitle,
                       std::function<void()> actionHandler)
{
    ErrorLogEntry entry =
        ErrorLogEntry::make(severity, category, title, message, std::move(actionTitle), std::move(actionHandler));
    record(entry, true);
    qCInfo(AppLogger::general(), "[%s] %s %s: %s", qUtf8Printable(toString(severity)),
           qUtf8Printable(logTag(category)), qUtf8Printable(title), qUtf8Printable(message));
}

void ErrorManager::report(const QString& message, ErrorSeverity severity, KnownErrorCategory category)
{
    ErrorLogEntry entry = ErrorLogEntry::make(severity, category, title(category), message);
    QPointer<ErrorManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, entry = std::move(entry)]() mutable {
            const bool raisesUnread = entry.severity != ErrorSeverity::info;
            if (self)
                self->record(std::move(entry), raisesUnread);
        },
        Qt::QueuedConnection);
}

void ErrorManager::record(ErrorLogEntry entry, bool raisesUnread)
{
    errorHistory_.prepend(entry);
    Q_EMIT errorHistoryChanged();
    appendToLogFile(entry);
    if (!isLogDrawerOpen_ && raisesUnread)
        setUnreadCount(unreadCount_ + 1);
    if (entry.severity == ErrorSeverity::error || entry.severity == ErrorSeverity::warning)
        showBanner(entry);
    forwardToCrashReporting(entry);
}

void ErrorManager::reportAppError(const AppError& error, bool critical)
{
    using Kind = AppError::Kind;
    const ErrorSeverity criticalOrInfo = critical ? ErrorSeverity::error : ErrorSeverity::info;
    ErrorSeverity severity = ErrorSeverity::error;
    KnownErrorCategory category = KnownErrorCategory::general;
    switch (error.kind()) {
    case Kind::projectSaveFailed: category = KnownErrorCategory::projectSaveFailed; break;
    case Kind::projectLoadFailed:
    case Kind::projectFileCorrupted:
    case Kind::bookmarkResolutionFailed: break;
    case Kind::bookmarkCreationFailed: severity = ErrorSeverity::warning; break;
    case Kind::fileIOFailed:
    case Kind::jsonSerializationFailed:
    case Kind::audioDeviceConfigurationFailed:
    case Kind::invalidDataFormat: severity = criticalOrInfo; break;
    case Kind::mediaDecodeFailed: category = KnownErrorCategory::mediaDecodeFailed; break;
    }
    log(severity, category, error.title(), error.detailMessage());
}

void ErrorManager::setActiveBanner(std::optional<ErrorLogEntry> entry)
{
    activeBanner_ = std::move(entry);
    Q_EMIT activeBannerChanged();
}

void ErrorManager::cancelAutoDismiss()
{
    delete autoDismissTask_;
    autoDismissTask_ = nullptr;
}

void ErrorManager::showBanner(const ErrorLogEntry& entry)
{
    setActiveBanner(entry);
    cancelAutoDismiss();
    auto* task = new QTimer(this);
    task->setSingleShot(true);
    task->setInterval(entry.severity == ErrorSeverity::error ? options_.errorBannerDuration
                                                             : options_.otherBannerDuration);
    const QUuid shownId = entry.id;
    // A cancelled task is deleted, so it never fires; one that fires hides
    // the banner only if it still shows its own entry. The finished task
    // stays in place until the next banner or dismissal replaces it.
    connect(task, &QTimer::timeout, this, [this, shownId] {
        if (activeBanner_ && activeBanner_->id == shownId)
            setActiveBanner(std::nullopt);
    });
    autoDismissTask_ = task;
    task->start();
}

void ErrorManager::dismissBanner(KnownErrorCategory category)
{
    if (!activeBanner_ || activeBanner_->category != category)
        return;
    setActiveBanner(std::nullopt);
    cancelAutoDismiss();
}

void ErrorManager::dismissActiveBanner()
{
    setActiveBanner(std::nullopt);
    cancelAutoDismiss();
}

void ErrorManager::setUnreadCount(qint64 count)
{
    unreadCount_ = count;
    Q_EMIT unreadCountChanged();
}

void ErrorManager::setLogDrawerOpen(bool open)
{
    isLogDrawerOpen_ = open;
    Q_EMIT isLogDrawerOpenChanged();
    if (isLogDrawerOpen_)
        setUnreadCount(0);
}

void ErrorManager::toggleLogDrawer() { setLogDrawerOpen(!isLogDrawerOpen_); }

void ErrorManager::clearHistory()
{
    errorHistory_.clear();
    Q_EMIT errorHistoryChanged();
    setUnreadCount(0);
}

void ErrorManager::appendToLogFile(const ErrorLogEntry& entry)
{
    if (!options_.logFilePath)
        return;
    QByteArray line = formatLogLine(entry, QDateTime::currentDateTimeUtc());
    logDiskQueue().async([writer = logWriter_, path = *options_.logFilePath, line = std::move(line)] {
        const std::uint64_t droppedBefore = writer->droppedWrites();
        if (!writer->write(path, line) && droppedBefore == 0) {
            // Reported once: reporting through the manager would feed the
            // same failing file.
            qCWarning(AppLogger::general(), "runtime log %s cannot be written; lines are being lost",
                      qUtf8Printable(path));
        }
    });
}

void ErrorManager::forwardToCrashReporting(const ErrorLogEntry& entry)
{
    platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
    platform::CrashReportSink* sink =
        options_.crashReportSink ? options_.crashReportSink : &platform::CrashReportSink::shared();
    if (!platform::CrashReportingPreference(defaults, *sink).isEnabled())
        return;
    QString breadcrumb = QStringLiteral("[") + toString(entry.severity) + QStringLiteral("] ") + logTag(entry.category)
                         + QStringLiteral(" ") + entry.title + QStringLiteral(": ") + entry.message;
    std::optional<QString> domain;
    QMap<QString, QString> userInfo;
    if (entry.severity == ErrorSeverity::error) {
        domain = QStringLiteral("TessaroVanta.") + title(entry.category);
        userInfo.insert(QStringLiteral("NSLocalizedDescription"), entry.message);
        userInfo.insert(QStringLiteral("title"), entry.title);
    }
    // The spool lives on disk; the log-disk queue writes it, in entry order,
    // so recording never waits for it.
    logDiskQueue().async([sink, breadcrumb = std::move(breadcrumb), domain = std::move(domain),
                          userInfo = std::move(userInfo)] {
        sink->addBreadcrumb(breadcrumb);
        if (domain)
            sink->recordNonFatal(*domain, 0, userInfo);
    });
}

LogExportResult ErrorManager::exportLog(const QString& destination) const
{
    // Copied on the log's own queue, after every line queued before the
    // export: the copy holds the newest lines and never a half-written one.
    LogExportResult result;
    logDiskQueue().sync([&result, &destination, this] { result = exportLogFile(options_.logFilePath, destination); });
    return result;
}

void ErrorManager::waitForLogWrites() const { logDiskQueue().sync([] {}); }

}  // namespace tv::diagnostics
