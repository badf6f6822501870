// The media browser's previews from the thumbnail loader: cover pictures
// of audio files, stills refused from their header when huge, a changed
// file made again, one load per file at a time, waiting requests served
// newest first and dropped when cancelled, and hover-scrub frames that
// answer in request order.

#include "diagnostics/ErrorManager.h"
#include "support/TestSupport.h"
#include "ui/common/MediaThumbnailLoader.h"
#include "ui/compositor/browser/MediaBrowserItemRow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>


using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using model::MediaType;

TEST(MediaThumbnailPreview, AudioShowsItsCoverAndItsDuration)
{
    // Checks makePreview on an audio file. It should give a cover picture within both thumbnail
    // caps and a positive duration. The plain WAV fixture is expected to give no thumbnail at all.
    const QString path = tv::test::fixtureFolder() + u"/audio_cover_art.mp3"_s;
    ASSERT_TRUE(QFile::exists(path));
    const MediaThumbnailLoader::Preview preview =
        MediaThumbnailLoader::makePreview(QUrl::fromLocalFile(path), MediaType::audio, std::nullopt);
    ASSERT_TRUE(preview.thumbnail);
    // Each side is checked against its own cap only, so the picture's aspect ratio is not asserted
    // here.
    EXPECT_LE(preview.thumbnail->width(), MediaThumbnailLoader::kThumbnailMaxWidth);
    EXPECT_LE(preview.thumbnail->height(), MediaThumbnailLoader::kThumbnailMaxHeight);
    ASSERT_TRUE(preview.duration);
    EXPECT_GT(*preview.duration, 0.0);
    const QString plain = tv::test::fixtureFolder() + u"/audio_stereo_levels.wav"_s;
    EXPECT_FALSE(
        MediaThumbnailLoader::makePreview(QUrl::fromLocalFile(plain), MediaType::audio, std::nullopt).thumbnail);
}

TEST(MediaThumbnailPreview, AHugeStillIsRefusedFromItsHeaderAndACorruptOneGivesNone)
{
    QTemporaryDir dir;
    // 30,000 x 3,400 pixels: over the cap, small on disk at one bit a pixel.
    QImage huge(30'000, 3'400, QImage::Format_Mono);
    huge.fill(0);
    // The file is written at full size; the check below expects no thumbnail for it.
    ASSERT_TRUE(huge.save(dir.filePath(u"huge.png"_s)));
    EXPECT_FALSE(MediaThumbnailLoader::makePreview(QUrl::fromLocalFile(dir.filePath(u"huge.png"_s)), MediaType::image,
                                                   std::nullopt)
                     .thumbnail);
    QFile corrupt(dir.filePath(u"corrupt.png"_s));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // A PNG signature followed by text: the file looks like a PNG at first but cannot be decoded,
    // so no thumbnail is expected.
    corrupt.write("\x89PNG\r\n\x1a\nnot a png at all");
    corrupt.close();
    EXPECT_FALSE(MediaThumbnailLoader::makePreview(QUrl::fromLocalFile(corrupt.fileName()), MediaType::image,
                                                   std::nullopt)
                     .thumbnail);
    QImage small(400, 200, QImage::Format_RGB32);
    small.fill(Qt::green);
    ASSERT_TRUE(small.save(dir.filePath(u"small.png"_s)));
    const auto made = MediaThumbnailLoader::makePreview(QUrl::fromLocalFile(dir.filePath(u"small.png"_s)),
                                                        MediaType::image, std::nullopt);
    ASSERT_TRUE(made.thumbnail);
    // 400 x 200 comes back as 120 x 60, with the 2:1 ratio kept.
    EXPECT_EQ(made.thumbnail->size(), QSize(120, 60));
}

// A folder of broken videos must not flood the operator's error log: each
// row's preview is only a picture, and playing the file reports it.
TEST(MediaThumbnailPreview, ABrokenVideoGivesNoPreviewAndNoOperatorError)
{
    QTemporaryDir dir;
    QFile broken(dir.filePath(u"broken.mp4"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\0\0\0\x18" "ftypmp42 but nothing after it");
    broken.close();
    // Events left over from earlier tests are delivered before the baseline is taken, so they are
    // not counted against this file.
    QCoreApplication::processEvents();
    const qsizetype before = diagnostics::ErrorManager::shared().errorHistory().size();
    const QUrl url = QUrl::fromLocalFile(broken.fileName());
    EXPECT_FALSE(MediaThumbnailLoader::makePreview(url, MediaType::video, std::nullopt).thumbnail);
    // What reaches the log is posted to this thread.
    QCoreApplication::processEvents();
    // A second pass delivers anything posted while the first pass ran.
    QCoreApplication::processEvents();
    EXPECT_EQ(diagnostics::ErrorManager::shared().errorHistory().size(), before);
}

TEST(MediaThumbnailPreview, AChangedFileIsMadeAgainAndConcurrentRequestsShareOneLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"still.png"_s);
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path));
    QThreadPool workers;
    MediaThumbnailLoader loader(&workers);
    QObject receiver;
    const QUrl url = QUrl::fromLocalFile(path);
    std::vector<QColor> seen;
    const auto load = [&] {
        loader.loadPreview(url, MediaType::image, &receiver, [&](MediaThumbnailLoader::Preview preview) {
            seen.push_back(preview.thumbnail ? preview.thumbnail->pixelColor(5, 5) : QColor());
        });
    };
    // Both loads are issued before any worker result is delivered. The second is expected to be
    // answered from the first load, not from a second read.
    load();
    load();  // while the first runs: answered with it
    workers.waitForDone();
    // The callbacks run only when the answers posted for receiver are delivered on this thread. So
    // waitForDone alone would leave seen empty.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], QColor(Qt::red));
    EXPECT_EQ(seen[1], QColor(Qt::red));
    // Once the load has been answered, the cache holds its result without a new load.
    EXPECT_EQ(loader.cachedPreview(url).thumbnail->pixelColor(5, 5), QColor(Qt::red));

    // Rewritten later: the cached preview no longer counts and a load makes it anew.
    QImage blue(80, 64, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(path));
    {
        // Later than the first write even on a coarse clock.
        QFile rewritten(path);
        ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
        // The modification time is moved five seconds ahead, so the cache's stored time cannot
        // equal the new one.
        ASSERT_TRUE(rewritten.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    // cachedPreview alone already reports nothing for the rewritten file, before any new load has
    // run.
    EXPECT_FALSE(loader.cachedPreview(url).thumbnail);
    load();
    workers.waitForDone();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(seen.size(), 3u);
    // The third answer is blue, so the new load read the rewritten file rather than returning the
    // cached red.
    EXPECT_EQ(seen[2], QColor(Qt::blue));
}

// Writes a solid 8 x 8 still and returns its path. It uses EXPECT because gtest's ASSERT macros
// need a function that returns void.
QString savedStill(const QTemporaryDir& dir, const QString& name, const QColor& colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// A pool of one thread held by a task until released: what the loader
// queues meanwhile waits, and the order it is served in shows.
struct HeldPool {
    QThreadPool pool;
    QSemaphore gate;
    HeldPool()
    {
        // With a single thread, the gate task holds the only worker. Every task the loader queues
        // after it waits.
        pool.setMaxThreadCount(1);
        // The task blocks in acquire until release() hands out a permit.
        pool.start([this] { gate.acquire(); });
    }
    // Releasing here lets the pool's own wait in its destructor finish instead of blocking on the
    // held task.
    ~HeldPool() { release(); }
    void release()
    {
        // At most one permit is added, so repeated calls (explicit and from the destructor) never
        // stack permits that a later gate task would pass through at once.
        if (gate.available() == 0)
            gate.release();
        pool.waitForDone();
        // Answers are posted to this thread. Delivering them here lets callers check results right
        // after release().
        QCoreApplication::sendPostedEvents();
    }
};

TEST(MediaThumbnailPreview, WaitingRequestsAreServedNewestFirstAndACancelledOneNeverStarts)
{
    QTemporaryDir dir;
    const QString red = savedStill(dir, u"red.png"_s, Qt::red);
    const QString green = savedStill(dir, u"green.png"_s, Qt::green);
    const QString blue = savedStill(dir, u"blue.png"_s, Qt::blue);
    HeldPool held;
    MediaThumbnailLoader loader(&held.pool);
    QObject receiver;
    std::vector<QColor> answered;
    const auto load = [&](const QString& path) {
        return loader.loadPreview(QUrl::fromLocalFile(path), MediaType::image, &receiver,
                                  [&](MediaThumbnailLoader::Preview preview) {
                                      answered.push_back(preview.thumbnail ? preview.thumbnail->pixelColor(2, 2)
                                                                           : QColor());
                                  });
    };
    // The single worker is held, so red, green and blue all wait in the loader's queue.
    load(red);
    const MediaThumbnailLoader::Ticket scrolledAway = load(green);
    load(blue);
    // The ticket returned for green is cancelled before any of the three can start.
    loader.cancelPreview(scrolledAway);
    held.release();
    EXPECT_EQ(answered, (std::vector<QColor>{QColor(Qt::blue), QColor(Qt::red)}))
        << "the newest request first, the cancelled one never";
    // No cache entry for green shows it was never read.
    EXPECT_FALSE(loader.cachedPreview(QUrl::fromLocalFile(green)).thumbnail) << "the cancelled file was not read";
    EXPECT_EQ(loader.previewsStarted(), 0);
}

// A loader may borrow a pool that outlives it: its work still queued there
// must not reach it once it has gone, nor its answers still posted.
TEST(MediaThumbnailPreview, ALoaderGoneBeforeItsBorrowedPoolIsNeverReachedAgain)
{
    QTemporaryDir dir;
    const QUrl red = QUrl::fromLocalFile(savedStill(dir, u"red.png"_s, Qt::red));
    const QUrl green = QUrl::fromLocalFile(savedStill(dir, u"green.png"_s, Qt::green));
    QObject receiver;
    int answers = 0;
    const auto count = [&](auto) { ++answers; };

    // Answered on the workers, the answers not yet delivered.
    QThreadPool pool;
    // Phase one: both tasks finish on the workers. The loader is then destroyed before their
    // posted answers are delivered, so those answers must be dropped.
    auto loader = std::make_unique<MediaThumbnailLoader>(&pool);
    loader->loadPreview(red, MediaType::image, &receiver, count);
    // The frame-thumbnail path is covered as well as the preview path.
    loader->loadFrameThumbnail(green, MediaType::image, 0.0, &receiver, count);
    pool.waitForDone();
    loader.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(answers, 0) << "answers posted by a loader that has gone";

    // Queued behind a held thread when the loader goes.
    HeldPool held;
    loader = std::make_unique<MediaThumbnailLoader>(&held.pool);
    loader->loadPreview(red, MediaType::image, &receiver, count);
    loader->loadFrameThumbnail(green, MediaType::image, 1.0, &receiver, count);
    loader.reset();
    held.release();
    EXPECT_EQ(answers, 0) << "work that started after its loader had gone";
}

TEST(MediaThumbnailPreview, ACachedPreviewIsStillCheckedOnAWorkerNotOnTheCallersThread)
{
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(savedStill(dir, u"still.png"_s, Qt::red));
    HeldPool held;
    MediaThumbnailLoader loader(&held.pool);
    QObject receiver;
    int answers = 0;
    const auto load = [&] {
        loader.loadPreview(url, MediaType::image, &receiver, [&](MediaThumbnailLoader::Preview) { ++answers; });
    };
    // The first load runs on a worker and fills the cache.
    load();
    held.release();
    ASSERT_EQ(answers, 1);
    // Known now, yet the answer still waits for a worker: the caller never
    // looks at the file (a folder on a dead mount would stall it).
    held.pool.start([&held] { held.gate.acquire(); });
    load();
    QCoreApplication::sendPostedEvents();
    // The cached url is still not answered: the answer was neither given synchronously nor posted
    // directly, but waits for the held worker.
    EXPECT_EQ(answers, 1);
    held.release();
    // After release, the worker checks the file and the answer arrives.
    EXPECT_EQ(answers, 2);
}

TEST(MediaThumbnailPreview, HoverScrubMapsThePointerToAFractionAndATime)
{
    struct Case {
        double x, width, fraction;
    };
    // Worked cases: 22 of 44 gives 0.5. Pointers left of the row (-6) clamp to 0, and pointers
    // past its width (60 of 44) clamp to 1. A zero width gives 1.
    for (const Case& c : {Case{22, 44, 0.5}, Case{0, 44, 0}, Case{-6, 44, 0}, Case{60, 44, 1}, Case{0.25, 0.5, 0.25},
                          Case{3, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.x << " of " << c.width);
        EXPECT_DOUBLE_EQ(hoverScrubFraction(c.x, c.width), c.fraction);
    }
    // The time is fraction times duration: 0.5 x 10 s = 5 s.
    EXPECT_EQ(hoverScrubTime(0.5, 10.0), std::optional<double>(5.0));
    EXPECT_EQ(hoverScrubTime(1.0, 3725.0), std::optional<double>(3725.0));
    // A missing, zero or infinite duration gives no time, so no frame is requested.
    EXPECT_EQ(hoverScrubTime(0.5, std::nullopt), std::nullopt) << "no duration: no frame";
    EXPECT_EQ(hoverScrubTime(0.5, 0.0), std::nullopt);
    EXPECT_EQ(hoverScrubTime(0.5, std::numeric_limits<double>::infinity()), std::nullopt);
}

// Scrubs one file on a loader of its own and keeps the pictures answered,
// an empty one for a grab that failed.
struct ScrubRecorder {
    explicit ScrubRecorder(QUrl file) : url(std::move(file)) {}
    void scrub(double seconds)
    {
        // Answers are appended in the order they are delivered, which is what the ordering tests
        // read.
        loader.loadScrubFrame(url, seconds, &receiver, [this](std::optional<MediaThumbnailLoader::ScrubFrame> frame) {
            shown.push_back(frame ? frame->frame : QImage());
        });
    }

    QUrl url;
    QThreadPool workers;
    // Declared after workers, the loader is built with the pool already in place and destroyed
    // before it.
    MediaThumbnailLoader loader{&workers};
    QObject receiver;
    std::vector<QImage> shown;
};

TEST(MediaThumbnailPreview, ScrubFramesAnswerInRequestOrderAndOnlyTheLatestWaitingPositionRuns)
{
    const QString clip = tv::test::fixtureFolder() + u"/player/video_full.mp4"_s;
    ASSERT_TRUE(QFile::exists(clip));
    const QUrl url = QUrl::fromLocalFile(clip);
    ScrubRecorder recorder(url);
    // 0.1 starts at once. 0.5 waits, and 1.5 replaces it as the waiting position.
    recorder.scrub(0.1);
    recorder.scrub(0.5);  // overtaken while waiting
    recorder.scrub(1.5);
    ASSERT_TRUE(tv::test::waitUntil([&] { return recorder.shown.size() == 2; }));
    recorder.workers.waitForDone();
    QCoreApplication::sendPostedEvents();
    // Still two after the pool has drained and all answers are delivered, so 0.5 never ran.
    ASSERT_EQ(recorder.shown.size(), 2u) << "one grab in flight, the latest position next";
    // Reference frames come from makeScrubFrame called directly on this thread.
    const auto expected = [&](double seconds) { return *MediaThumbnailLoader::makeScrubFrame(url, seconds, 0.0); };
    EXPECT_EQ(recorder.shown[0], expected(0.1));
    EXPECT_EQ(recorder.shown[1], expected(1.5)) << "the newest position is shown last";
    // The two frames differ, so the order check above is not comparing equal pictures.
    EXPECT_NE(recorder.shown[0], recorder.shown[1]);
    EXPECT_LE(recorder.shown[1].width(), MediaThumbnailLoader::kScrubMaxWidth);
    EXPECT_LE(recorder.shown[1].height(), MediaThumbnailLoader::kScrubMaxHeight);
}

TEST(MediaThumbnailPreview, ScrubGrabsOnOneRowShareOneOpenDecoderUntilThePointerLeaves)
{
    // Keyframes at 0, 0.33 and 0.67 s: the first times lie in one group.
    const QUrl url = QUrl::fromLocalFile(tv::test::fixtureFolder() + u"/seek/ntsc_h264.mp4"_s);
    ASSERT_TRUE(QFile::exists(url.toLocalFile()));
    ScrubRecorder recorder(url);
    // Issues one scrub and waits for one new answer. It returns whether that answer arrived in
    // time.
    const auto scrubAndWait = [&](double seconds) {
        const std::size_t before = recorder.shown.size();
        recorder.scrub(seconds);
        return tv::test::waitUntil([&] { return recorder.shown.size() > before; });
    };
    for (const double seconds : {0.0, 0.1, 0.2, 0.3}) {
        ASSERT_TRUE(scrubAndWait(seconds));
        EXPECT_EQ(recorder.shown.back(), *MediaThumbnailLoader::makeScrubFrame(url, seconds, 0.0)) << seconds;
    }
    // Four times, each in the same group, needed only one opening of the file.
    EXPECT_EQ(recorder.loader.scrubOpens(), 1) << "one group of pictures: decoded forward on the open file";
    EXPECT_EQ(recorder.loader.openScrubFiles(), 1);
    recorder.loader.endScrub(url);
    EXPECT_EQ(recorder.loader.openScrubFiles(), 0) << "the pointer left the row";

    // Leaving while a grab runs: it still answers, then the file closes.
    recorder.scrub(0.1);
    const std::size_t before = recorder.shown.size();
    // endScrub while a grab runs: the file stays open until that grab has answered, then closes.
    recorder.loader.endScrub(url);
    EXPECT_EQ(recorder.loader.openScrubFiles(), 1);
    ASSERT_TRUE(tv::test::waitUntil([&] { return recorder.shown.size() > before; }));
    EXPECT_EQ(recorder.loader.openScrubFiles(), 0);
    // Scrubbing after the close opened the file a second time.
    EXPECT_EQ(recorder.loader.scrubOpens(), 2);

    // Resting on the row: the file closes after the idle time.
    ASSERT_TRUE(scrubAndWait(0.2));
    EXPECT_EQ(recorder.loader.openScrubFiles(), 1);
    // The idle close is given three times kScrubIdleCloseMs to happen.
    EXPECT_TRUE(tv::test::waitUntil([&] { return recorder.loader.openScrubFiles() == 0; },
                                    std::chrono::milliseconds(MediaThumbnailLoader::kScrubIdleCloseMs * 3)));
}

TEST(MediaThumbnailPreview, AScrubFrameComesWithItsWellMadeOnAWorker)
{
    const QString clip = tv::test::fixtureFolder() + u"/player/video_full.mp4"_s;
    ASSERT_TRUE(QFile::exists(clip));
    const QUrl url = QUrl::fromLocalFile(clip);
    QThreadPool workers;
    MediaThumbnailLoader loader(&workers);
    QObject receiver;
    std::optional<MediaThumbnailLoader::ScrubFrame> answer;
    bool answered = false;
    // Atomic because it is written on a worker and read here. It starts true, so a prepare
    // callback that never runs fails the check.
    std::atomic<bool> preparedOnMainThread = true;
    QThread* const mainThread = QThread::currentThread();
    // The last argument prepares the well picture from the grabbed frame, and its result comes
    // back as prepared.
    loader.loadScrubFrame(
        url, 0.5, &receiver,
        [&](std::optional<MediaThumbnailLoader::ScrubFrame> frame) {
            answer = std::move(frame);
            answered = true;
        },
        [&](const QImage& frame) {
            preparedOnMainThread = QThread::currentThread() == mainThread;
            return wellPicture(frame, 2.0);
        });
    ASSERT_TRUE(tv::test::waitUntil([&] { return answered; }));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(preparedOnMainThread) << "the well is made on a worker";
    EXPECT_EQ(answer->frame, *MediaThumbnailLoader::makeScrubFrame(url, 0.5, 0.0));
    // prepared matches a well picture made here from the same frame at ratio 2.
    EXPECT_EQ(answer->prepared, wellPicture(answer->frame, 2.0));
}

TEST(MediaThumbnailPreview, APreviewComesWithItsWellMadeOnAWorkerAndCachedOnesToo)
{
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(savedStill(dir, u"still.png"_s, Qt::red));
    QThreadPool workers;
    MediaThumbnailLoader loader(&workers);
    QObject receiver;
    QThread* const mainThread = QThread::currentThread();
    // The first pass makes the preview; the second is served from the cache. Both must still be
    // prepared on a worker.
    for (const char* when : {"made", "cached"}) {
        SCOPED_TRACE(when);
        std::optional<MediaThumbnailLoader::Preview> answer;
        // Reset on each pass, so the cached pass is judged on its own.
        std::atomic<bool> preparedOnMainThread = true;
        loader.loadPreview(
            url, MediaType::image, &receiver, [&](MediaThumbnailLoader::Preview preview) { answer = std::move(preview); },
            [&](const QImage& thumbnail) {
                preparedOnMainThread = QThread::currentThread() == mainThread;
                return wellPicture(thumbnail, 2.0);
            });
        ASSERT_TRUE(tv::test::waitUntil([&] { return answer.has_value(); }));
        ASSERT_TRUE(answer->thumbnail);
        EXPECT_FALSE(preparedOnMainThread) << "the well is made on a worker";
        EXPECT_EQ(answer->prepared, wellPicture(*answer->thumbnail, 2.0));
    }
}

TEST(MediaThumbnailPreview, AWellPictureIsTheWellAtTheScreensPixelsWithRoundedCorners)
{
    QImage blue(120, 80, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // The well size comes from the delegate for a 300-wide row of the standard height.
    const QSize well = MediaBrowserItemDelegate::wellRect(QRect(0, 0, 300, MediaBrowserItemDelegate::kRowHeight)).size();
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage picture = wellPicture(blue, ratio);
        // The picture is scaled by the ratio, so ratio 2 doubles both sides of the well.
        EXPECT_EQ(picture.size(), well * ratio) << ratio;
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::blue)) << ratio;
        // The top-left pixel lies outside the rounded corner, so it is fully transparent.
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "a rounded corner at " << ratio;
        // Without a thumbnail: the well's dark background alone.
        const QColor empty = wellPicture(QImage(), ratio).pixelColor(picture.width() / 2, picture.height() / 2);
        // 0.4 x 255 = 102 after rounding. So the empty well's background is partly transparent.
        EXPECT_EQ(empty.alpha(), qRound(0.4 * 255)) << ratio;
        EXPECT_EQ(empty.red(), 0);
    }
}

}  // namespace
}  // namespace tv::ui
