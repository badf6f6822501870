#pragma once
// CrashReportSink: the crash and usage report service. It keeps breadcrumb
// lines and non-fatal error records in a local spool folder ("CrashReports"
// in the application-support folder) and sends nothing anywhere. Nothing is
// written while collection is off, which is how the sink starts.
//
// Any thread: an internal mutex serialises every call. Never throws; I/O
// failures come back as false.

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class QTemporaryDir;

namespace tv::platform {

class CrashReportSink {
public:
    // A sink whose spool is "CrashReports" in AppPaths::applicationSupportFolder(),
    // looked up at each call.
    CrashReportSink();
    // A sink on an explicit spool folder.
    explicit CrashReportSink(QString spoolFolder);
    ~CrashReportSink();
    CrashReportSink(const CrashReportSink&) = delete;
    CrashReportSink& operator=(const CrashReportSink&) = delete;

    // The process-wide sink, made on first use from any thread. Under a test
    // harness (TV_TEST_HARNESS=1) its spool is a temporary folder removed at
    // exit, never the user's.
    [[nodiscard]] static CrashReportSink& shared();

    [[nodiscard]] QString spoolFolder() const;

    void setCollectionEnabled(bool enabled);
    [[nodiscard]] bool isCollectionEnabled() const;

    // Appends one line to the breadcrumb log, keeping the newest
    // kMaxBreadcrumbs lines. Line breaks inside `line` are kept (escaped in
    // the file). False when collection is off or the file cannot be written.
    bool addBreadcrumb(const QString& line);
    // The breadcrumb lines in the spool, oldest first.
    [[nodiscard]] QStringList breadcrumbs() const;

    // Spools one non-fatal error record (one JSON file holding the domain,
    // code, user info, the time and the current breadcrumbs). False when
    // collection is off or the file cannot be written. The spool keeps the
    // newest kMaxSpooledRecords records.
    bool recordNonFatal(const QString& domain, int code, const QMap<QString, QString>& userInfo);

    // Removes everything in the spool (records and breadcrumbs), whether
    // collection is on or off. False when something could not be removed.
    bool deleteUnsentReports();
    [[nodiscard]] int unsentReportCount() const;

    static constexpr int kMaxBreadcrumbs = 200;
    static constexpr int kMaxSpooledRecords = 500;
    static constexpr const char* kSpoolFolderName = "CrashReports";
    static constexpr const char* kBreadcrumbFileName = "breadcrumbs.log";

private:
    explicit CrashReportSink(std::unique_ptr<QTemporaryDir> ownedSpool);

    [[nodiscard]] QString spoolFolderLocked() const;
    [[nodiscard]] QStringList readBreadcrumbsLocked() const;
    [[nodiscard]] QStringList recordFilesLocked() const;  // oldest first

    std::unique_ptr<QTemporaryDir> ownedSpool_;  // harness only; removed with the sink
    const QString explicitSpoolFolder_;  // empty: follow AppPaths
    mutable std::mutex mutex_;
    bool collectionEnabled_ = false;
};

}  // namespace tv::platform
