// Scrub pictures from one open decoder: whatever the order of the times
// asked for (forward a frame, forward across keyframes, into the gaps of a
// variable-rate file, backwards, past the end), each picture is the one a
// decoder newly opened at that time gives; the file is opened again only
// when decoding forward would cost more. Fitted pictures keep their aspect
// and are fitted before they are turned. Fixtures of scripts/fixtures.d/
// (seek.sh, media_decoder.sh), frames grey at luma 16 + 4 x their number.

#include "media/VideoFrameAt.h"
#include "media/VideoScrubReader.h"

#include "support/TestSupport.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace tv::media {
namespace {

QUrl fixture(const char* name)
{
    return QUrl::fromLocalFile(tv::test::fixtureFolder() + u'/' + QString::fromLatin1(name));
}

// Luma 16 + 4 n decodes to 4 n x 255 / 219 in every channel; -1: no picture.
int frameNumber(const std::optional<QImage>& picture)
{
    if (!picture || picture->isNull())
        return -1;
    const QColor centre = picture->pixelColor(picture->width() / 2, picture->height() / 2);
    return static_cast<int>(std::lround(centre.green() / (4.0 * 255.0 / 219.0)));
}

const QSize kFit(32, 24);

class VideoScrubReaderMatchesAFreshDecoder : public ::testing::TestWithParam<const char*> {};

TEST_P(VideoScrubReaderMatchesAFreshDecoder, WhateverTheOrderOfTheTimes)
{
    const QUrl url = fixture(GetParam());
    ASSERT_TRUE(QFile::exists(url.toLocalFile()));
    VideoScrubReader reader(url, 0.0, kFit);
    // Small steps, the gaps of the variable-rate files (frames at 0, 0.4,
    // 0.8, 0.84, 0.88, 0.92, 1.3, 1.34, 1.9, 2), keyframes crossed,
    // backwards, the same time twice, past the end and back.
    const double times[] = {0.0, 0.02, 0.05, 0.39, 0.41, 0.3,  0.5,  0.83, 0.845, 0.9, 0.9, 1.0,
                            1.29, 1.31, 1.5, 1.95, 2.5,  2.6, 0.33, 0.34, 1.2,  0.0,  -1.0};
    for (const double t : times) {
        SCOPED_TRACE(testing::Message() << GetParam() << " at " << t);
        const std::optional<QImage> scrubbed = reader.frameAt(t);
        const std::optional<QImage> fresh = videoFrameAt(url, t, 0.0, false, kFit);
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(scrubbed);
        EXPECT_EQ(frameNumber(scrubbed), frameNumber(fresh));
        EXPECT_EQ(*scrubbed, *fresh);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, VideoScrubReaderMatchesAFreshDecoder,
                         ::testing::Values("seek/vfr_h264.mp4", "seek/vfr_h264.mkv", "seek/vfr_mpeg4.avi",
                                           "seek/vfr_hapq.mov", "seek/ntsc_h264.mp4", "seek/cfr25_h264.mkv",
                                           "seek/cfr20_mpeg4.avi", "decoder/h264_aac.mp4",
                                           "decoder/h264_aac_offset.ts", "decoder/h264_aac_trimmed.mp4"));

TEST(VideoScrubReader, DecodesForwardInsideAGroupOfPicturesAndOpensAgainPastAKeyframeOrBackwards)
{
    // 29.97 fps, keyframes at 0, 0.3337 and 0.6673 s, named by the index.
    VideoScrubReader reader(fixture("seek/ntsc_h264.mp4"), 0.0, kFit);
    struct Step {
        double seconds;
        int opens;
        const char* what;
    };
    const Step steps[] = {
        {0.0, 1, "the first picture opens the file"},
        {0.05, 1, "a frame on"},
        {0.2, 1, "further in the same group"},
        {0.2, 1, "the same time"},
        {0.25, 1, "the frame before the next keyframe's"},
        {0.5, 2, "past the next keyframe: opened there"},
        {0.6, 2, "on inside that group"},
        {0.1, 3, "backwards"},
        {0.7, 4, "two keyframes ahead"},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(reader.frameAt(step.seconds)) << step.what;
        EXPECT_EQ(reader.opens(), step.opens) << step.what << " (" << step.seconds << " s)";
    }
}

TEST(VideoScrubReader, AFittedPictureKeepsItsAspectAndIsFittedBeforeItIsTurned)
{
    const QUrl url = fixture("seek/ntsc_h264.mp4");  // 64 x 48
    struct Case {
        double degrees;
        QSize fit;
        QSize size;
    };
    for (const Case& c : {Case{0, QSize(32, 32), QSize(32, 24)}, Case{90, QSize(40, 20), QSize(15, 20)},
                          Case{270, QSize(40, 20), QSize(15, 20)}, Case{180, QSize(16, 100), QSize(16, 12)},
                          Case{0, QSize(200, 200), QSize(64, 48)}}) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees into " << c.fit.width() << "x" << c.fit.height());
        const std::optional<QImage> picture = videoFrameAt(url, 0.5, c.degrees, false, c.fit);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), c.size) << "never enlarged";
        EXPECT_EQ(frameNumber(picture), frameNumber(videoFrameAt(url, 0.5, 0.0, false)));
    }
}

}  // namespace
}  // namespace tv::media
