/*
 * Tests the session recovery snapshot: its JSON coding, the manager that writes, offers, loads and
 * clears one snapshot file, and the background snapshot task. Coding tests encode data built by
 * sampleProject and sampleSnapshot, then inspect the JSON or decode it again. Manager tests use a
 * fixture with a temporary folder and temporary defaults. They write through manager.writer() with
 * a generation taken from currentGeneration() and read back with loadSnapshot(). A write carrying
 * a generation captured before clearSnapshot() leaves no file. Cross-process tests start this same
 * binary filtered to one child test, which writes and then aborts, is killed or quits, and a fresh
 * manager in the parent checks whether the session is offered.
 */
#include "ProjectFakes.h"

#include "project/SessionRecoveryCoding.h"
#include "project/SessionRecoveryManager.h"
#include "project/RecoverySnapshotTask.h"

#include "diagnostics/AppLogger.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

namespace tv::project {
namespace {

using model::SessionRecoveryData;
using namespace Qt::Literals::StringLiterals;

// The child tests skip unless this variable names the folder the parent made, so they do nothing
// in an ordinary run of the whole suite.
constexpr char kChildFolderVariable[] = "TV_RECOVERY_CHILD_FOLDER";

// Builds cueCount video cues numbered from "1" upward and one watch folder whose last-scan time
// has whole seconds; the other optional project sections stay empty. Each call makes a new watch
// folder UUID, so two projects of the same count still differ in content.
model::ProjectData sampleProject(int cueCount)
{
    std::vector<model::PlaylistItem> items;
    for (int i = 0; i < cueCount; ++i) {
        model::PlaylistItem cue(QUrl::fromLocalFile(u"/media/clip %1.mov"_s.arg(i)), u"Clip %1"_s.arg(i),
                                model::MediaType::video);
        cue.cueID = QString::number(i + 1);
        items.push_back(std::move(cue));
    }
    model::WatchfolderConfig folder;
    folder.id = QUuid::createUuid();
    folder.name = u"Drop"_s;
    folder.url = QUrl::fromLocalFile(u"/media/drop"_s);
    folder.lastScanned = model::ReferenceDate::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(18, 0, 7), Qt::UTC));
    return model::ProjectData(1, std::move(items), std::nullopt, std::vector<model::WatchfolderConfig>{folder},
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// Fills every optional origin field. The bookmark holds bytes that are not text, and the explicit
// length of 11 keeps the whole array, so the base64 check covers raw bytes.
SessionRecoveryData sampleSnapshot(int cueCount = 2)
{
    SessionRecoveryData data;
    data.timestamp = QDateTime(QDate(2024, 5, 1), QTime(18, 22, 5), Qt::UTC);
    data.originalProjectURL = QUrl::fromLocalFile(u"/shows/Gala Night.tsvq"_s);
    data.originalProjectBookmark = QByteArray("\x01\x02bookmark\xff", 11);
    data.projectName = u"Gala Night"_s;
    data.projectData = sampleProject(cueCount);
    return data;
}

// Encodes and parses back into an object. If encoding fails, it records a test failure and parses
// an empty array; that gives a null document whose object() is empty, so later key checks fail
// instead of crashing.
QJsonObject encodedObject(const SessionRecoveryData& data)
{
    auto bytes = encodeSessionRecovery(data);
    EXPECT_TRUE(bytes.ok()) << bytes.error().toStdString();
    return QJsonDocument::fromJson(bytes.ok() ? *bytes : QByteArray()).object();
}

// Captures the program's developer log lines for one test.
class LogCapture {
public:
    // Routes every log record into records while this object lives. Each test scopes one capture
    // around one load, so the counts below cover that load alone.
    LogCapture()
    {
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& r) { records.push_back(r); });
    }
    // Removes the sink again, so later tests log normally and nothing points at a destroyed
    // capture.
    ~LogCapture() { diagnostics::AppLogger::setSink(nullptr); }
    // Counts critical FileIO records that start with the decode-failure prefix; each matching
    // record adds a bool worth 1.
    [[nodiscard]] int decodeFailures() const
    {
        int count = 0;
        for (const auto& r : records) {
            count += r.category == u"FileIO"_s && r.level == QtCriticalMsg
                     && r.message.startsWith(u"[SessionRecovery] Failed to decode recovery snapshot: "_s);
        }
        return count;
    }
    std::vector<diagnostics::AppLogger::Record> records;
};

class SessionRecoveryManagerTest : public ::testing::Test {
protected:
    // Plants raw bytes at the snapshot path without going through the encoder, so load tests can
    // offer broken content. The QFile closes when it goes out of scope.
    void writeFile(const QByteArray& bytes)
    {
        QFile file(manager.snapshotFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    test::TempFolder folder;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    // Declared after folder and defaults, because members are built in declaration order and the
    // manager needs both when it is constructed.
    SessionRecoveryManager manager{*defaults, folder.path()};
};

// The timestamp is ISO text ending in Z, the bookmark is base64 of its raw bytes, and the nested
// watch folder date is written as text too.
TEST(SessionRecoveryCoding, WritesTimestampBookmarkAndNestedDatesAsText)
{
    const QJsonObject object = encodedObject(sampleSnapshot());
    EXPECT_EQ(object.value("version").toInteger(), 1);
    EXPECT_EQ(object.value("timestamp").toString(), u"2024-05-01T18:22:05Z"_s);
    EXPECT_EQ(object.value("originalProjectBookmark").toString(),
              QString::fromLatin1(QByteArray("\x01\x02bookmark\xff", 11).toBase64()));
    EXPECT_EQ(object.value("projectName").toString(), u"Gala Night"_s);
    const QJsonObject project = object.value("projectData").toObject();
    EXPECT_EQ(project.value("items").toArray().size(), 2);
    EXPECT_EQ(project.value("watchfolders").toArray().at(0).toObject().value("lastScanned").toString(),
              u"2024-05-01T18:00:07Z"_s);
}

// Absent optional fields are left out of the object entirely rather than written as null.
TEST(SessionRecoveryCoding, LeavesAbsentOriginOut)
{
    SessionRecoveryData data = sampleSnapshot();
    data.originalProjectURL.reset();
    data.originalProjectBookmark.reset();
    data.projectName.reset();
    const QJsonObject object = encodedObject(data);
    for (const char* key : {"originalProjectURL", "originalProjectBookmark", "projectName"})
        EXPECT_FALSE(object.contains(QLatin1StringView(key))) << key;
}

TEST(SessionRecoveryCoding, RoundTripKeepsEveryField)
{
    SessionRecoveryData data = sampleSnapshot();
    // The decoded time must equal a fresh sample's whole-second time: for example, 18:22:05.700
    // decodes as 18:22:05.
    data.timestamp = data.timestamp.addMSecs(700);  // fractions are not written
    auto bytes = encodeSessionRecovery(data);
    ASSERT_TRUE(bytes.ok());
    auto decoded = decodeSessionRecovery(*bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(decoded->timestamp, sampleSnapshot().timestamp);
    EXPECT_EQ(decoded->originalProjectURL, data.originalProjectURL);
    EXPECT_EQ(decoded->originalProjectBookmark, data.originalProjectBookmark);
    EXPECT_EQ(decoded->projectName, data.projectName);
    // Compared separately because the data type's equality checks only the cue count of the
    // project.
    EXPECT_EQ(decoded->projectData, data.projectData);
}

TEST(SessionRecoveryCoding, DocumentDatesStayNumbersOutsideTheSnapshot)
{
    // The ISO mode must end with the snapshot's coding.
    (void)encodeSessionRecovery(sampleSnapshot());
    // This project has no cues but still has a watch folder, so its date is present and can be
    // checked for number form.
    auto project = sampleProject(0).toJson();
    ASSERT_TRUE(project.ok());
    EXPECT_TRUE(project->value("watchfolders").toArray().at(0).toObject().value("lastScanned").isDouble());
}

TEST(SessionRecoveryCoding, RefusesSnapshotsWithoutARequiredKey)
{
    // Each required key is removed in turn; the error must start with that key's name.
    const QJsonObject full = encodedObject(sampleSnapshot());
    for (const char* key : {"version", "timestamp", "projectData"}) {
        QJsonObject broken = full;
        broken.remove(QLatin1StringView(key));
        auto decoded = decodeSessionRecovery(QJsonDocument(broken).toJson());
        ASSERT_FALSE(decoded.ok()) << key;
        EXPECT_TRUE(decoded.error().startsWith(QLatin1StringView(key))) << decoded.error().toStdString();
    }
    QJsonObject fractional = full;
    // A timestamp string that does not parse as a date is refused.
    fractional.insert("timestamp", u"yesterday"_s);
    EXPECT_FALSE(decodeSessionRecovery(QJsonDocument(fractional).toJson()).ok());
}

TEST(SessionRecoveryData, EqualityComparesOriginTimeAndCueCountOnly)
{
    const SessionRecoveryData base = sampleSnapshot(2);
    struct Case {
        const char* change;
        SessionRecoveryData other;
        bool equal;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", base, true});
    SessionRecoveryData otherCues = base;
    // A second project of the same count differs at least in its watch folder UUID, yet it must
    // compare equal.
    otherCues.projectData = sampleProject(2);
    cases.push_back({"other cues of the same count", otherCues, true});
    SessionRecoveryData moreCues = base;
    moreCues.projectData = sampleProject(3);
    cases.push_back({"one more cue", moreCues, false});
    SessionRecoveryData later = base;
    // A single millisecond is enough to break equality, so in memory the time is compared at
    // millisecond precision.
    later.timestamp = base.timestamp.addMSecs(1);
    cases.push_back({"a millisecond later", later, false});
    SessionRecoveryData unnamed = base;
    unnamed.projectName.reset();
    cases.push_back({"no name", unnamed, false});
    SessionRecoveryData otherBookmark = base;
    otherBookmark.originalProjectBookmark = QByteArray("x");
    cases.push_back({"another bookmark", otherBookmark, false});
    SessionRecoveryData newer = base;
    newer.version = 2;
    cases.push_back({"another version", newer, false});
    for (const Case& c : cases)
        EXPECT_EQ(base == c.other, c.equal) << c.change;
}

TEST_F(SessionRecoveryManagerTest, OffersASessionOnlyWithMarkerAndFile)
{
    // An offer needs both the active marker and a written file: here there is neither, then only
    // the file, then both, then a clear.
    EXPECT_FALSE(manager.hasRecoverableSession());
    ASSERT_TRUE(manager.writer().write(sampleSnapshot(), manager.currentGeneration()).ok());
    EXPECT_FALSE(manager.hasRecoverableSession());
    manager.setSessionActive(true);
    EXPECT_TRUE(manager.hasRecoverableSession());
    manager.clearSnapshot();
    EXPECT_FALSE(manager.hasRecoverableSession());
}

TEST_F(SessionRecoveryManagerTest, WrittenSnapshotLoadsBack)
{
    const SessionRecoveryData written = sampleSnapshot(3);
    ASSERT_TRUE(manager.writer().write(written, manager.currentGeneration()).ok());
    // The == check covers origin, time and cue count; the next line compares the full project
    // contents.
    const auto loaded = manager.loadSnapshot();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, written);
    EXPECT_EQ(loaded->projectData, written.projectData);
}

TEST_F(SessionRecoveryManagerTest, CaptureMadeBeforeAClearNeverRecreatesTheFile)
{
    const std::uint64_t captured = manager.currentGeneration();
    manager.clearSnapshot();
    // The stale write still reports success, but the generation captured before the clear makes it
    // leave no file.
    ASSERT_TRUE(manager.writer().write(sampleSnapshot(), captured).ok());
    EXPECT_FALSE(QFile::exists(manager.snapshotFilePath()));
    // A capture made after the clear writes normally.
    ASSERT_TRUE(manager.writer().write(sampleSnapshot(), manager.currentGeneration()).ok());
    EXPECT_TRUE(QFile::exists(manager.snapshotFilePath()));
}

TEST_F(SessionRecoveryManagerTest, ClearDuringWritesLeavesNoFile)
{
    // Whatever the interleaving, a clear issued after the captures leaves
    // no file once every write is done: before the write it is skipped,
    // during it the clear waits, after it the clear deletes. Big enough
    // that a write takes a while; 60 writes of 2,000 cues took 15 CPU
    // seconds, over CTest's timeout under the sanitizers on a loaded machine.
    const SessionRecoveryData big = sampleSnapshot(400);
    for (int round = 0; round < 20; ++round) {
        const std::uint64_t captured = manager.currentGeneration();
        // One writer copy per round is shared by three pool threads while the test thread clears.
        const SnapshotWriter writer = manager.writer();
        std::atomic<int> failures{0};
        QThreadPool pool;
        for (int i = 0; i < 3; ++i)
            pool.start([&] { failures += writer.write(big, captured).ok() ? 0 : 1; });
        manager.clearSnapshot();
        pool.waitForDone();
        // Skipped writes also report success, so no failure is expected in any interleaving.
        ASSERT_EQ(failures.load(), 0);
        ASSERT_FALSE(QFile::exists(manager.snapshotFilePath())) << "round " << round;
    }
}

TEST_F(SessionRecoveryManagerTest, FailedWriteKeepsThePreviousSnapshot)
{
    ASSERT_TRUE(manager.writer().write(sampleSnapshot(1), manager.currentGeneration()).ok());
    // Both target paths run through an existing regular file, so the write cannot create its
    // folders. The fresh guard accepts generation 0.
    const SnapshotWriter blocked(folder.filePath(u"session_recovery.json/sub"_s), folder.filePath(u"x/y.json"_s),
                                 std::make_shared<SnapshotGenerationGuard>());
    EXPECT_FALSE(blocked.write(sampleSnapshot(2), 0).ok());
    SessionRecoveryData invalid = sampleSnapshot(4);
    // A null timestamp makes the write fail before the stored snapshot is touched.
    invalid.timestamp = QDateTime();
    EXPECT_FALSE(manager.writer().write(invalid, manager.currentGeneration()).ok());
    // The one-cue snapshot from the first write is still the one that loads.
    EXPECT_EQ(manager.loadSnapshot()->projectData.items().size(), 1u);
}

TEST_F(SessionRecoveryManagerTest, UnreadableSnapshotsAreLoggedNotOfferedAndKept)
{
    QJsonObject noTimestamp = encodedObject(sampleSnapshot());
    noTimestamp.remove("timestamp");
    QJsonObject noProject = encodedObject(sampleSnapshot());
    noProject.remove("projectData");
    // A snapshot with no time, one with no project, JSON cut short, and bytes that are not JSON at
    // all.
    const QByteArray cases[] = {
        QJsonDocument(noTimestamp).toJson(),
        QJsonDocument(noProject).toJson(),
        QByteArray("{\"version\":1,\"timest"),  // cut short
        QByteArray("\x89PNG garbage"),
    };
    for (const QByteArray& bytes : cases) {
        writeFile(bytes);
        // Created after writeFile, so only the load below is counted.
        LogCapture log;
        EXPECT_FALSE(manager.loadSnapshot().has_value()) << bytes.left(40).toStdString();
        EXPECT_EQ(log.decodeFailures(), 1);
        // A snapshot that cannot be read stays on disk after the failed load.
        EXPECT_TRUE(QFile::exists(manager.snapshotFilePath()));
    }
}

// Regression: a FIFO in the snapshot's place blocked the start-up read, and
// a huge file was read whole into memory.
TEST_F(SessionRecoveryManagerTest, FifoAndOversizedSnapshotAreRefusedBeforeReading)
{
    // Puts a named pipe, with owner read and write access, at the snapshot path; a load that
    // opened it for reading would block with no writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(manager.snapshotFilePath()).constData(), 0600), 0);
    {
        LogCapture log;
        EXPECT_FALSE(manager.loadSnapshot().has_value());
        EXPECT_EQ(log.decodeFailures(), 1);
        // Exactly one record, which is the decode failure and names the file type.
        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_TRUE(log.records.front().message.contains(u"not a regular file"_s));
    }
    // The pipe is removed so the size check runs on a regular file.
    ASSERT_TRUE(QFile::remove(manager.snapshotFilePath()));
    {
        QFile sparse(manager.snapshotFilePath());
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // 600 MiB without writing data; the inner scope closes the file before the load.
        ASSERT_TRUE(sparse.resize(qint64{600} * 1024 * 1024));  // sparse: no blocks written
    }
    LogCapture log;
    EXPECT_FALSE(manager.loadSnapshot().has_value());
    EXPECT_EQ(log.decodeFailures(), 1);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_TRUE(log.records.front().message.contains(u"above the limit"_s));
    // The oversized file is refused by its size and is kept on disk.
    EXPECT_TRUE(QFile::exists(manager.snapshotFilePath()));
}

TEST_F(SessionRecoveryManagerTest, DefaultFolderLiesUnderApplicationSupport)
{
    EXPECT_TRUE(SessionRecoveryManager::defaultFolder().endsWith(u"/Autosave"_s));
    // A manager built without a folder uses the default one and keeps the snapshot under the name
    // session_recovery.json.
    EXPECT_TRUE(SessionRecoveryManager(*defaults).snapshotFilePath().endsWith(u"/Autosave/session_recovery.json"_s));
}

TEST_F(SessionRecoveryManagerTest, BackgroundSnapshotNamesItsProjectAndReportsItsCounts)
{
    // Three cues, an origin URL, the current generation and a bookmark maker that writes readable
    // text.
    RecoveryCapture capture;
    capture.project = GatheredProject::of(sampleProject(3));
    capture.projectURL = QUrl::fromLocalFile(u"/shows/Gala Night.tsvq"_s);
    capture.generation = manager.currentGeneration();
    test::TextBookmarks bookmarks;
    capture.bookmarks = &bookmarks;
    QObject context;
    std::vector<QString> statuses;
    // The status callback is tied to context; waitUntil allows up to 30 seconds for the background
    // task to report.
    startRecoverySnapshot(manager.writer(), capture, &context, [&](const QString& s) { statuses.push_back(s); });
    ASSERT_TRUE(test::waitUntil([&] { return !statuses.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(statuses.front(), u"[Auto-Recovery] Saved session recovery snapshot (3 cues, 0 compositor layers)."_s);
    const auto loaded = manager.loadSnapshot();
    ASSERT_TRUE(loaded.has_value());
    // The name is the origin file name without its extension: "Gala Night.tsvq" becomes "Gala
    // Night".
    EXPECT_EQ(loaded->projectName, u"Gala Night"_s);
    EXPECT_EQ(loaded->originalProjectBookmark, QByteArray("bm:/shows/Gala Night.tsvq"));
    // The task stamps the current time, so the stored time must lie within ten minutes of now.
    EXPECT_LT(std::llabs(loaded->timestamp.secsTo(QDateTime::currentDateTimeUtc())), 600);
}

TEST_F(SessionRecoveryManagerTest, BackgroundSnapshotFailureIsReported)
{
    // The folder path runs through a regular file created on the next line, so the write fails and
    // the task reports the error as a status.
    const SnapshotWriter blocked(folder.filePath(u"file/sub"_s), folder.filePath(u"file/sub/x.json"_s),
                                 std::make_shared<SnapshotGenerationGuard>());
    (void)QFile(folder.filePath(u"file"_s)).open(QIODevice::WriteOnly);  // a file where the folder should be
    RecoveryCapture capture;
    capture.project = GatheredProject::of(sampleProject(1));
    QObject context;
    std::vector<QString> statuses;
    startRecoverySnapshot(blocked, capture, &context, [&](const QString& s) { statuses.push_back(s); });
    ASSERT_TRUE(test::waitUntil([&] { return !statuses.empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(statuses.front().startsWith(u"[Auto-Recovery] Failed to save recovery snapshot: "_s));
}

// Run only as the child of the test below: marks the session running,
// writes a snapshot and dies without any clean-up.
TEST(SessionRecoveryChildProcess, SnapshotsAndAborts)
{
    const QString folder = qEnvironmentVariable(kChildFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "only started by CrashedSessionIsOfferedAtTheNextStart";
    platform::UserDefaults defaults(folder + u"/defaults.json"_s);
    SessionRecoveryManager manager(defaults, folder);
    manager.setSessionActive(true);
    // A failed write exits with code 3, a normal exit that fails the parent's crash check; abort()
    // ends the process with no clean-up, so the active marker stays set.
    if (!manager.writer().write(sampleSnapshot(3), manager.currentGeneration()).ok())
        std::_Exit(3);
    std::abort();
}

// A child session working in `folder`. One that is killed leaves its
// temporary folders behind: they go in `folder`, which goes with the test.
QProcessEnvironment childEnvironment(const test::TempFolder& folder)
{
    // Inherits the parent's environment and adds the child folder variable and a TMPDIR under that
    // folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1StringView(kChildFolderVariable), folder.path());
    const QString temporary = folder.filePath(u"temporary"_s);
    QDir().mkpath(temporary);
    environment.insert(u"TMPDIR"_s, temporary);
    return environment;
}

TEST(SessionRecoveryAcrossProcesses, CrashedSessionIsOfferedAtTheNextStart)
{
    test::TempFolder folder;
    QProcess child;
    const QProcessEnvironment environment = childEnvironment(folder);
    child.setProcessEnvironment(environment);
    // Forwards the child's error output, so its test failures show in the parent's log.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=SessionRecoveryChildProcess.SnapshotsAndAborts"_s});
    // Allows the child 60 seconds; a crash exit proves that abort() ran rather than the skip or
    // the exit with code 3.
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "exit code " << child.exitCode();

    platform::UserDefaults defaults(folder.filePath(u"defaults.json"_s));
    // A new manager on the same defaults file and folder, as at the next program start.
    SessionRecoveryManager manager(defaults, folder.path());
    ASSERT_TRUE(manager.hasRecoverableSession());
    const auto offered = manager.loadSnapshot();
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->projectData.items().size(), 3u);
    EXPECT_EQ(offered->projectName, u"Gala Night"_s);
}

// Holds "kill" or "quit" and selects how the child session ends.
constexpr char kChildEndVariable[] = "TV_RECOVERY_CHILD_END";

// Run only as the child of the test below: a session with the real recovery
// file behind the project files marks itself running, snapshots a two-cue
// show through the project file manager, then is killed or quits as the
// hub's termination does (marker cleared, snapshot deleted).
TEST(SessionRecoveryChildProcess, SnapshotsThroughTheProjectFiles)
{
    const QString folder = qEnvironmentVariable(kChildFolderVariable);
    const QString end = qEnvironmentVariable(kChildEndVariable);
    if (folder.isEmpty() || end.isEmpty())
        GTEST_SKIP() << "only started by SessionEndDecidesTheOffer";
    platform::UserDefaults defaults(folder + u"/defaults.json"_s);
    SessionRecoveryManager recovery(defaults, folder);
    test::IsolatedErrorManager errors;
    test::ProjectWorld world;
    auto services = world.services(errors.manager());
    services.runSnapshotTask = nullptr;
    // The same manager serves as both the session recovery and the recovery manager that the
    // project files use.
    services.sessionRecovery = &recovery;
    services.recoveryManager = &recovery;
    ProjectFileManager files(services);
    // Presets two cues into the hub as the show to snapshot.
    world.hub.preset(sampleProject(2).items());
    recovery.setSessionActive(true);

    files.saveRecoverySnapshot();
    // The snapshot is written on the global pool; waiting here makes the file exist before the
    // check and the kill.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(QFile::exists(recovery.snapshotFilePath()));
    if (end == u"kill"_s)
        ::raise(SIGKILL);
    // The quit path clears the active marker, then deletes the snapshot.
    recovery.setSessionActive(false);
    recovery.clearSnapshot();
}

TEST(SessionRecoveryAcrossProcesses, SessionEndDecidesTheOffer)
{
    struct Case {
        const char* end;
        bool offered;
    };
    // A killed child must be offered its two-cue show; one that quits must exit normally with code
    // 0 and must not be offered.
    for (const Case c : {Case{"kill", true}, Case{"quit", false}}) {
        SCOPED_TRACE(c.end);
        test::TempFolder folder;
        QProcess child;
        QProcessEnvironment environment = childEnvironment(folder);
        environment.insert(QLatin1StringView(kChildEndVariable), QString::fromLatin1(c.end));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter=SessionRecoveryChildProcess.SnapshotsThroughTheProjectFiles"_s});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), c.offered ? QProcess::CrashExit : QProcess::NormalExit);
        if (!c.offered) {
            ASSERT_EQ(child.exitCode(), 0);
        }

        platform::UserDefaults defaults(folder.filePath(u"defaults.json"_s));
        SessionRecoveryManager next(defaults, folder.path());
        // Read by a new manager on the child's defaults file and folder.
        ASSERT_EQ(next.hasRecoverableSession(), c.offered);
        if (!c.offered)
            continue;
        const auto offered = next.loadSnapshot();
        ASSERT_TRUE(offered.has_value());
        EXPECT_EQ(offered->projectData.items().size(), 2u);
    }
}

}  // namespace
}  // namespace tv::project
