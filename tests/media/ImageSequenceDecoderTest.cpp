#include "PixelProbe.h"
#include "media/ImageSequenceDecoder.h"
#include "media/ImageSequenceDetector.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

using tv::media::ImageSequenceDecoder;
using tv::media::ImageSequenceDetector;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::model::ImageSequenceDescriptor;
using tv::model::MissingFramePolicy;
using tv::model::SequencePixelFormat;
using tv::test::fixturePath;
using tv::test::probePixel;

namespace {

// png_sequence: shot_0001-0010.png at 64 x 36 without shot_0005 (index 4).
constexpr std::int64_t kMissingIndex = 4;
constexpr std::int64_t kPngFrames = 10;
// 64 x 36 BGRA: 256 bytes per row.
constexpr std::int64_t kPngFrameCost = 256 * 36;

ImageSequenceDescriptor pngSequence()
{
    auto found = ImageSequenceDetector::detectSequence(
        QUrl::fromLocalFile(fixturePath(QStringLiteral("png_sequence/shot_0001.png"))), 24.0);
    EXPECT_TRUE(found.has_value());
    return found.value_or(ImageSequenceDescriptor{});
}

ImageSequenceDescriptor exrSequence()
{
    auto found = ImageSequenceDetector::detectSequence(
        QUrl::fromLocalFile(fixturePath(QStringLiteral("exr_sequence/plate.1001.exr"))), 24.0);
    EXPECT_TRUE(found.has_value());
    return found.value_or(ImageSequenceDescriptor{});
}

// A decoder that never prefetches, for tests of the foreground path.
ImageSequenceDecoder::Limits foregroundOnly()
{
    ImageSequenceDecoder::Limits limits;
    limits.prefetchWindow = 0;
    return limits;
}

}  // namespace

TEST(ImageSequenceDecoder, MissingFramesFollowThePolicy)
{
    struct Case {
        const char* name;
        MissingFramePolicy policy;
        SequencePixelFormat format;
        std::optional<qint64> width;
        std::optional<qint64> height;
        int expectedWidth;
        int expectedHeight;
        PixelFormat expectedFormat;
        double alpha;
    };
    const Case cases[] = {
        {"black at the descriptor size", MissingFramePolicy::blackFrame, SequencePixelFormat::autoFormat, 64, 36, 64,
         36, PixelFormat::bgra8, 255},
        {"black without a size", MissingFramePolicy::blackFrame, SequencePixelFormat::bgra8, {}, {}, 1920, 1080,
         PixelFormat::bgra8, 255},
        {"black in half float", MissingFramePolicy::blackFrame, SequencePixelFormat::rgba16Float, 64, 36, 64, 36,
         PixelFormat::rgba16f, 255},
        {"transparent", MissingFramePolicy::transparent, SequencePixelFormat::autoFormat, 64, 36, 64, 36,
         PixelFormat::bgra8, 0},
        {"transparent in half float", MissingFramePolicy::transparent, SequencePixelFormat::rgba16Float, {}, {},
         1920, 1080, PixelFormat::rgba16f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSequenceDescriptor descriptor = pngSequence();
        descriptor.missingFramePolicy = c.policy;
        descriptor.pixelFormat = c.format;
        descriptor.width = c.width;
        descriptor.height = c.height;
        ImageSequenceDecoder decoder(descriptor, foregroundOnly());
        ASSERT_TRUE(decoder.pixelBuffer(kMissingIndex - 1));
        const auto missing = decoder.pixelBuffer(kMissingIndex);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->width(), c.expectedWidth);
        EXPECT_EQ(missing->height(), c.expectedHeight);
        EXPECT_EQ(missing->format(), c.expectedFormat);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{c.expectedWidth - 1, c.expectedHeight - 1}}) {
            const auto p = probePixel(*missing, x, y);
            EXPECT_EQ(p.r, 0);
            EXPECT_EQ(p.g, 0);
            EXPECT_EQ(p.b, 0);
            EXPECT_EQ(p.a, c.alpha);
        }
        EXPECT_FALSE(decoder.isCached(kMissingIndex)) << "missing-frame buffers are never cached";
        EXPECT_EQ(decoder.currentFrameIndex(), kMissingIndex);
    }
}

TEST(ImageSequenceDecoder, HoldPreviousRepeatsTheLastFrameHandedOut)
{
    ImageSequenceDescriptor descriptor = pngSequence();
    descriptor.missingFramePolicy = MissingFramePolicy::holdPrevious;
    ImageSequenceDecoder decoder(descriptor, foregroundOnly());
    const auto before = decoder.pixelBuffer(kMissingIndex - 1);
    ASSERT_TRUE(before);
    EXPECT_EQ(decoder.pixelBuffer(kMissingIndex), before);
    // After a jump back the held frame is the one shown last, not the newest.
    const auto first = decoder.pixelBuffer(0);
    EXPECT_EQ(decoder.pixelBuffer(kMissingIndex), first);
}

TEST(ImageSequenceDecoder, HoldPreviousWithNothingShownYetGivesNoFrame)
{
    // Frame number 0 has no file: the sequence starts with a gap.
    ImageSequenceDescriptor descriptor = pngSequence();
    descriptor.startFrame = 0;
    descriptor.frameCount = kPngFrames + 1;
    descriptor.missingFrames = {0, 5};
    descriptor.missingFramePolicy = MissingFramePolicy::holdPrevious;
    ImageSequenceDecoder decoder(descriptor, foregroundOnly());
    EXPECT_EQ(decoder.pixelBuffer(0), nullptr);
    EXPECT_TRUE(decoder.pixelBuffer(1));
}

TEST(ImageSequenceDecoder, UndecodableFramesFollowThePolicy)
{
    const tv::test::TempFolder folder;
    const QDir source(fixturePath(QStringLiteral("png_sequence")));
    for (const QString& name : source.entryList({QStringLiteral("*.png")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), folder.filePath(name)));
    QFile broken(folder.filePath(QStringLiteral("shot_0003.png")));
    ASSERT_TRUE(broken.resize(40));
    auto descriptor = ImageSequenceDetector::detectSequence(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("shot_0001.png"))), 24.0);
    ASSERT_TRUE(descriptor);

    descriptor->missingFramePolicy = MissingFramePolicy::holdPrevious;
    ImageSequenceDecoder holding(*descriptor, foregroundOnly());
    const auto second = holding.pixelBuffer(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(holding.pixelBuffer(2), second);

    descriptor->missingFramePolicy = MissingFramePolicy::blackFrame;
    ImageSequenceDecoder blacking(*descriptor, foregroundOnly());
    const auto black = blacking.pixelBuffer(2);
    ASSERT_TRUE(black);
    EXPECT_EQ(black->width(), 1920);
    EXPECT_EQ(probePixel(*black, 5, 5).a, 255);
}

TEST(ImageSequenceDecoder, IndexesOutsideTheSequenceGiveNothing)
{
    ImageSequenceDecoder decoder(pngSequence(), foregroundOnly());
    ASSERT_TRUE(decoder.pixelBuffer(2));
    for (const std::int64_t index : {std::int64_t{-1}, kPngFrames, std::int64_t{1} << 40}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(decoder.pixelBuffer(index), nullptr);
        EXPECT_EQ(decoder.currentFrameIndex(), 2) << "a refused index left the current frame";
    }
}

TEST(ImageSequenceDecoder, SecondRequestIsACacheHit)
{
    ImageSequenceDecoder decoder(pngSequence(), foregroundOnly());
    const auto first = decoder.pixelBuffer(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(decoder.pixelBuffer(1), first);
    const auto statistics = decoder.cacheStatistics();
    EXPECT_EQ(statistics.hits, 1);
    EXPECT_EQ(statistics.misses, 1);
    EXPECT_EQ(statistics.cachedFrames, 1);
    EXPECT_EQ(statistics.cachedBytes, kPngFrameCost);
}

TEST(ImageSequenceDecoder, CacheStaysWithinItsLimits)
{
    struct Case {
        const char* name;
        std::int64_t countLimit;
        std::int64_t costLimit;
        std::int64_t expectedFrames;
    };
    const Case cases[] = {
        {"count", 3, ImageSequenceDecoder::kCacheCostLimit, 3},
        {"bytes", 48, 2 * kPngFrameCost + 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSequenceDecoder::Limits limits = foregroundOnly();
        limits.maxCacheCount = c.countLimit;
        limits.cacheCostLimit = c.costLimit;
        ImageSequenceDecoder decoder(pngSequence(), limits);
        for (std::int64_t index = 0; index < kPngFrames; ++index)
            (void)decoder.pixelBuffer(index);
        const auto statistics = decoder.cacheStatistics();
        EXPECT_EQ(statistics.cachedFrames, c.expectedFrames);
        EXPECT_LE(statistics.cachedBytes, c.costLimit);
        // The newest frames stay.
        EXPECT_TRUE(decoder.isCached(kPngFrames - 1));
        EXPECT_FALSE(decoder.isCached(0));
        EXPECT_EQ(statistics.evictions, kPngFrames - 1 - c.expectedFrames);
    }
}

TEST(ImageSequenceDecoder, PrefetchesTheFramesAhead)
{
    // exr_sequence: plate.1001-1006 without 1003 (index 2).
    ImageSequenceDecoder decoder(exrSequence());
    ASSERT_TRUE(decoder.pixelBuffer(0));
    // The prefetch runs niced: on a busy machine it may take seconds.
    decoder.waitForPrefetch();
    EXPECT_TRUE(decoder.isCached(1) && decoder.isCached(3) && decoder.isCached(4) && decoder.isCached(5));
    EXPECT_FALSE(decoder.isCached(2));
    EXPECT_EQ(decoder.cacheStatistics().prefetched, 4);
    const auto before = decoder.cacheStatistics();
    for (const std::int64_t index : {1, 3, 4, 5})
        EXPECT_TRUE(decoder.pixelBuffer(index));
    EXPECT_EQ(decoder.cacheStatistics().hits - before.hits, 4);
    EXPECT_EQ(decoder.cacheStatistics().misses, before.misses);
}

TEST(ImageSequenceDecoder, PrefetchWindowEndsWhereTheCacheIsFull)
{
    // Room for three frames: the prefetch must not decode frames that
    // would push out the frame on screen or the next ones.
    ImageSequenceDecoder::Limits limits;
    limits.cacheCostLimit = 3 * kPngFrameCost + 100;
    ImageSequenceDecoder decoder(pngSequence(), limits);
    ASSERT_TRUE(decoder.pixelBuffer(0));
    decoder.waitForPrefetch();
    EXPECT_TRUE(decoder.isCached(0));
    EXPECT_TRUE(decoder.isCached(1));
    EXPECT_TRUE(decoder.isCached(2));
    EXPECT_FALSE(decoder.isCached(3));
    EXPECT_EQ(decoder.cacheStatistics().evictions, 0);
}

TEST(ImageSequenceDecoder, JumpRestartsThePrefetchAtTheNewFrame)
{
    ImageSequenceDecoder::Limits limits;
    limits.prefetchWindow = 2;
    ImageSequenceDecoder decoder(pngSequence(), limits);
    ASSERT_TRUE(decoder.pixelBuffer(0));
    decoder.waitForPrefetch();
    ASSERT_TRUE(decoder.isCached(1));
    ASSERT_TRUE(decoder.pixelBuffer(6));
    decoder.waitForPrefetch();
    ASSERT_TRUE(decoder.isCached(7));
    EXPECT_FALSE(decoder.isCached(2)) << "the window is two frames from the one shown";
    EXPECT_FALSE(decoder.isCached(8));
    decoder.seek(8.5 / 24.0);
    EXPECT_EQ(decoder.currentFrameIndex(), 8);
    decoder.waitForPrefetch();
    EXPECT_TRUE(decoder.isCached(8) && decoder.isCached(9));
}

TEST(ImageSequenceDecoder, FramesForTimesAndSamples)
{
    ImageSequenceDecoder decoder(pngSequence(), foregroundOnly());
    EXPECT_DOUBLE_EQ(decoder.duration(), 10.0 / 24.0);
    EXPECT_EQ(decoder.pixelBufferAtTime(2.5 / 24.0), decoder.pixelBuffer(2));
    EXPECT_EQ(decoder.pixelBufferAtTime(-3.0), decoder.pixelBuffer(0));
    EXPECT_EQ(decoder.pixelBufferAtTime(100.0), decoder.pixelBuffer(kPngFrames - 1));

    ASSERT_TRUE(decoder.pixelBuffer(8));
    struct Expected {
        std::int64_t ptsValue;
        std::int64_t indexAfter;
    };
    // 24 fps at timescale 60000: 2500 per frame; the last frame repeats.
    for (const Expected& e : {Expected{20000, 9}, Expected{22500, 9}, Expected{22500, 9}}) {
        const auto sample = decoder.nextSampleBuffer();
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->presentationTime, (tv::media::SampleTime{e.ptsValue, 60000}));
        EXPECT_EQ(sample->duration, (tv::media::SampleTime{2500, 60000}));
        EXPECT_FALSE(sample->decodeTime.isValid());
        EXPECT_TRUE(sample->displayImmediately);
        EXPECT_TRUE(sample->buffer);
        EXPECT_EQ(decoder.currentFrameIndex(), e.indexAfter);
    }
}

TEST(ImageSequenceDecoder, NoSampleWithoutAUsableRate)
{
    ImageSequenceDescriptor descriptor = pngSequence();
    descriptor.frameRate = 0.0;  // plain field writes are not normalised
    ImageSequenceDecoder decoder(descriptor, foregroundOnly());
    const auto buffer = decoder.pixelBuffer(0);
    ASSERT_TRUE(buffer);
    EXPECT_FALSE(decoder.sampleBuffer(buffer, {0, 60000}));
    EXPECT_FALSE(decoder.nextSampleBuffer());
    EXPECT_EQ(decoder.duration(), 0.0);
}

// A grey frame goes to FFmpeg's reader, an R, G, B one to ours.
TEST(ImageSequenceDecoder, DecodesDpxFramesByEitherReader)
{
    const tv::test::TempFolder folder;
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("ffmpeg_grey8.dpx")),
                            folder.filePath(QStringLiteral("scan_0001.dpx"))));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("ffmpeg_rgb8.dpx")),
                            folder.filePath(QStringLiteral("scan_0002.dpx"))));
    auto descriptor = ImageSequenceDetector::detectSequence(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("scan_0001.dpx"))), 24.0);
    ASSERT_TRUE(descriptor);
    descriptor->missingFramePolicy = MissingFramePolicy::transparent;
    ImageSequenceDecoder decoder(*descriptor, foregroundOnly());
    for (const std::int64_t index : {0, 1}) {
        const auto frame = decoder.pixelBuffer(index);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width(), 64);
        EXPECT_EQ(probePixel(*frame, 3, 3).a, 255) << "the frame is not the transparent stand-in";
    }
}

TEST(ImageSequenceDecoder, DestroyingDuringPrefetchIsSafe)
{
    for (int round = 0; round < 5; ++round) {
        ImageSequenceDecoder decoder(exrSequence());
        ASSERT_TRUE(decoder.pixelBuffer(0));
        decoder.prefetch(1);
    }
}

TEST(ImageSequenceDecoder, StandInFramesOfImpossibleSizesAreNotMade)
{
    // A descriptor decoded from a document may carry any size: a black
    // stand-in is made only within the buffer limits.
    struct Case {
        qint64 width;
        qint64 height;
    };
    for (const Case& c : {Case{40000, 36}, Case{64, 0}, Case{-5, 36}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ImageSequenceDescriptor descriptor = pngSequence();
        descriptor.missingFramePolicy = MissingFramePolicy::blackFrame;
        descriptor.width = c.width;
        descriptor.height = c.height;
        ImageSequenceDecoder decoder(descriptor, foregroundOnly());
        EXPECT_EQ(decoder.pixelBuffer(kMissingIndex), nullptr);
        EXPECT_TRUE(decoder.pixelBuffer(0)) << "real frames are unaffected";
    }
}
