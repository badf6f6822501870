#pragma once
// ErrorManager: the one place where the running system records what went
// wrong and noteworthy events. Keeps the run's entries newest first, shows
// the newest error or warning as a self-dismissing banner, counts entries
// that arrive while the log drawer is closed, appends every entry to the
// runtime log file, forwards entries to the crash report spool when the user
// opted in, and writes `log` entries to the developer log.
//
// Main thread for everything but report(), which any thread may call.

#include "diagnostics/ErrorLogEntry.h"
#include "diagnostics/RuntimeLogFile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tv::platform {
class CrashReportSink;
class UserDefaults;
}  // namespace tv::platform

namespace tv::diagnostics {

class AppError;

class ErrorManager final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Where the runtime log lives; none turns the file log off.
        std::optional<QString> logFilePath;
        std::chrono::milliseconds errorBannerDuration{8000};
        std::chrono::milliseconds otherBannerDuration{6000};
        // Non-owning; the standard store and shared sink when null. The sink
        // must outlive the records queued for it.
        platform::UserDefaults* defaults = nullptr;
        platform::CrashReportSink* crashReportSink = nullptr;
    };

    // The process-wide manager, made on first use from any thread; it lives
    // on the main thread whichever thread made it. Its log folder is created
    // then.
    [[nodiscard]] static ErrorManager& shared();
    // The log folder's file, creating the folder ("Tessaro Vanta" in the
    // user's log folder); none when there is no such folder.
    [[nodiscard]] static std::optional<QString> makeLogFileURL();

    explicit ErrorManager(Options options, QObject* parent = nullptr);
    ~ErrorManager() override;

    // ---- published state (main thread) ----
    [[nodiscard]] const std::optional<ErrorLogEntry>& activeBanner() const { return activeBanner_; }
    [[nodiscard]] const QList<ErrorLogEntry>& errorHistory() const { return errorHistory_; }
    [[nodiscard]] qint64 unreadCount() const { return unreadCount_; }
    [[nodiscard]] bool isLogDrawerOpen() const { return isLogDrawerOpen_; }
    [[nodiscard]] const std::optional<QString>& logFileURL() const { return options_.logFilePath; }
    // A dismissal task exists (possibly one that already ran).
    [[nodiscard]] bool hasAutoDismissTask() const { return autoDismissTask_ != nullptr; }

    // ---- recording ----
    // Main thread.
    void log(ErrorSeverity severity, KnownErrorCategory category, const QString& title, const QString& message,
             std::optional<QString> actionTitle = std::nullopt, std::function<void()> actionHandler = {});
    // Any thread; returns at once. The entry is stamped now and added on the
    // main thread later, in call order.
    void report(const QString& message, ErrorSeverity severity, KnownErrorCategory category);
    // Main thread. Records an application error with the severity and
    // category its case calls for.
    void reportAppError(const AppError& error, bool critical);

    // ---- banner and drawer (main thread) ----
    void dismissBanner(KnownErrorCategory category);
    void dismissActiveBanner();
    void setLogDrawerOpen(bool open);
    void toggleLogDrawer();
    void clearHistory();

    // ---- runtime log ----
    // Copies the current log file, with every line logged before the call,
    // to `destination` (never replacing a file). Waits for the pending
    // writes. The file panel that picks the destination belongs to the view.
    [[nodiscard]] LogExportResult exportLog(const QString& destination) const;
    // Waits until every log line and crash-report record queued so far has
    // been written. Any thread but the log-disk queue.
    void waitForLogWrites() const;

Q_SIGNALS:
    void activeBannerChanged();
    void errorHistoryChanged();
    void unreadCountChanged();
    void isLogDrawerOpenChanged();

private:
    void record(ErrorLogEntry entry, bool raisesUnread);
    void showBanner(const ErrorLogEntry& entry);
    void setActiveBanner(std::optional<ErrorLogEntry> entry);
    void cancelAutoDismiss();
    void appendToLogFile(const ErrorLogEntry& entry);
    void forwardToCrashReporting(const ErrorLogEntry& entry);
    void setUnreadCount(qint64 count);

    Options options_;
    std::optional<ErrorLogEntry> activeBanner_;
    QList<ErrorLogEntry> errorHistory_;
    qint64 unreadCount_ = 0;
    bool isLogDrawerOpen_ = false;
    QTimer* autoDismissTask_ = nullptr;  // child of this object
    // Writes this manager's lines; lives on and is used only on the log-disk
    // queue, destroyed there.
    std::shared_ptr<RuntimeLogWriter> logWriter_;
};

}  // namespace tv::diagnostics
