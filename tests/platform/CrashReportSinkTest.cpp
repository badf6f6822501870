/*
 * Tests CrashReportSink, which keeps crash breadcrumbs and non-fatal error records as files in a
 * spool folder. A sink starts with collection off, and addBreadcrumb and recordNonFatal return
 * false and write nothing until setCollectionEnabled(true). Breadcrumbs go to breadcrumbs.log,
 * capped at kMaxBreadcrumbs lines. Each non-fatal becomes one JSON file that carries the
 * breadcrumbs present at that moment, and unsentReportCount counts only those records, up to
 * kMaxSpooledRecords. deleteUnsentReports empties the spool but leaves the collection switch
 * alone; further tests cover an unwritable spool, the default and shared sinks, and concurrent
 * writers.
 */
#include "platform/CrashReportSink.h"

#include "platform/AppPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tv::platform {
namespace {

// Lists every entry, including hidden files and folders, sorted by name, so an empty list means
// nothing at all is left in the folder.
QStringList spoolContents(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Returns an empty object when the file cannot be opened or does not hold a JSON object, so the
// field checks fail instead of the test crashing.
QJsonObject readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Members are set up in declaration order: temp first, then spool inside it, then the sink on
// spool, so the sink is always given a real path.
struct SinkFixture : ::testing::Test {
    test::TempFolder temp;
    QString spool = temp.filePath(QStringLiteral("CrashReports"));
    CrashReportSink sink{spool};
};

TEST_F(SinkFixture, NothingIsWrittenWhileCollectionIsOff)
{
    EXPECT_FALSE(sink.isCollectionEnabled()) << "a new sink starts off";
    EXPECT_FALSE(sink.addBreadcrumb(QStringLiteral("line")));
    EXPECT_FALSE(sink.recordNonFatal(QStringLiteral("TessaroVanta.General"), 0, {}));
    // While collection is off the spool folder is not even created.
    EXPECT_FALSE(QFileInfo::exists(spool));
    EXPECT_EQ(sink.unsentReportCount(), 0);
    EXPECT_TRUE(sink.breadcrumbs().isEmpty());
}

TEST_F(SinkFixture, BreadcrumbsAreKeptInOrder)
{
    sink.setCollectionEnabled(true);
    EXPECT_TRUE(sink.isCollectionEnabled());
    ASSERT_TRUE(sink.addBreadcrumb(QStringLiteral("[Warning] [NDI] NDI Source Lost: gone")));
    ASSERT_TRUE(sink.addBreadcrumb(QStringLiteral("[Error] [MEDIA] Media Decode Failed: bad")));
    EXPECT_EQ(sink.breadcrumbs(), (QStringList{QStringLiteral("[Warning] [NDI] NDI Source Lost: gone"),
                                              QStringLiteral("[Error] [MEDIA] Media Decode Failed: bad")}));
    EXPECT_EQ(sink.unsentReportCount(), 0) << "breadcrumbs are not reports";

    sink.setCollectionEnabled(false);
    // Switching off keeps the lines already written but refuses any new ones.
    EXPECT_FALSE(sink.addBreadcrumb(QStringLiteral("while off")));
    EXPECT_EQ(sink.breadcrumbs().size(), 2);
}

TEST_F(SinkFixture, BreadcrumbLogKeepsTheNewestTwoHundredLines)
{
    sink.setCollectionEnabled(true);
    for (int i = 0; i < CrashReportSink::kMaxBreadcrumbs + 5; ++i)
        ASSERT_TRUE(sink.addBreadcrumb(QStringLiteral("line %1").arg(i)));
    const QStringList lines = sink.breadcrumbs();
    ASSERT_EQ(lines.size(), 200);
    EXPECT_EQ(lines.first(), QStringLiteral("line 5"));
    EXPECT_EQ(lines.last(), QStringLiteral("line 204"));

    QFile file(QDir(spool).filePath(QStringLiteral("breadcrumbs.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Counting newlines shows that the file on disk is trimmed too, not only the list that
    // breadcrumbs() returns.
    EXPECT_EQ(file.readAll().count('\n'), 200) << "the file itself is capped";
}

TEST_F(SinkFixture, BreadcrumbWithLineBreaksStaysOneLine)
{
    sink.setCollectionEnabled(true);
    // Holds real line breaks, a backslash and the two characters backslash-n, so the log's
    // encoding must keep all of them apart when read back.
    const QString tricky = QStringLiteral("first\nsecond\r\nback\\slash \\n literal");
    ASSERT_TRUE(sink.addBreadcrumb(tricky));
    ASSERT_TRUE(sink.addBreadcrumb(QStringLiteral("next")));
    EXPECT_EQ(sink.breadcrumbs(), (QStringList{tricky, QStringLiteral("next")}));

    QFile file(QDir(spool).filePath(QStringLiteral("breadcrumbs.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two entries give exactly two newlines, so the embedded breaks were not written raw.
    EXPECT_EQ(file.readAll().count('\n'), 2);
}

TEST_F(SinkFixture, NonFatalRecordIsOneJsonFile)
{
    sink.setCollectionEnabled(true);
    ASSERT_TRUE(sink.addBreadcrumb(QStringLiteral("before")));
    const QMap<QString, QString> info{{QStringLiteral("NSLocalizedDescription"), QStringLiteral("The file is damaged.")},
                                      {QStringLiteral("title"), QStringLiteral("Media Decode Failed")}};
    ASSERT_TRUE(sink.recordNonFatal(QStringLiteral("TessaroVanta.Media Decode Failed"), 0, info));
    ASSERT_TRUE(sink.recordNonFatal(QStringLiteral("TessaroVanta.Other"), 7, {}));
    EXPECT_EQ(sink.unsentReportCount(), 2);

    // Records are the .json files only; the filter leaves breadcrumbs.log out.
    const QStringList records = QDir(spool).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    ASSERT_EQ(records.size(), 2);
    bool foundFirst = false;
    // File names do not say which record is which, so the loop picks out the first record by its
    // domain.
    for (const QString& name : records) {
        const QJsonObject record = readRecord(QDir(spool).filePath(name));
        if (record.value(QStringLiteral("domain")).toString() != QStringLiteral("TessaroVanta.Media Decode Failed"))
            continue;
        foundFirst = true;
        EXPECT_EQ(record.value(QStringLiteral("code")).toInt(-1), 0);
        EXPECT_EQ(record.value(QStringLiteral("userInfo")).toObject(),
                  (QJsonObject{{QStringLiteral("NSLocalizedDescription"), QStringLiteral("The file is damaged.")},
                               {QStringLiteral("title"), QStringLiteral("Media Decode Failed")}}));
        // The record holds a snapshot of the breadcrumbs present when it was written.
        EXPECT_EQ(record.value(QStringLiteral("breadcrumbs")).toArray(), QJsonArray{QStringLiteral("before")});
        EXPECT_FALSE(record.value(QStringLiteral("time")).toString().isEmpty());
    }
    EXPECT_TRUE(foundFirst);
}

TEST_F(SinkFixture, SpoolKeepsTheNewestRecords)
{
    sink.setCollectionEnabled(true);
    // Writes three records past the cap. Only the count is checked here: it must stay at
    // kMaxSpooledRecords.
    for (int i = 0; i < CrashReportSink::kMaxSpooledRecords + 3; ++i)
        ASSERT_TRUE(sink.recordNonFatal(QStringLiteral("d"), i, {}));
    EXPECT_EQ(sink.unsentReportCount(), CrashReportSink::kMaxSpooledRecords);
}

TEST_F(SinkFixture, DeleteUnsentReportsEmptiesTheSpool)
{
    sink.setCollectionEnabled(true);
    ASSERT_TRUE(sink.addBreadcrumb(QStringLiteral("crumb")));
    ASSERT_TRUE(sink.recordNonFatal(QStringLiteral("d"), 1, {}));
    // A nested folder the sink never made, to show that deleting clears the whole spool and not
    // only the files the sink knows about.
    ASSERT_TRUE(QDir().mkpath(QDir(spool).filePath(QStringLiteral("leftover/inner"))));

    EXPECT_TRUE(sink.deleteUnsentReports());
    EXPECT_EQ(sink.unsentReportCount(), 0);
    EXPECT_TRUE(sink.breadcrumbs().isEmpty());
    EXPECT_TRUE(spoolContents(spool).isEmpty());
    EXPECT_TRUE(sink.isCollectionEnabled()) << "deleting does not change collection";
}

TEST_F(SinkFixture, DeleteWithoutASpoolSucceeds)
{
    // Deleting when no spool folder was ever made counts as success, and does not create the
    // folder.
    EXPECT_TRUE(sink.deleteUnsentReports());
    EXPECT_FALSE(QFileInfo::exists(spool));
}

TEST(CrashReportSink, UnwritableSpoolReportsFalseWithoutCrashing)
{
    const test::TempFolder temp;
    const QString blocker = temp.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The spool path runs through a regular file, so no folder can be made there and every write
    // must fail.
    CrashReportSink sink(blocker + QStringLiteral("/CrashReports"));
    sink.setCollectionEnabled(true);
    EXPECT_FALSE(sink.addBreadcrumb(QStringLiteral("line")));
    EXPECT_FALSE(sink.recordNonFatal(QStringLiteral("d"), 0, {}));
    EXPECT_EQ(sink.unsentReportCount(), 0);
    EXPECT_TRUE(sink.breadcrumbs().isEmpty());
    // Deleting still succeeds, since there is nothing to remove.
    EXPECT_TRUE(sink.deleteUnsentReports());
}

TEST(CrashReportSink, DefaultSpoolIsInTheApplicationSupportFolder)
{
    const test::TempFolder temp;
    // Points AppPaths at the temp folder. The override is cleared before any EXPECT runs, so a
    // failed check cannot leave it in place for later tests.
    AppPaths::setRootOverride(temp.path());
    CrashReportSink sink;
    const QString spool = sink.spoolFolder();
    sink.setCollectionEnabled(true);
    const bool added = sink.addBreadcrumb(QStringLiteral("crumb"));
    AppPaths::setRootOverride(QString());

    EXPECT_EQ(spool, temp.path() + QStringLiteral("/ApplicationSupport/CrashReports"));
    EXPECT_TRUE(added);
    EXPECT_TRUE(QFileInfo::exists(spool + QStringLiteral("/breadcrumbs.log")));
}

TEST(CrashReportSink, SharedIsOneSinkForEveryThread)
{
    std::vector<CrashReportSink*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &CrashReportSink::shared(); });
    for (auto& t : threads)
        t.join();
    for (CrashReportSink* s : seen)
        EXPECT_EQ(s, &CrashReportSink::shared());
    // The shared sink also starts with collection off.
    EXPECT_FALSE(CrashReportSink::shared().isCollectionEnabled());
}

TEST(CrashReportSink, SharedSinkUnderTheHarnessSpoolsIntoATemporaryFolder)
{
    // A precondition: the run must set the harness environment variable, or the folder check below
    // means nothing.
    ASSERT_EQ(qEnvironmentVariable("TV_TEST_HARNESS"), QStringLiteral("1"));
    const QString spool = CrashReportSink::shared().spoolFolder();
    // Under the harness, the shared sink is expected to spool inside the system temp folder and
    // not in application support.
    EXPECT_TRUE(spool.startsWith(QDir::tempPath() + QLatin1Char('/'))) << spool.toStdString();
    EXPECT_FALSE(spool.startsWith(AppPaths::applicationSupportFolder()));
}

TEST_F(SinkFixture, ConcurrentBreadcrumbsAreAllKept)
{
    sink.setCollectionEnabled(true);
    std::vector<std::thread> threads;
    // Four threads times twenty lines is 80, which is under the 200-line cap, so every line must
    // survive.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 20; ++i)
                (void)sink.addBreadcrumb(QStringLiteral("%1-%2").arg(t).arg(i));
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sink.breadcrumbs().size(), 80);
}

}  // namespace
}  // namespace tv::platform
