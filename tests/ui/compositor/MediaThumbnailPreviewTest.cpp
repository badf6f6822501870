// The media browser's previews from the thumbnail loader: cover pictures
// of audio files, stills refused from their header when huge, a changed
// file made again, and one load per file at a time.

#include "diagnostics/ErrorManager.h"
#include "support/TestSupport.h"
#include "ui/common/MediaThumbnailLoader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>


using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using model::MediaType;

TEST(MediaThumbnailPreview, AudioShowsItsCoverAndItsDuration)
{
    const QString path = tv::test::fixtureFolder() + u"/audio_cover_art.mp3"_s;
    ASSERT_TRUE(QFile::exists(path));
    const MediaThumbnailLoader::Preview preview =
        MediaThumbnailLoader::makePreview(QUrl::fromLocalFile(path), MediaType::audio, std::nullopt);
    ASSERT_TRUE(preview.thumbnail);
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
    ASSERT_TRUE(huge.save(dir.filePath(u"huge.png"_s)));
    EXPECT_FALSE(MediaThumbnailLoader::makePreview(QUrl::fromLocalFile(dir.filePath(u"huge.png"_s)), MediaType::image,
                                                   std::nullopt)
                     .thumbnail);
    QFile corrupt(dir.filePath(u"corrupt.png"_s));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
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
    QCoreApplication::processEvents();
    const qsizetype before = diagnostics::ErrorManager::shared().errorHistory().size();
    const QUrl url = QUrl::fromLocalFile(broken.fileName());
    EXPECT_FALSE(MediaThumbnailLoader::makePreview(url, MediaType::video, std::nullopt).thumbnail);
    // What reaches the log is posted to this thread.
    QCoreApplication::processEvents();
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
    load();
    load();  // while the first runs: answered with it
    workers.waitForDone();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], QColor(Qt::red));
    EXPECT_EQ(seen[1], QColor(Qt::red));
    EXPECT_EQ(loader.cachedPreview(url).thumbnail->pixelColor(5, 5), QColor(Qt::red));

    // Rewritten later: the cached preview no longer counts and a load makes it anew.
    QImage blue(80, 64, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(path));
    {
        // Later than the first write even on a coarse clock.
        QFile rewritten(path);
        ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
        ASSERT_TRUE(rewritten.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    EXPECT_FALSE(loader.cachedPreview(url).thumbnail);
    load();
    workers.waitForDone();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], QColor(Qt::blue));
}

}  // namespace
}  // namespace tv::ui
