/*
 * Checks probeMediaInfo and probeStillImageSize against fixture files and against paths that are
 * no media at all: a folder, a named pipe, a missing file and a file of random bytes. Each test
 * walks a table of cases and tags every failed expectation with its path, so one run reports every
 * case that disagrees rather than stopping at the first.
 */
#include "media/MediaInfo.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tv::media {
namespace media_info_test {

// Joins the shared fixture folder and a name with a slash; the name may carry its own subfolder,
// as in "media_info/upright.mp4".
QString mediaInfoFixture(const QString& name) { return test::fixtureFolder() + u'/' + name; }

TEST(MediaInfo, VideoSizeAsShown)
{
    struct Case {
        const char* file;
        std::optional<QSize> size;
        // Multiplies 90 degrees: the loop compares it with the absolute rotation, so a turn of -90
        // and one of 90 both match a value of 1.
        double quarterTurns;
    };
    // The audio-only rows expect no video size but still a duration, since the loop expects
    // seconds to be set for every row.
    const Case cases[] = {
        {"media_info/upright.mp4", QSize(64, 36), 0},
        {"media_info/quarter_turn.mp4", QSize(36, 64), 1},
        {"media_info/wide_pixels.mkv", QSize(128, 36), 0},
        // The cover picture of a song is no video stream.
        {"audio_cover_art.m4a", std::nullopt, 0},
        {"audio_stereo_levels.wav", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const MediaInfo info = probeMediaInfo(mediaInfoFixture(QString::fromLatin1(c.file)));
        EXPECT_TRUE(info.opened) << c.file;
        EXPECT_TRUE(info.seconds) << c.file;
        EXPECT_EQ(info.videoSize, c.size) << c.file;
        // For quarter_turn.mp4 the expected angle is 90.0 * 1 = 90; every other row expects 0.
        EXPECT_EQ(std::abs(info.rotationDegrees), 90.0 * c.quarterTurns) << c.file;
    }
    const MediaInfo upright = probeMediaInfo(mediaInfoFixture(QStringLiteral("media_info/upright.mp4")));
    // Only this file's duration is checked by value, within 0.1 s of one second; the loop only
    // checks that each file has one.
    EXPECT_NEAR(*upright.seconds, 1.0, 0.1);
}

TEST(MediaInfo, FilesThatAreNoMediaGiveTheReason)
{
    test::TempFolder folder;
    const QString fifo = folder.path() + QStringLiteral("/pipe.mp4");
    // Mode 0600 makes a pipe only the owner can use; the assertion ends the test if mkfifo fails,
    // since the pipe case would then probe nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString cases[] = {
        mediaInfoFixture(QStringLiteral("metadata/random_bytes.mov")),
        folder.path(),
        fifo,  // opening it would wait for a writer that never comes
        folder.path() + QStringLiteral("/missing.mp4"),
    };
    for (const QString& path : cases) {
        // Every path here must give opened false, a non-empty error text, and neither a video size
        // nor a duration.
        const MediaInfo info = probeMediaInfo(path);
        EXPECT_FALSE(info.opened) << path.toStdString();
        EXPECT_TRUE(info.error && !info.error->isEmpty()) << path.toStdString();
        EXPECT_FALSE(info.videoSize) << path.toStdString();
        EXPECT_FALSE(info.seconds) << path.toStdString();
    }
}

TEST(MediaInfo, StillSizesFromTheirHeaders)
{
    test::TempFolder folder;
    const QString fifo = folder.path() + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        std::optional<QSize> size;
    };
    const Case cases[] = {
        {mediaInfoFixture(QStringLiteral("stills/stripes.png")), QSize(64, 36)},
        {mediaInfoFixture(QStringLiteral("stills/stripes.jpg")), QSize(64, 36)},
        {mediaInfoFixture(QStringLiteral("ffmpeg_mandelbrot1921_rgb8.dpx")), QSize(1921, 1081)},
        {mediaInfoFixture(QStringLiteral("metadata/random_bytes.mov")), std::nullopt},
        {folder.path() + QStringLiteral("/missing.png"), std::nullopt},
        {folder.path(), std::nullopt},
        {fifo, std::nullopt},
    };
    // Only the three real images give a size; the random bytes, the missing file, the folder and
    // the pipe must all give nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(probeStillImageSize(c.path), c.size) << c.path.toStdString();
}

}  // namespace media_info_test
}  // namespace tv::media
