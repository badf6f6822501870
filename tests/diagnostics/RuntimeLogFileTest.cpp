#include "diagnostics/ErrorManager.h"
#include "diagnostics/RuntimeLogFile.h"

#include "platform/AppPaths.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "support/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>


using namespace tv::diagnostics;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void makeFileOfSize(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
}

ErrorLogEntry entry(ErrorSeverity severity, KnownErrorCategory category, const QString& title, const QString& message)
{
    return ErrorLogEntry::make(severity, category, title, message);
}

}  // namespace

TEST(RuntimeLogFile, LineIsUtcWithCLocaleDigitsWhateverTheLocaleAndZone)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDateTime moment = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const QByteArray line = formatLogLine(
        entry(ErrorSeverity::warning, KnownErrorCategory::stageSyncUnauthenticated, QStringLiteral("Sync"),
              QStringLiteral("bad \u00e9 signature")),
        moment);
    QLocale::setDefault(QLocale::c());
    qputenv("TZ", oldTz);
    tzset();
    EXPECT_EQ(line, QByteArray("[2026-03-04 05:06:07 +0000] [WARNING] [SYNC-AUTH] Sync: bad \xc3\xa9 signature\n"));
}

TEST(RuntimeLogFile, RotatedCopiesAreNamedBeforeTheExtension)
{
    EXPECT_EQ(rotatedLogPath(QStringLiteral("/l/app_runtime_log.txt"), 1), QStringLiteral("/l/app_runtime_log.1.txt"));
    EXPECT_EQ(rotatedLogPath(QStringLiteral("/l/app_runtime_log.txt"), 3), QStringLiteral("/l/app_runtime_log.3.txt"));
}

TEST(RuntimeLogFile, RotatesAtExactlyTheThreshold)
{
    struct Case {
        qint64 size;
        bool rotated;
    };
    for (const Case c : {Case{5'242'880, true}, Case{5'242'879, false}}) {
        tv::test::TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("app_runtime_log.txt"));
        makeFileOfSize(path, c.size);
        RuntimeLogWriter writer;
        ASSERT_TRUE(writer.write(path, "next\n"));
        if (c.rotated) {
            EXPECT_EQ(readAll(path), QByteArray("next\n"));
            EXPECT_EQ(QFileInfo(rotatedLogPath(path, 1)).size(), c.size);
        } else {
            EXPECT_EQ(QFileInfo(path).size(), c.size + 5);
            EXPECT_FALSE(QFile::exists(rotatedLogPath(path, 1)));
        }
    }
}

TEST(RuntimeLogFile, RotationShiftsCopiesAndDropsTheOldest)
{
    tv::test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("app_runtime_log.txt"));
    makeFileOfSize(path, kLogRotationThreshold);
    writeFile(rotatedLogPath(path, 1), "one");
    writeFile(rotatedLogPath(path, 2), "two");
    writeFile(rotatedLogPath(path, 3), "three");
    RuntimeLogWriter writer;
    writer.rotateIfNeeded(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(rotatedLogPath(path, 1)).size(), qint64(kLogRotationThreshold));
    EXPECT_EQ(readAll(rotatedLogPath(path, 2)), QByteArray("one"));
    EXPECT_EQ(readAll(rotatedLogPath(path, 3)), QByteArray("two"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3);
}

TEST(RuntimeLogFile, FileDeletedBehindTheWritersBackIsStartedAgain)
{
    tv::test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("app_runtime_log.txt"));
    RuntimeLogWriter writer;
    ASSERT_TRUE(writer.write(path, "a\n"));
    ASSERT_TRUE(writer.write(path, "b\n"));
    QFile::remove(path);
    ASSERT_TRUE(writer.write(path, "c\n"));
    EXPECT_EQ(readAll(path), QByteArray("c\n"));
}

TEST(RuntimeLogFile, UnwritableFolderOrFullDiskLosesLinesButNotEntries)
{
    tv::test::TempFolder folder;
    // A folder that cannot exist (its parent is a file) fails for root too;
    // /dev/full fails every write with "no space left on device".
    const QString notAFolder = folder.filePath(QStringLiteral("plain-file"));
    writeFile(notAFolder, "x");
    const QString paths[] = {notAFolder + QStringLiteral("/app_runtime_log.txt"), QStringLiteral("/dev/full")};
    for (const QString& path : paths) {
        RuntimeLogWriter writer;
        EXPECT_FALSE(writer.write(path, "line\n")) << path.toStdString();
        EXPECT_EQ(writer.droppedWrites(), 1u);

        ErrorManager::Options options;
        options.logFilePath = path;
        auto defaults = tv::platform::UserDefaults::temporary();
        tv::platform::CrashReportSink sink(folder.filePath(QStringLiteral("spool")));
        options.defaults = defaults.get();
        options.crashReportSink = &sink;
        ErrorManager manager(options);
        manager.log(ErrorSeverity::error, KnownErrorCategory::general, QStringLiteral("t"), QStringLiteral("m"));
        manager.report(QStringLiteral("r"), ErrorSeverity::error, KnownErrorCategory::general);
        ASSERT_TRUE(tv::test::waitUntil([&] { return manager.errorHistory().size() == 2; }));
        manager.waitForLogWrites();
        EXPECT_TRUE(manager.activeBanner().has_value());
    }
}

TEST(RuntimeLogFile, ManagerWritesEveryEntryInOrderWithLineBreaksKept)
{
    tv::test::TempFolder folder;
    tv::platform::AppPaths::setRootOverride(folder.path());
    const std::optional<QString> logPath = ErrorManager::makeLogFileURL();
    tv::platform::AppPaths::setRootOverride(QString());
    ASSERT_TRUE(logPath.has_value());
    // A new installation: the folder is made at once, the file by the first entry.
    EXPECT_TRUE(QFileInfo(QFileInfo(*logPath).path()).isDir());
    EXPECT_FALSE(QFile::exists(*logPath));

    ErrorManager::Options options;
    options.logFilePath = logPath;
    auto defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink(folder.filePath(QStringLiteral("spool")));
    options.defaults = defaults.get();
    options.crashReportSink = &sink;
    ErrorManager manager(options);
    manager.log(ErrorSeverity::info, KnownErrorCategory::general, QStringLiteral("Start"),
                QStringLiteral("line one\nline two"));
    manager.report(QStringLiteral("device gone"), ErrorSeverity::error, KnownErrorCategory::audioDeviceDisconnected);
    ASSERT_TRUE(tv::test::waitUntil([&] { return manager.errorHistory().size() == 2; }));
    manager.waitForLogWrites();
    const QList<QByteArray> lines = readAll(*logPath).split('\n');
    ASSERT_EQ(lines.size(), 4);  // three lines and the empty rest after the last line feed
    EXPECT_TRUE(lines[0].endsWith("] [INFO] [SYSTEM] Start: line one"));
    EXPECT_EQ(lines[1], QByteArray("line two"));
    EXPECT_TRUE(lines[2].endsWith("] [ERROR] [AUDIO] Audio Device Disconnected: device gone"));
}

TEST(RuntimeLogFile, ExportCopiesTheCurrentFileAndNeverReplaces)
{
    tv::test::TempFolder folder;
    const QString log = folder.filePath(QStringLiteral("app_runtime_log.txt"));
    const QString target = folder.filePath(QStringLiteral("exported.txt"));

    LogExportResult missing = exportLogFile(log, target);
    EXPECT_EQ(missing.outcome, LogExportResult::Outcome::noLogFile);
    EXPECT_EQ(missing.message, QStringLiteral("No Log File Found"));
    EXPECT_EQ(missing.informativeText, QStringLiteral("There are no saved runtime logs to export yet."));
    EXPECT_EQ(exportLogFile(std::nullopt, target).outcome, LogExportResult::Outcome::noLogFile);

    writeFile(log, "[line]\n");
    EXPECT_EQ(exportLogFile(log, target).outcome, LogExportResult::Outcome::exported);
    EXPECT_EQ(readAll(target), QByteArray("[line]\n"));

    writeFile(log, "[newer]\n");
    LogExportResult clash = exportLogFile(log, target);
    EXPECT_EQ(clash.outcome, LogExportResult::Outcome::failed);
    EXPECT_EQ(clash.message, QStringLiteral("Export Failed"));
    EXPECT_TRUE(clash.informativeText.startsWith(QStringLiteral("Could not export log: ")));
    EXPECT_EQ(readAll(target), QByteArray("[line]\n"));

    LogExportResult noFolder = exportLogFile(log, folder.filePath(QStringLiteral("missing/dir/x.txt")));
    EXPECT_EQ(noFolder.outcome, LogExportResult::Outcome::failed);
}

TEST(RuntimeLogFile, ExportNamePrintsSecondsLikeADouble)
{
    EXPECT_EQ(suggestedLogExportFileName(1765634709.0), QStringLiteral("TessaroVanta_ErrorLog_1765634709.0.txt"));
    EXPECT_EQ(suggestedLogExportFileName(1765634709.25), QStringLiteral("TessaroVanta_ErrorLog_1765634709.25.txt"));
    EXPECT_EQ(suggestedLogExportFileName(1765634709.123456), QStringLiteral("TessaroVanta_ErrorLog_1765634709.123456.txt"));
}

// The log's writer thread outlives the application object: a line logged
// while that object goes, or after, is written, and waiting for the writes
// returns. With the writes as posted Qt events, such a line was dropped and
// the wait never returned.
TEST(RuntimeLogFile, LinesLoggedAfterTheApplicationObjectIsGoneAreWritten)
{
    // Only the deadline of a wait that never returns; a sound probe exits at once.
    constexpr int kHangMilliseconds = 30'000;
    tv::test::TempFolder folder;
    const QString log = folder.filePath(QStringLiteral("app_runtime_log.txt"));
    QProcess probe;
    probe.start(QString::fromStdString(tv::test::besideProgram(TV_LOG_PROBE_FROM_PROGRAM)), {log, folder.path()});
    ASSERT_TRUE(probe.waitForStarted());
    const bool finished = probe.waitForFinished(kHangMilliseconds);
    if (!finished) {
        probe.kill();
        probe.waitForFinished();
    }
    ASSERT_TRUE(finished) << "the probe's wait for its log writes did not return";
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QByteArray lines = readAll(log);
    EXPECT_TRUE(lines.contains("Probe: while the application runs\n")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("Probe: after the application is gone\n")) << lines.toStdString();
}
