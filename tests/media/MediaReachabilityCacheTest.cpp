/*
 * Tests checkFileReachability on each kind of file-system entry, and MediaReachabilityCache as it
 * tests playlist cues, files the answers by cue id and by URL, and reports missing media to an
 * error manager. The fixture builds a cache over a FakeManager whose cue list the tests edit
 * directly, a volume monitor whose events are emitted by hand, and a RecordingProvider around the
 * real check, so a test can count which URLs were tested and park the cache's queue in the middle
 * of one test. Full checks are awaited through their completion; incremental checks fire after a
 * 10 ms delay, and an empty batch queued last shows that earlier batches are done.
 */
#include "media/MediaReachabilityCache.h"

#include "diagnostics/ErrorManager.h"
#include "media/FileReachability.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeMonitor.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tv::media;
using tv::diagnostics::ErrorLogEntry;
using tv::diagnostics::ErrorManager;
using tv::diagnostics::ErrorSeverity;
using tv::diagnostics::KnownErrorCategory;
using tv::model::MediaType;
using tv::model::PlaylistItem;
using namespace std::chrono_literals;

namespace {

constexpr uid_t kUnprivilegedUser = 65534;  // "nobody"

// File access checks of the calling thread run as an unprivileged user (root
// reads everything otherwise). Without privileges the thread keeps its own
// user, for whom the permission bits already apply.
class AsUnprivilegedUser {
public:
    // setfsuid returns the file-system user in effect before the call, kept so the destructor puts
    // it back; copying is deleted so that only one guard ever restores it.
    AsUnprivilegedUser() : previous_(static_cast<uid_t>(::setfsuid(kUnprivilegedUser))) {}
    ~AsUnprivilegedUser() { ::setfsuid(previous_); }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

private:
    uid_t previous_;
};

// The guard lives for this one call, so the thread's user is back before the result returns; the
// tests call this on a fresh thread or as the provider on the cache's queue.
tv::model::Result<bool> checkAsUnprivilegedUser(const QUrl& url)
{
    const AsUnprivilegedUser guard;
    return checkFileReachability(url);
}

// Hands the cache the test's cue vector as it stands and only counts relink requests, so a test
// can see that the banner's action reached the manager.
class FakeManager final : public ReachabilityCacheManager {
public:
    std::vector<PlaylistItem> items() const override { return cues; }
    void batchRelinkFromShowFolder() override { ++relinkRequests; }

    // The playlist the cache reads: tests push, pop, replace and clear entries to stand for edits,
    // then run or schedule a check.
    std::vector<PlaylistItem> cues;
    int relinkRequests = 0;
};

// Records every URL tested (on the cache's queue) and can hold the queue at
// its next test until released.
class RecordingProvider {
public:
    // Wraps inner, the real check unless another is given, in a closure that records each URL
    // before testing it. When a hold was asked for, the first test after it sets held_, wakes
    // waitUntilHeld and blocks until release clears held_. The lock is dropped before inner runs,
    // so tested() can be read while a check proceeds. The closure keeps this, so the recorder must
    // outlive every cache using it; the fixture declares it before the cache, which is therefore
    // destroyed first.
    MediaReachabilityCache::ReachabilityProvider provider(
        MediaReachabilityCache::ReachabilityProvider inner = checkFileReachability)
    {
        return [this, inner = std::move(inner)](const QUrl& url) {
            std::unique_lock lock(mutex_);
            tested_.push_back(url);
            if (holdNext_) {
                holdNext_ = false;
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return !held_; });
            }
            lock.unlock();
            return inner(url);
        };
    }

    // A one-shot request: the next test clears holdNext_ as it takes the hold, so later tests run
    // straight through.
    void holdNextTest()
    {
        const std::lock_guard lock(mutex_);
        holdNext_ = true;
    }
    // The predicate form also returns at once when the hold was reached before this wait began.
    void waitUntilHeld()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void release()
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
        // Wakes the held test, whose predicate now sees held_ false and lets the check go on.
        changed_.notify_all();
    }
    std::vector<QUrl> tested() const
    {
        const std::lock_guard lock(mutex_);
        // Returns a copy under the lock, since the cache's queue may be appending from another
        // thread.
        return tested_;
    }
    size_t testCount() const { return tested().size(); }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<QUrl> tested_;
    bool holdNext_ = false;
    bool held_ = false;
};

class MediaReachabilityCacheTest : public ::testing::Test {
protected:
    // The error manager keeps its settings in temporary user defaults and its crash reports in the
    // test's folder.
    MediaReachabilityCacheTest()
    {
        ErrorManager::Options options;
        options.defaults = defaults.get();
        options.crashReportSink = &sink;
        // Must be made before makeCache, which hands this manager to the cache.
        errors = std::make_unique<ErrorManager>(options);
        cache = makeCache();
    }

    // A 10 ms incremental delay keeps scheduled checks quick; tests pump 50 ms of events
    // afterwards to be sure a pending one has fired. Every cache made here records through the
    // same recorder.
    std::unique_ptr<MediaReachabilityCache> makeCache()
    {
        MediaReachabilityCache::Options options;
        options.errorManager = errors.get();
        options.volumeMonitor = &volumes;
        options.incrementalCheckDelay = 10ms;
        auto made = std::make_unique<MediaReachabilityCache>(manager, options);
        made->setReachabilityProvider(recorder.provider());
        return made;
    }

    QUrl fileURL(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    QUrl makeFile(const QString& name)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        // A few bytes give a non-empty file; a failed open is a non-fatal expectation naming the
        // file.
        file.write("media");
        return fileURL(name);
    }

    // Returns a reference into manager->cues that a later emplace_back may invalidate, so tests
    // copy the cue into a PlaylistItem value at once.
    PlaylistItem& addCue(const QUrl& url, const QString& name, MediaType type = MediaType::video)
    {
        manager->cues.emplace_back(url, name, type);
        return manager->cues.back();
    }

    // Runs a full check and waits for its completion.
    void checkAllAndWait()
    {
        bool done = false;
        cache->checkAll([&] { done = true; });
        ASSERT_TRUE(tv::test::waitUntil([&] { return done; }));
    }

    // Waits until every batch queued so far has been stored and evaluated:
    // an empty batch queued behind them completes after them.
    void waitForQueuedChecks()
    {
        bool done = false;
        cache->checkCandidates({}, false, [&] { done = true; });
        ASSERT_TRUE(tv::test::waitUntil([&] { return done; }));
    }

    std::vector<ErrorLogEntry> missingMediaEntries() const
    {
        std::vector<ErrorLogEntry> found;
        // Only mediaFileNotFound entries count, so entries logged for other reasons do not disturb
        // the counts.
        for (const ErrorLogEntry& entry : errors->errorHistory()) {
            if (entry.category == KnownErrorCategory::mediaFileNotFound)
                found.push_back(entry);
        }
        return found;
    }

    bool missingBannerShown() const
    {
        // Checks the category as well as that a banner exists, so a banner of another category
        // counts as not shown.
        return errors->activeBanner() && errors->activeBanner()->category == KnownErrorCategory::mediaFileNotFound;
    }

    tv::test::TempFolder folder;
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink{folder.filePath(QStringLiteral(".crash"))};
    std::unique_ptr<ErrorManager> errors;
    tv::platform::VolumeMonitor volumes{QStringLiteral("/nonexistent/mountinfo")};  // announced by hand
    // Shared, because the cache is given the manager; setManager({}) later drops the cache's hold
    // on it.
    std::shared_ptr<FakeManager> manager = std::make_shared<FakeManager>();
    RecordingProvider recorder;
    // Declared last so it is destroyed first, while the recorder, manager and error manager it
    // uses still exist.
    std::unique_ptr<MediaReachabilityCache> cache;
};

}  // namespace

TEST(FileReachability, AnswersForEachKindOfEntry)
{
    tv::test::TempFolder folder;
    // Opens the temporary folder to 0755 so the unprivileged user can search it; otherwise the
    // present-file cases would fail as well.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const QString dir = folder.path();
    auto write = [&](const QString& name, mode_t mode) {
        QFile file(QDir(dir).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), mode), 0);
    };
    write(QStringLiteral("clip.mov"), 0644);
    // Mode 0000 leaves the file unreadable for the user the checks run as.
    write(QStringLiteral("locked.mov"), 0000);
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("shots")));
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("private")));
    write(QStringLiteral("private/inside.mov"), 0644);
    // The folder is closed to 0700 only after its file is written, so the file exists but the
    // other user cannot reach it.
    ASSERT_EQ(::chmod(QFile::encodeName(QDir(dir).filePath(QStringLiteral("private"))).constData(), 0700), 0);
    // QFile::link takes the target first: dangling.mov points at gone.mov, which is never made,
    // and alias.mov at the present clip.
    ASSERT_TRUE(QFile::link(QDir(dir).filePath(QStringLiteral("gone.mov")), QDir(dir).filePath(QStringLiteral("dangling.mov"))));
    ASSERT_TRUE(QFile::link(QDir(dir).filePath(QStringLiteral("clip.mov")), QDir(dir).filePath(QStringLiteral("alias.mov"))));

    struct Case {
        QString what;
        QUrl url;
        QString expectedFailure;  // empty: reachable
    };
    // local gives the URL handed to the check; path gives the plain path that opens each expected
    // failure text.
    auto local = [&](const QString& name) { return QUrl::fromLocalFile(QDir(dir).filePath(name)); };
    auto path = [&](const QString& name) { return QDir(dir).filePath(name); };
    // A failure reads as the path, a colon and the system's error text; a non-local URL, the empty
    // one included, gives "not a local file: " followed by the URL.
    const std::vector<Case> cases = {
        {QStringLiteral("present file"), local(QStringLiteral("clip.mov")), {}},
        {QStringLiteral("folder"), local(QStringLiteral("shots")), {}},
        {QStringLiteral("symbolic link to a file"), local(QStringLiteral("alias.mov")), {}},
        {QStringLiteral("missing file"), local(QStringLiteral("missing.mov")),
         path(QStringLiteral("missing.mov")) + QStringLiteral(": No such file or directory")},
        {QStringLiteral("dangling link"), local(QStringLiteral("dangling.mov")),
         path(QStringLiteral("dangling.mov")) + QStringLiteral(": No such file or directory")},
        {QStringLiteral("path through a file"), local(QStringLiteral("clip.mov/frame.png")),
         path(QStringLiteral("clip.mov/frame.png")) + QStringLiteral(": Not a directory")},
        {QStringLiteral("missing volume"), QUrl::fromLocalFile(QStringLiteral("/nonexistent-volume/show/clip.mov")),
         QStringLiteral("/nonexistent-volume/show/clip.mov: No such file or directory")},
        {QStringLiteral("unreadable file"), local(QStringLiteral("locked.mov")),
         path(QStringLiteral("locked.mov")) + QStringLiteral(": Permission denied")},
        {QStringLiteral("file in a closed folder"), local(QStringLiteral("private/inside.mov")),
         path(QStringLiteral("private/inside.mov")) + QStringLiteral(": Permission denied")},
        {QStringLiteral("web address"), QUrl(QStringLiteral("https://example.com/clip.mov")),
         QStringLiteral("not a local file: https://example.com/clip.mov")},
        {QStringLiteral("empty URL"), QUrl(), QStringLiteral("not a local file: ")},
    };
    for (const Case& c : cases) {
        // The checks run on a thread of their own as an unprivileged user.
        std::optional<tv::model::Result<bool>> result;
        // Each case gets a fresh thread joined at once, so the file-system user change never
        // reaches the test's own thread.
        std::thread([&] { result = checkAsUnprivilegedUser(c.url); }).join();
        ASSERT_TRUE(result.has_value());
        if (c.expectedFailure.isEmpty()) {
            // On success the result must be ok and hold true; the error text is printed to help
            // read an unexpected failure.
            EXPECT_TRUE(result->ok() && **result) << c.what.toStdString() << ": " << result->error().toStdString();
        } else {
            EXPECT_FALSE(result->ok()) << c.what.toStdString();
            EXPECT_EQ(result->error(), c.expectedFailure) << c.what.toStdString();
        }
    }
}

TEST(MediaReachabilityCandidates, OnlyFileBackedCuesInListOrder)
{
    std::vector<PlaylistItem> items;
    // One item per media type, named after its type, so the candidate names show which types were
    // kept and in what order.
    for (const MediaType type : tv::model::kAllMediaTypes)
        items.emplace_back(QUrl::fromLocalFile(QStringLiteral("/show/") + tv::model::toString(type)),
                           tv::model::toString(type), type);
    const std::vector<MediaReachabilityCache::Candidate> candidates = MediaReachabilityCache::candidates(items);
    std::vector<QString> names;
    for (const auto& candidate : candidates)
        names.push_back(candidate.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("image"),
                                           QStringLiteral("imageSequence"), QStringLiteral("trackRouter")}));
    ASSERT_FALSE(candidates.empty());
    // A candidate carries the item's id, URL and name, copied from the item.
    EXPECT_EQ(candidates.front(), (MediaReachabilityCache::Candidate{items[0].id, items[0].url, items[0].name}));
}

TEST(MediaReachabilityCandidates, StandardizedURLResolvesDotSegments)
{
    // Dot segments are resolved in the path alone: /show/./media/../clip.mov becomes
    // /show/clip.mov.
    EXPECT_EQ(MediaReachabilityCache::standardizedURL(QUrl::fromLocalFile(QStringLiteral("/show/./media/../clip.mov"))),
              QUrl::fromLocalFile(QStringLiteral("/show/clip.mov")));
}

TEST_F(MediaReachabilityCacheTest, OneMissingFileIsReportedByNameWithARelinkAction)
{
    const PlaylistItem present = addCue(makeFile(QStringLiteral("intro.mov")), QStringLiteral("Intro"));
    const PlaylistItem missing = addCue(fileURL(QStringLiteral("music.wav")), QStringLiteral("Walk-in Music"),
                                        MediaType::audio);
    // A wait cue with an empty URL, which the check must skip.
    addCue(QUrl(), QStringLiteral("Hold"), MediaType::wait);
    QSignalSpy changes(cache.get(), &MediaReachabilityCache::reachabilityChanged);

    checkAllAndWait();

    EXPECT_EQ(recorder.testCount(), 2u) << "the wait cue is never tested";
    EXPECT_EQ(cache->cachedReachability(present.id), true);
    EXPECT_EQ(cache->cachedReachability(missing.id), false);
    // Answers are also filed by URL, so the file can be asked about without its cue.
    EXPECT_EQ(cache->cachedReachability(fileURL(QStringLiteral("music.wav"))), false);
    // The untested wait cue has no answer at all: nullopt rather than false.
    EXPECT_EQ(cache->cachedReachability(manager->cues[2].id), std::nullopt);
    // One change signal for the whole batch, not one per cue.
    EXPECT_EQ(changes.count(), 1);
    const std::vector<ErrorLogEntry> entries = missingMediaEntries();
    ASSERT_EQ(entries.size(), 1u);
    const ErrorLogEntry& entry = entries.front();
    EXPECT_EQ(entry.severity, ErrorSeverity::error);
    EXPECT_EQ(entry.title, QStringLiteral("Media File Not Found / Access Denied"));
    // With a single missing cue the message names it by its cue name, not its file.
    EXPECT_EQ(entry.message, QStringLiteral("Cannot access 'Walk-in Music'. Verify file permissions or path."));
    EXPECT_EQ(entry.actionTitle, QStringLiteral("Locate Show Folder"));
    EXPECT_TRUE(missingBannerShown());

    ASSERT_TRUE(entry.actionHandler);
    entry.actionHandler();
    EXPECT_EQ(manager->relinkRequests, 1);
    // Without its manager (or its cache) the action does nothing.
    cache->setManager({});
    entry.actionHandler();
    // The entry still holds the action after the cache is gone; calling it must reach neither,
    // which the unchanged count of 1 shows.
    cache.reset();
    entry.actionHandler();
    EXPECT_EQ(manager->relinkRequests, 1);
}

TEST_F(MediaReachabilityCacheTest, SeveralMissingAreCountedAndTheSameSetIsReportedOnce)
{
    addCue(fileURL(QStringLiteral("a.mov")), QStringLiteral("A"));
    addCue(fileURL(QStringLiteral("b.png")), QStringLiteral("B"), MediaType::image);
    addCue(fileURL(QStringLiteral("c.mov")), QStringLiteral("C"), MediaType::trackRouter);
    QSignalSpy changes(cache.get(), &MediaReachabilityCache::reachabilityChanged);

    checkAllAndWait();
    checkAllAndWait();  // the next timer check finds the same set

    const std::vector<ErrorLogEntry> entries = missingMediaEntries();
    ASSERT_EQ(entries.size(), 1u);
    // With more than one missing the message gives the count instead of names.
    EXPECT_EQ(entries.front().message, QStringLiteral("3 media files could not be located or accessed."));
    // The second, identical check emits no change signal either.
    EXPECT_EQ(changes.count(), 1);

    // A file coming back changes the set: reported anew, with the new count.
    makeFile(QStringLiteral("a.mov"));
    checkAllAndWait();
    ASSERT_EQ(missingMediaEntries().size(), 2u);
    // The history lists the newest entry first: front() is the later report, whose set shrank from
    // 3 to 2.
    EXPECT_EQ(missingMediaEntries().front().message, QStringLiteral("2 media files could not be located or accessed."));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(MediaReachabilityCacheTest, ShowWithoutFileCuesCompletesAtOnceAndLogsNothing)
{
    addCue(QUrl(), QStringLiteral("Wait"), MediaType::wait);
    addCue(QUrl(), QStringLiteral("Bars"), MediaType::generator);
    bool done = false;
    cache->checkAll([&] { done = true; });
    EXPECT_TRUE(done) << "completion runs at once, on the calling thread";
    // Waits out anything queued, so a later test would have shown up before the count is read.
    waitForQueuedChecks();
    EXPECT_EQ(recorder.testCount(), 0u);
    EXPECT_TRUE(errors->errorHistory().isEmpty());
}

TEST_F(MediaReachabilityCacheTest, CuesSharingAFileShareOneFileAnswer)
{
    makeFile(QStringLiteral("loop.mov"));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("sub")));
    const PlaylistItem first = addCue(fileURL(QStringLiteral("loop.mov")), QStringLiteral("Loop 1"));
    // The second cue reaches the same file through sub/..; the folder is made because each cue is
    // tested by its URL as it stands, through the real file system.
    const PlaylistItem second = addCue(
        QUrl::fromLocalFile(folder.path() + QStringLiteral("/sub/../loop.mov")), QStringLiteral("Loop 2"));
    checkAllAndWait();
    EXPECT_EQ(cache->cachedReachability(first.id), true);
    EXPECT_EQ(cache->cachedReachability(second.id), true);
    EXPECT_EQ(cache->cachedReachability(fileURL(QStringLiteral("loop.mov"))), true);
    // Each cue is tested by its URL as it stands; the answer is filed under
    // the resolved one.
    EXPECT_EQ(recorder.tested(), (std::vector<QUrl>{first.url, second.url}));
}

TEST_F(MediaReachabilityCacheTest, FoldersAndImageSequencesAreTestedByTheirURL)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("shot")));
    const PlaylistItem present =
        addCue(fileURL(QStringLiteral("shot")), QStringLiteral("Shot"), MediaType::imageSequence);
    const PlaylistItem gone =
        addCue(fileURL(QStringLiteral("other")), QStringLiteral("Other Shot"), MediaType::imageSequence);
    checkAllAndWait();
    EXPECT_EQ(cache->cachedReachability(present.id), true);
    EXPECT_EQ(cache->cachedReachability(gone.id), false);
    ASSERT_EQ(missingMediaEntries().size(), 1u);
    EXPECT_EQ(missingMediaEntries().front().message,
              QStringLiteral("Cannot access 'Other Shot'. Verify file permissions or path."));

    // Removing the folder makes the next full check find a cue that was present unreachable.
    ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("shot"))).removeRecursively());
    checkAllAndWait();
    EXPECT_EQ(cache->cachedReachability(present.id), false);
}

TEST_F(MediaReachabilityCacheTest, UnreadableFileIsMissing)
{
    // The folder must be searchable by the unprivileged user, or the open file would be
    // unreachable too.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const QUrl locked = makeFile(QStringLiteral("locked.mov"));
    ASSERT_EQ(::chmod(QFile::encodeName(locked.toLocalFile()).constData(), 0000), 0);
    const QUrl open = makeFile(QStringLiteral("open.mov"));
    const PlaylistItem lockedCue = addCue(locked, QStringLiteral("Locked"));
    const PlaylistItem openCue = addCue(open, QStringLiteral("Open"));
    // Swaps in a provider that tests as the unprivileged user on the cache's queue while still
    // recording each URL.
    cache->setReachabilityProvider(recorder.provider(checkAsUnprivilegedUser));
    checkAllAndWait();
    EXPECT_EQ(cache->cachedReachability(lockedCue.id), false);
    EXPECT_EQ(cache->cachedReachability(openCue.id), true);
    ASSERT_EQ(missingMediaEntries().size(), 1u);
    EXPECT_EQ(missingMediaEntries().front().message,
              QStringLiteral("Cannot access 'Locked'. Verify file permissions or path."));
}

TEST_F(MediaReachabilityCacheTest, DeletingTheOnlyMissingCueDropsItAndDismissesTheBanner)
{
    const PlaylistItem kept = addCue(makeFile(QStringLiteral("kept.mov")), QStringLiteral("Kept"));
    const PlaylistItem missing = addCue(fileURL(QStringLiteral("missing.mov")), QStringLiteral("Missing"));
    checkAllAndWait();
    ASSERT_TRUE(missingBannerShown());
    const size_t testsBefore = recorder.testCount();

    manager->cues.pop_back();
    // The incremental check drops the answers of the deleted cue, by id and by URL, and with the
    // missing set now empty it dismisses the banner without testing anything.
    cache->scheduleIncrementalCheck();
    EXPECT_TRUE(tv::test::waitUntil([&] { return !missingBannerShown(); }));
    EXPECT_EQ(cache->cachedReachability(missing.id), std::nullopt);
    EXPECT_EQ(cache->cachedReachability(fileURL(QStringLiteral("missing.mov"))), std::nullopt);
    EXPECT_EQ(cache->cachedReachability(kept.id), true);
    EXPECT_EQ(recorder.testCount(), testsBefore) << "nothing new to test";
    // Dismissing adds no entry; the one from the full check stays.
    EXPECT_EQ(missingMediaEntries().size(), 1u);
}

TEST_F(MediaReachabilityCacheTest, IncrementalCheckTestsOnlyNewAndRelinkedCues)
{
    addCue(makeFile(QStringLiteral("one.mov")), QStringLiteral("One"));
    addCue(fileURL(QStringLiteral("lost.mov")), QStringLiteral("Lost"));
    checkAllAndWait();
    ASSERT_EQ(missingMediaEntries().size(), 1u);

    // Relink the lost cue to a file that exists, and add a new cue.
    manager->cues[1] = manager->cues[1].relinked(makeFile(QStringLiteral("relinked.mov")));
    addCue(makeFile(QStringLiteral("new.mov")), QStringLiteral("New"));
    const size_t testsBefore = recorder.testCount();
    cache->scheduleIncrementalCheck();
    // Only the relinked and the new cue are tested: two tests, in list order.
    ASSERT_TRUE(tv::test::waitUntil([&] { return recorder.testCount() == testsBefore + 2; }));
    EXPECT_TRUE(tv::test::waitUntil([&] { return !missingBannerShown(); }))
        << "the set just became empty: the incremental check dismisses";
    const std::vector<QUrl> tested = recorder.tested();
    EXPECT_EQ(std::vector<QUrl>(tested.end() - 2, tested.end()),
              (std::vector<QUrl>{fileURL(QStringLiteral("relinked.mov")), fileURL(QStringLiteral("new.mov"))}));
    EXPECT_EQ(cache->cachedReachability(manager->cues[1].id), true);

    // Nothing changed since: the next incremental check tests nothing.
    cache->scheduleIncrementalCheck();
    // Pumps past the 10 ms delay so a scheduled check would have run before the count is read.
    tv::test::pumpEvents(50ms);
    waitForQueuedChecks();
    EXPECT_EQ(recorder.testCount(), testsBefore + 2);
}

TEST_F(MediaReachabilityCacheTest, AFileRenamedBackIsNoticedOnlyByAFullCheck)
{
    const QUrl url = makeFile(QStringLiteral("clip.mov"));
    const PlaylistItem cue = addCue(url, QStringLiteral("Clip"));
    // The file is moved away before the first full check, so the cue is filed as missing.
    ASSERT_TRUE(QFile::rename(url.toLocalFile(), folder.filePath(QStringLiteral("moved.mov"))));
    checkAllAndWait();
    ASSERT_EQ(cache->cachedReachability(cue.id), false);

    ASSERT_TRUE(QFile::rename(folder.filePath(QStringLiteral("moved.mov")), url.toLocalFile()));
    cache->scheduleIncrementalCheck();
    tv::test::pumpEvents(50ms);
    waitForQueuedChecks();
    EXPECT_EQ(cache->cachedReachability(cue.id), false) << "the cue's URL did not change";
    EXPECT_TRUE(missingBannerShown());

    // A full check tests every cue again and finds the file back under its name.
    checkAllAndWait();
    EXPECT_EQ(cache->cachedReachability(cue.id), true);
    EXPECT_FALSE(missingBannerShown());
}

TEST_F(MediaReachabilityCacheTest, BurstOfEditsYieldsOneIncrementalCheck)
{
    addCue(makeFile(QStringLiteral("a.mov")), QStringLiteral("A"));
    addCue(makeFile(QStringLiteral("b.mov")), QStringLiteral("B"));
    // Five requests within the 10 ms delay fold into one check, in which each of the two cues is
    // tested once.
    for (int i = 0; i < 5; ++i)
        cache->scheduleIncrementalCheck();
    ASSERT_TRUE(tv::test::waitUntil([&] { return recorder.testCount() == 2; }));
    tv::test::pumpEvents(50ms);
    waitForQueuedChecks();
    // After more time the count is still 2, so no second check followed the first.
    EXPECT_EQ(recorder.testCount(), 2u);
}

TEST_F(MediaReachabilityCacheTest, DismissingFollowsTheKindOfCheck)
{
    addCue(makeFile(QStringLiteral("a.mov")), QStringLiteral("A"));
    checkAllAndWait();
    auto showForeignBanner = [&](KnownErrorCategory category) {
        // Logging an entry of a category makes it the active banner, as the next expectation
        // shows.
        errors->log(ErrorSeverity::error, category, QStringLiteral("Other"), QStringLiteral("from elsewhere"));
    };

    // An incremental evaluation with an unchanged, empty set leaves any banner.
    showForeignBanner(KnownErrorCategory::mediaFileNotFound);
    cache->reportMissing({}, false);
    EXPECT_TRUE(missingBannerShown());
    // A full check with nothing missing dismisses it, whoever logged it.
    checkAllAndWait();
    EXPECT_FALSE(missingBannerShown());
    // A banner of another category stays.
    showForeignBanner(KnownErrorCategory::ndiConnectionLost);
    checkAllAndWait();
    // A full check with nothing missing dismisses only its own category; the connection banner
    // stays active.
    ASSERT_TRUE(errors->activeBanner().has_value());
    EXPECT_EQ(errors->activeBanner()->category, KnownErrorCategory::ndiConnectionLost);
}

TEST_F(MediaReachabilityCacheTest, MarkedReachableCueLeavesTheReportedSetQuietly)
{
    // The file under show/ is never made, so the first check reports the cue.
    const PlaylistItem cue = addCue(fileURL(QStringLiteral("show/clip.mov")), QStringLiteral("Clip"));
    checkAllAndWait();
    ASSERT_EQ(missingMediaEntries().size(), 1u);
    QSignalSpy changes(cache.get(), &MediaReachabilityCache::reachabilityChanged);

    // The project file manager relinked the cue to a file it found.
    const QUrl relinked = makeFile(QStringLiteral("clip.mov"));
    manager->cues[0] = manager->cues[0].relinked(relinked);
    // Files the answer for the cue's id and URL at once, without a test; the change signal may
    // come later, so the test waits for it.
    cache->markReachability(cue.id, relinked, true);
    EXPECT_EQ(cache->cachedReachability(cue.id), true);
    EXPECT_EQ(cache->cachedReachability(relinked), true);
    ASSERT_TRUE(tv::test::waitUntil([&] { return changes.count() == 1; }));

    // The relinked cue is not tested again, and its leaving the set counts
    // as no change: nothing new is logged, the banner stays.
    const size_t testsBefore = recorder.testCount();
    cache->scheduleIncrementalCheck();
    tv::test::pumpEvents(50ms);
    waitForQueuedChecks();
    // No test: the relinked URL already has an answer, filed by markReachability.
    EXPECT_EQ(recorder.testCount(), testsBefore);
    EXPECT_EQ(missingMediaEntries().size(), 1u);
    EXPECT_TRUE(missingBannerShown());
    // Only a full check dismisses it.
    checkAllAndWait();
    EXPECT_FALSE(missingBannerShown());
}

// A slow batch queued before a recorded answer finished after it and put its
// older answer back in place of the newer one.
TEST_F(MediaReachabilityCacheTest, OlderBatchNeverReplacesANewerRecordedAnswer)
{
    const QUrl url = fileURL(QStringLiteral("replaced.mov"));
    const PlaylistItem cue = addCue(url, QStringLiteral("Replaced"));
    // Holds the batch's only test so the record below is made while the batch is running.
    recorder.holdNextTest();
    cache->checkAll();
    recorder.waitUntilHeld();  // the batch has started testing the (still missing) file

    // Meanwhile a watch folder writes the file and records it as reachable.
    makeFile(QStringLiteral("replaced.mov"));
    // Making and removing the file leaves the batch, once released, to find it missing: an answer
    // older than the record.
    ASSERT_TRUE(QFile::remove(url.toLocalFile()));  // the batch will find it missing
    cache->markReachability(cue.id, url, true);
    recorder.release();
    // The released batch's false must not replace the record made after the batch was queued.
    waitForQueuedChecks();

    EXPECT_EQ(cache->cachedReachability(cue.id), true);
    EXPECT_EQ(cache->cachedReachability(url), true);
    EXPECT_TRUE(missingMediaEntries().empty());

    // A batch queued after the record does replace it.
    checkAllAndWait();
    // A batch queued after the record finds the file missing, and its answer is kept and logged.
    EXPECT_EQ(cache->cachedReachability(cue.id), false);
    EXPECT_EQ(missingMediaEntries().size(), 1u);
}

// A batch that finished after its cue had been deleted brought the deleted
// cue's entry back, where nothing would ever remove it.
TEST_F(MediaReachabilityCacheTest, BatchDoesNotBringBackADeletedCue)
{
    const PlaylistItem cue = addCue(fileURL(QStringLiteral("gone.mov")), QStringLiteral("Gone"));
    recorder.holdNextTest();
    cache->checkAll();
    recorder.waitUntilHeld();
    // The list is emptied while the batch is held inside its test.
    manager->cues.clear();
    cache->scheduleIncrementalCheck();
    tv::test::pumpEvents(50ms);  // the incremental check prunes the cue
    // The released batch ends with an answer for a cue no longer listed, which must not be stored.
    recorder.release();
    waitForQueuedChecks();
    EXPECT_EQ(cache->cachedReachability(cue.id), std::nullopt);
    EXPECT_TRUE(missingMediaEntries().empty()) << "the deleted cue is not reported";
}

TEST_F(MediaReachabilityCacheTest, WithoutItsManagerTheTestedListIsEvaluated)
{
    const PlaylistItem cue = addCue(fileURL(QStringLiteral("x.mov")), QStringLiteral("X"));
    // With no manager the cache has no cue list to draw candidates from.
    cache->setManager({});
    bool done = false;
    cache->checkAll([&] { done = true; });
    EXPECT_TRUE(done) << "no manager, no candidates";
    // An explicit candidate list is still tested and evaluated; the entry is logged once the queue
    // finishes, so the test waits for it.
    cache->checkCandidates({{cue.id, cue.url, cue.name}}, false);
    ASSERT_TRUE(tv::test::waitUntil([&] { return missingMediaEntries().size() == 1; }));
    EXPECT_EQ(missingMediaEntries().front().message, QStringLiteral("Cannot access 'X'. Verify file permissions or path."));
}

TEST_F(MediaReachabilityCacheTest, MonitoringChecksOnTheTimerAndOnVolumeChangesUntilStopped)
{
    addCue(makeFile(QStringLiteral("a.mov")), QStringLiteral("A"));
    cache->startMonitoring(MediaReachabilityCache::kMonitoringInterval);
    waitForQueuedChecks();
    EXPECT_EQ(recorder.testCount(), 0u) << "no check at the start; the first comes one interval later";

    // A volume change runs a full check at once: the single cue is tested once.
    Q_EMIT volumes.volumesChanged();
    waitForQueuedChecks();
    EXPECT_EQ(recorder.testCount(), 1u);

    cache->startMonitoring(0.02);  // replaces the 30 s timer and the observer
    // At least two timer checks after the volume one show the 20 ms timer running.
    ASSERT_TRUE(tv::test::waitUntil([&] { return recorder.testCount() >= 3; }));
    cache->stopMonitoring();
    cache->stopMonitoring();  // harmless again
    // Waits longer than one 20 ms interval, so a timer still running would add a test.
    tv::test::pumpEvents(30ms);
    waitForQueuedChecks();
    const size_t afterStop = recorder.testCount();
    Q_EMIT volumes.volumesChanged();
    tv::test::pumpEvents(100ms);
    waitForQueuedChecks();
    EXPECT_EQ(recorder.testCount(), afterStop) << "neither timer nor volume events check after stopMonitoring";

    // A replaced observer does not double the checks per volume event.
    cache->startMonitoring(MediaReachabilityCache::kMonitoringInterval);
    // Starting twice must leave a single observer: one volume event then adds exactly one test.
    cache->startMonitoring(MediaReachabilityCache::kMonitoringInterval);
    Q_EMIT volumes.volumesChanged();
    waitForQueuedChecks();
    EXPECT_EQ(recorder.testCount(), afterStop + 1);
}

TEST_F(MediaReachabilityCacheTest, StopMonitoringCancelsAPendingIncrementalCheck)
{
    addCue(makeFile(QStringLiteral("a.mov")), QStringLiteral("A"));
    cache->startMonitoring(MediaReachabilityCache::kMonitoringInterval);
    // Scheduled within the 10 ms delay, and stopped before it fires; otherwise the new cue would
    // be tested.
    cache->scheduleIncrementalCheck();
    cache->stopMonitoring();
    tv::test::pumpEvents(50ms);
    waitForQueuedChecks();
    // No test at all, so the pending check never ran.
    EXPECT_EQ(recorder.testCount(), 0u);
}

TEST_F(MediaReachabilityCacheTest, CompletionRunsEvenWhenTheCacheIsDestroyedMidBatch)
{
    // The cache's state holds a copy of the provider, and so does the queued
    // job: the held test is let go only once the state's copy is gone, that
    // is once the destructor has let the state go and waits for the job.
    // Letting it go after a fixed time raced the destructor on a busy machine.
    const auto copies = std::make_shared<int>(0);
    cache->setReachabilityProvider(
        [copies, inner = recorder.provider()](const QUrl& url) { return inner(url); });
    addCue(fileURL(QStringLiteral("a.mov")), QStringLiteral("A"));
    addCue(fileURL(QStringLiteral("b.mov")), QStringLiteral("B"));
    recorder.holdNextTest();
    bool completed = false;
    cache->checkAll([&] { completed = true; });
    recorder.waitUntilHeld();
    // The count while the cache state's copy and the queued job's copy both exist.
    const long heldWhileTheStateLives = copies.use_count();
    std::thread releaser([&] {
        // Polls until the count drops below that, then lets the held test go.
        while (copies.use_count() >= heldWhileTheStateLives)
            std::this_thread::sleep_for(1ms);
        recorder.release();
    });
    cache.reset();  // waits for the test in progress, skips the rest
    releaser.join();
    // The completion still runs after the cache is destroyed.
    EXPECT_TRUE(tv::test::waitUntil([&] { return completed; }));
    EXPECT_EQ(recorder.testCount(), 1u) << "the remaining test was skipped";
    // The batch skipped after destruction reports nothing.
    EXPECT_TRUE(missingMediaEntries().empty());
}
