// The watch-folder engine on real folders with its ticks driven by the test:
// which files are candidates, when a copy counts as finished, what a writer
// that still has a file open, links, a lost close event (a real overflow of
// the kernel's event queue), a vanished folder and a stop do.

#include "support/TestSupport.h"
#include "watchfolders/WatchfolderEngine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

#include <fcntl.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::watchfolders {
namespace {

using model::WatchfolderConfig;
using model::WatchfolderStatus;

// Records every status report and every handed-over file, each with its folder id, under one
// mutex. The engine calls it from its own queue while the test thread reads the lists. It can also
// block one report to keep that queue busy.
class Recorder final : public WatchfolderEngineDelegate {
public:
    // The report is stored before any hold, so it is already visible while the engine is blocked.
    // `wait` gives up the mutex, so other threads can still call `release()` and the readers.
    void didUpdateStatus(const WatchfolderStatus& status, const WatchfolderConfig& config) override
    {
        std::unique_lock guard(mutex_);
        statuses_.emplace_back(config.id, status);
        // `holdNext_` is cleared before waiting, so each `holdNextReport()` holds exactly one
        // report and later reports pass straight through.
        if (holdNext_) {
            // Keeps the engine's queue here until released.
            holdNext_ = false;
            held_ = true;
            changed_.notify_all();
            changed_.wait(guard, [this] { return !held_; });
        }
    }
    // The next status report keeps the engine's queue busy until release().
    void holdNextReport()
    {
        const std::lock_guard guard(mutex_);
        holdNext_ = true;
    }
    // Returns false if no report was held within ten seconds; the caller asserts on it rather than
    // blocking forever.
    bool waitUntilHeld()
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [this] { return held_; });
    }
    // Clears `held_` and wakes the blocked report. A second call with nothing held changes
    // nothing, so the scope guard in the overflow test may call it again after an explicit
    // release.
    void release()
    {
        const std::lock_guard guard(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    void didStabilizeFile(const StableFile& file, const WatchfolderConfig& config) override
    {
        const std::lock_guard guard(mutex_);
        files_.emplace_back(config.id, file);
    }
    // Only file names, in delivery order, so tests compare against an ordered vector; the overflow
    // test sorts first.
    std::vector<QString> handedOver()
    {
        const std::lock_guard guard(mutex_);
        std::vector<QString> names;
        for (const auto& [id, file] : files_)
            names.push_back(QFileInfo(file.path).fileName());
        return names;
    }
    std::vector<StableFile> files()
    {
        const std::lock_guard guard(mutex_);
        std::vector<StableFile> out;
        for (const auto& [id, file] : files_)
            out.push_back(file);
        return out;
    }
    // Walks backwards so the newest report for that folder wins; `nullopt` when the folder never
    // reported.
    std::optional<WatchfolderStatus> lastStatus(const QUuid& id)
    {
        const std::lock_guard guard(mutex_);
        for (auto it = statuses_.rbegin(); it != statuses_.rend(); ++it) {
            if (it->first == id)
                return it->second;
        }
        return std::nullopt;
    }
    // Counts matching reports across all folders, not just one id.
    int count(const WatchfolderStatus& status)
    {
        const std::lock_guard guard(mutex_);
        return static_cast<int>(std::count_if(statuses_.begin(), statuses_.end(),
                                              [&](const auto& entry) { return entry.second == status; }));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holdNext_ = false;
    bool held_ = false;
    std::vector<std::pair<QUuid, WatchfolderStatus>> statuses_;
    std::vector<std::pair<QUuid, StableFile>> files_;
};

class WatchfolderEngineTest : public ::testing::Test {
protected:
    // With `runTimers` off, the engine only moves on when the test calls `tick()`. `fileEvents`
    // decides whether file-system events also feed it; the tests that enable them wait with
    // `waitUntil` for those events. Log lines are collected under `logMutex` because `logCount`
    // reads them from the test thread. The link test calls this once per case, and the same
    // recorder carries over.
    void make(bool fileEvents)
    {
        WatchfolderEngine::Options options;
        options.runTimers = false;
        options.fileEvents = fileEvents;
        options.log = [this](const QString& line) {
            const std::lock_guard guard(logMutex);
            logLines.push_back(line);
        };
        engine = std::make_unique<WatchfolderEngine>(options);
        engine->setDelegate(&recorder);
    }
    // Each config gets a fresh random id so reports from several folders can be told apart. The
    // default delay of 1.5 seconds means three unchanged checks.
    WatchfolderConfig config(const QString& path, double delay = 1.5, bool recursive = false)
    {
        WatchfolderConfig c;
        c.id = QUuid::createUuid();
        c.name = QFileInfo(path).fileName();
        c.url = QUrl::fromLocalFile(path);
        c.recursive = recursive;
        c.stabilizationDelaySeconds = delay;
        return c;
    }
    // Opens in Append mode, so a second write to the same name grows the file. For example, "media
    // bytes" (11) plus "more" (4) gives the 15 bytes checked in the growing-file test. `mkpath`
    // makes parents for names like "sub/inner.mov", and the `QFile` destructor closes the file on
    // return.
    QString write(const QString& name, const QByteArray& bytes = "media bytes")
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
        return path;
    }
    // Waiting for idle lets the first scan and its status reports finish before the test asserts
    // on them.
    void start(const WatchfolderConfig& c)
    {
        engine->startMonitoring(c);
        engine->waitUntilIdle();
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            engine->tick();
    }
    int logCount(const QString& part)
    {
        const std::lock_guard guard(logMutex);
        return static_cast<int>(
            std::count_if(logLines.begin(), logLines.end(), [&](const QString& line) { return line.contains(part); }));
    }

    tv::test::TempFolder folder;
    Recorder recorder;
    std::mutex logMutex;
    std::vector<QString> logLines;
    std::unique_ptr<WatchfolderEngine> engine;
};

TEST(WatchfolderCandidates, OnlyMediaFilesThatAreNotHiddenOrUnfinished)
{
    tv::test::TempFolder folder;
    // A folder named like a media file, to show that directories are rejected whatever their
    // extension.
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"movie.mov"_s));
    struct Case {
        QString name;
        bool candidate;
    };
    // Upper-case extensions pass. Leading-dot names, names without an extension, partial-download
    // suffixes and unknown extensions do not.
    const Case cases[] = {
        {u"clip.mov"_s, true},      {u"CLIP.MOV"_s, true},        {u"song.wav"_s, true},
        {u"still.PNG"_s, true},     {u"frame.dpx"_s, true},       {u".clip.mov"_s, false},
        {u"._clip.mov"_s, false},   {u"clip"_s, false},           {u"clip.mov.part"_s, false},
        {u"clip.tmp"_s, false},     {u"clip.crdownload"_s, false}, {u"show.tsvq"_s, false},
        {u"notes.txt"_s, false},    {u"movie.mov"_s, false},  // a folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(WatchfolderEngine::isCandidate(folder.filePath(c.name)), c.candidate) << c.name.toStdString();
}

TEST(WatchfolderChecks, UnchangedChecksFollowTheDelay)
{
    struct Case {
        double delay;
        int checks;
    };
    // The table pins checks at twice the delay in seconds for 1.5, 3 and 5. It sets a floor of 2
    // for zero, negative, NaN and 1.4 (2.8 does not reach 3), and a cap of 7200 for huge or
    // infinite delays.
    const Case cases[] = {{0.0, 2},   {-3.0, 2},  {1.4, 2},  {1.5, 3},
                          {3.0, 6},   {5.0, 10},  {std::nan(""), 2},
                          {1e300, 7200}, {std::numeric_limits<double>::infinity(), 7200}};
    for (const Case& c : cases)
        EXPECT_EQ(WatchfolderEngine::requiredStableChecks(c.delay), c.checks) << c.delay;
}

TEST_F(WatchfolderEngineTest, AFolderStartsWatchedIdleOrOffline)
{
    make(true);
    const QString plain = write(u"plain.mov"_s);
    // Four folders: a path that does not exist, a regular file, a disabled folder and a real one.
    WatchfolderConfig missing = config(folder.filePath(u"nowhere"_s));
    WatchfolderConfig file = config(plain);
    WatchfolderConfig disabled = config(folder.path());
    disabled.isEnabled = false;
    WatchfolderConfig watched = config(folder.path());
    for (const auto& c : {missing, file, disabled, watched})
        start(c);
    // A missing path and a path to a plain file get the same offline reason.
    const auto offline = WatchfolderStatus::offline(u"Directory not found or unreachable"_s);
    EXPECT_EQ(recorder.lastStatus(missing.id), offline);
    EXPECT_EQ(recorder.lastStatus(file.id), offline);
    // A disabled folder reports idle even though its path exists.
    EXPECT_EQ(recorder.lastStatus(disabled.id), WatchfolderStatus::idle());
    // The watched folder's first scan queued the file already there.
    EXPECT_EQ(recorder.lastStatus(watched.id), WatchfolderStatus::fileStabilizing(u"plain.mov"_s, 0));
    // Only the real folder reported monitoring, once, before moving on to the stabilizing report.
    EXPECT_EQ(recorder.count(WatchfolderStatus::monitoring()), 1);
}

TEST_F(WatchfolderEngineTest, AFileIsHandedOverAtTheRequiredUnchangedCheck)
{
    make(false);
    const QString path = write(u"clip.mov"_s);
    // A delay of 1.5 needs three unchanged checks, so two ticks are not enough and the third hands
    // the file over.
    start(config(folder.path(), 1.5));
    ASSERT_TRUE(engine->isPending(path));
    ticks(2);
    EXPECT_TRUE(recorder.handedOver().empty());
    ticks(1);
    EXPECT_EQ(recorder.handedOver(), std::vector<QString>{u"clip.mov"_s});
    EXPECT_FALSE(engine->isPending(path));
    const StableFile file = recorder.files().front();
    // 11 is the length of the default "media bytes".
    EXPECT_EQ(file.size, 11);
    EXPECT_TRUE(file.bookmark.has_value());
}

TEST_F(WatchfolderEngineTest, AGrowingFileStartsCountingAgain)
{
    make(false);
    const QString path = write(u"clip.mov"_s);
    start(config(folder.path(), 1.5));
    // One unchanged check is counted before the file grows.
    ticks(1);
    write(u"clip.mov"_s, "more");
    ticks(1);  // the change: back to 0
    // Only checks after the change count, so three more are needed in all.
    ticks(2);
    EXPECT_TRUE(recorder.handedOver().empty());
    ticks(1);
    ASSERT_EQ(recorder.handedOver().size(), 1U);
    EXPECT_EQ(recorder.files().front().size, 15);
}

TEST_F(WatchfolderEngineTest, EmptyVanishedAndSubfolderFiles)
{
    make(false);
    const QString empty = write(u"empty.mov"_s, QByteArray());
    const QString doomed = write(u"doomed.mov"_s);
    write(u"sub/inner.mov"_s);
    // A delay of zero needs two unchanged checks.
    start(config(folder.path(), 0.0, /*recursive=*/false));
    // The two are empty.mov and doomed.mov.
    EXPECT_EQ(engine->pendingFileCount(), 2) << "a non-recursive scan skips subfolders";
    // Removed after it was queued, to show a vanished file is dropped rather than handed over.
    ASSERT_TRUE(QFile::remove(doomed));
    // Far more ticks than two, to show the empty file waits instead of counting checks.
    ticks(6);
    EXPECT_TRUE(recorder.handedOver().empty());
    EXPECT_TRUE(engine->isPending(empty)) << "an empty file waits until it grows";
    EXPECT_FALSE(engine->isPending(doomed));
    // Three bytes: one tick sees the growth, then two unchanged checks hand it over.
    write(u"empty.mov"_s, "now");
    ticks(3);
    EXPECT_EQ(recorder.handedOver(), std::vector<QString>{u"empty.mov"_s});
}

TEST_F(WatchfolderEngineTest, ARecursiveScanFindsSubfoldersAndSkipsDirectoryLinks)
{
    make(false);
    write(u"a/b/deep.wav"_s);
    tv::test::TempFolder elsewhere;
    QFile outside(elsewhere.filePath(u"outside.wav"_s));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("x");
    outside.close();
    // A link to another folder, whose outside.wav must not be found through it.
    ASSERT_EQ(::symlink(elsewhere.path().toLocal8Bit().constData(), folder.filePath(u"link"_s).toLocal8Bit().constData()), 0);
    // A link whose target does not exist, which the engine logs.
    ASSERT_EQ(::symlink("/nowhere/at/all.mov", folder.filePath(u"dangling.mov"_s).toLocal8Bit().constData()), 0);
    const WatchfolderConfig c = config(folder.path(), 0.0, /*recursive=*/true);
    start(c);
    ticks(2);
    // deep.wav, two folders down, is the only file handed over; nothing arrives through either
    // link.
    EXPECT_EQ(recorder.handedOver(), std::vector<QString>{u"deep.wav"_s});
    // A second explicit scan gives the engine another chance to log the dangling link again.
    engine->scanFolder(c);
    engine->waitUntilIdle();
    EXPECT_EQ(logCount(u"dangling.mov"_s), 1) << "one line, not one per scan";
}

TEST_F(WatchfolderEngineTest, AnIngestedUnchangedFileIsNotHandedOverAgain)
{
    make(false);
    const QString path = write(u"clip.mov"_s);
    const WatchfolderConfig c = config(folder.path(), 0.0);
    start(c);
    // Delay zero: two ticks hand the file over.
    ticks(2);
    ASSERT_EQ(recorder.handedOver().size(), 1U);
    // Without a record the next rescan offers it again...
    ticks(WatchfolderEngine::kTicksPerRescan + 2);
    ASSERT_EQ(recorder.handedOver().size(), 2U);
    // ...with one it stays where it is.
    const StableFile file = recorder.files().back();
    // The record repeats the delivered file's path, size and modification time, which is what
    // makes the unchanged file match.
    model::IngestedFileRecords records;
    records.insert(file.path, model::IngestedFileRecord{file.path, file.size, file.modified, model::ReferenceDate::now()});
    engine->setIngestedRecords(records);
    ticks(WatchfolderEngine::kTicksPerRescan + 2);
    EXPECT_EQ(recorder.handedOver().size(), 2U);
    // Not even queued again, not just held back.
    EXPECT_FALSE(engine->isPending(path));
}

TEST_F(WatchfolderEngineTest, StoppingAFolderDropsOnlyItsFiles)
{
    make(false);
    tv::test::TempFolder other;
    write(u"mine.mov"_s);
    QFile theirs(other.filePath(u"theirs.mov"_s));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("x");
    theirs.close();
    const WatchfolderConfig mine = config(folder.path(), 0.0);
    const WatchfolderConfig others = config(other.path(), 0.0);
    start(mine);
    start(others);
    // One file per folder, each queued by its first scan.
    ASSERT_EQ(engine->pendingFileCount(), 2);
    engine->stopMonitoring(mine.id);
    EXPECT_EQ(engine->pendingFileCount(), 1) << "at once, before the queue runs";
    ticks(2);
    EXPECT_EQ(recorder.handedOver(), std::vector<QString>{u"theirs.mov"_s});
    engine->stopAllMonitoring();
    // After handover, theirs.mov would come back on a rescan, as the previous test shows; zero
    // pending means no stopped folder was scanned again.
    ticks(WatchfolderEngine::kTicksPerRescan + 2);
    EXPECT_EQ(engine->pendingFileCount(), 0);
}

TEST_F(WatchfolderEngineTest, AFileStillOpenForWritingIsNeverHandedOver)
{
    // File events are needed here, since only they tell the engine the file is still open.
    make(true);
    const WatchfolderConfig c = config(folder.path(), 0.0);
    start(c);
    const QString path = folder.filePath(u"slow.mov"_s);
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write("first part");
    ASSERT_TRUE(writer.flush());
    // The open writer makes the engine mark the file as being written as soon as its event
    // arrives.
    ASSERT_TRUE(tv::test::waitUntil([&] { return engine->isPending(path) && engine->isBeingWritten(path); }));
    // The writer pauses far longer than the stabilisation window.
    ticks(WatchfolderEngine::kTicksPerRescan * 3);
    EXPECT_TRUE(recorder.handedOver().empty());
    writer.close();
    // The close event clears the mark; then delay zero needs two ticks.
    ASSERT_TRUE(tv::test::waitUntil([&] { return !engine->isBeingWritten(path); }));
    ticks(2);
    EXPECT_EQ(recorder.handedOver(), std::vector<QString>{u"slow.mov"_s});
}

// A link sends a create event and never a close: the file was marked as
// being written on the create and never handed over.
TEST_F(WatchfolderEngineTest, ASymbolicOrHardLinkDroppedInIsHandedOver)
{
    // `symlink` and `link` share the signature `int(const char*, const char*)`, so both fit one
    // function pointer.
    struct Case {
        const char* name;
        int (*link)(const char* target, const char* path);
    };
    const Case cases[] = {{"symbolic link", ::symlink}, {"hard link", ::link}};
    // The recorder outlives each engine, so the expected list grows by one "linked.mov" per case.
    std::vector<QString> handedOver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(true);
        tv::test::TempFolder drop;
        tv::test::TempFolder elsewhere;  // on the same file system, for the hard link
        const QString target = elsewhere.filePath(u"original.mov"_s);
        QFile original(target);
        ASSERT_TRUE(original.open(QIODevice::WriteOnly));
        original.write("finished media");
        original.close();
        // Watching starts before the link exists, so it arrives as an event, not through the first
        // scan.
        start(config(drop.path(), 0.0));
        const QString path = drop.filePath(u"linked.mov"_s);
        ASSERT_EQ(c.link(target.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
        ASSERT_TRUE(tv::test::waitUntil([&] { return engine->isPending(path); })) << "no event";
        EXPECT_FALSE(engine->isBeingWritten(path));
        ticks(2);
        handedOver.push_back(u"linked.mov"_s);
        EXPECT_EQ(recorder.handedOver(), handedOver);
        // The engine is destroyed at the end of each pass, so the next `make()` starts a fresh one
        // without the previous drop folder.
        engine.reset();
    }
}

// The close of a copy lost when the kernel's event queue overflowed left its
// file marked as being written for good: the overflow's rescan found it
// pending and never looked again.
TEST_F(WatchfolderEngineTest, AFileWhoseCloseWasLostInAnOverflowIsHandedOver)
{
    // The kernel's limit on queued inotify events, so the test can send more than fit.
    QFile limit(u"/proc/sys/fs/inotify/max_queued_events"_s);
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int queueLength = limit.readAll().trimmed().toInt();
    ASSERT_GT(queueLength, 0);
    make(true);
    const WatchfolderConfig c = config(folder.path(), 0.0);
    start(c);

    // The engine's queue is kept busy with a report, so the kernel's event
    // queue fills up behind it.
    recorder.holdNextReport();
    // The guard releases the held report even when an ASSERT leaves early; otherwise the engine's
    // queue would stay blocked inside `didUpdateStatus`.
    struct Release {
        Recorder& recorder;
        ~Release() { recorder.release(); }
    } releaseOnExit{recorder};
    // This file's report is the one held.
    write(u"first.png"_s);
    ASSERT_TRUE(recorder.waitUntilHeld()) << "no event for the first file";
    const QString path = folder.filePath(u"copied.mov"_s);
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));  // its create event is queued
    copy.write("all of it");
    copy.flush();
    // Closes after writing, alternating two names so the kernel merges none.
    const QByteArray names[] = {folder.filePath(u"noise-a.txt"_s).toLocal8Bit(),
                                folder.filePath(u"noise-b.txt"_s).toLocal8Bit()};
    // Sixteen more than the limit, so the queue surely overflows before the copy closes.
    for (int i = 0; i < queueLength + 16; ++i) {
        const int fd = ::open(names[i % 2].constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    copy.close();  // this close is lost: the queue is full
    // The engine drains what is queued and handles the overflow with a rescan.
    recorder.release();
    ASSERT_TRUE(tv::test::waitUntil([&] { return engine->isPending(path); }));
    engine->waitUntilIdle();
    // Two unchanged checks hand a file over; the first file may have been
    // seen empty, its create read before its write, which costs one more.
    ticks(3);
    std::vector<QString> handedOver = recorder.handedOver();
    std::sort(handedOver.begin(), handedOver.end());
    // Sorted because the order of the two handovers is not fixed; on failure the message says
    // whether the copy is still pending.
    EXPECT_EQ(handedOver, (std::vector<QString>{u"copied.mov"_s, u"first.png"_s}))
        << (engine->isPending(path) ? "still pending" : "gone");
}

TEST_F(WatchfolderEngineTest, AVanishedFolderIsShownOfflineAndWatchedAgainWhenBack)
{
    make(false);
    const QString root = folder.filePath(u"drop"_s);
    ASSERT_TRUE(QDir().mkpath(root));
    const WatchfolderConfig c = config(root, 0.0);
    start(c);
    ASSERT_EQ(recorder.lastStatus(c.id), WatchfolderStatus::monitoring());
    ASSERT_TRUE(QDir(root).removeRecursively());
    // A rescan's worth of ticks lets the engine notice the folder is gone.
    ticks(WatchfolderEngine::kTicksPerRescan);
    EXPECT_EQ(recorder.lastStatus(c.id), WatchfolderStatus::offline(WatchfolderStatus::unreachableReason()));
    ASSERT_TRUE(QDir().mkpath(root));
    QFile file(root + u"/back.mov"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    engine->recheckUnreachableFolders();  // a volume came back
    engine->waitUntilIdle();
    // Once at start and once when the folder came back.
    EXPECT_EQ(recorder.count(WatchfolderStatus::monitoring()), 2);
    // Delay zero: two ticks hand over back.mov.
    ticks(2);
    EXPECT_EQ(recorder.handedOver(), std::vector<QString>{u"back.mov"_s});
}

TEST_F(WatchfolderEngineTest, AFileThatCannotBeOpenedShowsWhyAndStaysPending)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser opens any file";
    make(false);
    const QString path = write(u"locked.mov"_s);
    // Owner write only, so opening for reading fails.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const WatchfolderConfig c = config(folder.path(), 0.0);
    start(c);
    // One tick past the threshold of unreadable checks, so the error report must have been sent.
    ticks(WatchfolderEngine::kUnreadableChecksBeforeError + 1);
    const auto status = recorder.lastStatus(c.id);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->kind, WatchfolderStatus::Kind::error);
    // The report names the file, then adds the system's reason after the colon.
    EXPECT_TRUE(status->text.startsWith(u"Cannot read 'locked.mov': "_s)) << status->text.toStdString();
    EXPECT_TRUE(engine->isPending(path));
    EXPECT_TRUE(recorder.handedOver().empty());
}

}  // namespace
}  // namespace tv::watchfolders
