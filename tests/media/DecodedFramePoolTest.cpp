// The memory FFmpeg decodes video into is shared between decoders of the
// same frame size: a decoder opened after another has gone, while something
// holds that one's frame memory, decodes into the planes it left instead of
// clearing new ones; with nothing held the memory goes with the decoder.

#include "media/DecodedFramePool.h"
#include "media/MediaDecoder.h"

#include "GreyFrameFixtures.h"
#include "support/TestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tv::media {
namespace {

QUrl h264Fixture()
{
    return QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/decoder/h264_aac.mp4"));
}

constexpr double kStartSeconds = 1.0;
constexpr int kFrameAtStart = 25;  // the fixture runs at 25 frames a second
constexpr int kFramesRead = 8;

// Opens the fixture at kStartSeconds and reads kFramesRead frames; their
// numbers, in order.
std::vector<int> readFrames(std::shared_ptr<MediaDecoder>& decoder)
{
    MediaDecoder::Options options;
    options.readsAudio = false;
    options.freedWhereReleased = true;  // gone, planes and all, when released
    decoder = MediaDecoder::open(h264Fixture(), kStartSeconds, options);
    std::vector<int> numbers;
    if (!decoder)
        return numbers;
    for (int i = 0; i < kFramesRead; ++i) {
        const auto frame = decoder->nextVideoFrame();
        if (!frame || !frame->buffer)
            break;
        numbers.push_back(tv::test::frameNumber(*frame));
    }
    return numbers;
}

std::vector<int> expectedNumbers()
{
    std::vector<int> numbers;
    for (int i = 0; i < kFramesRead; ++i)
        numbers.push_back(kFrameAtStart + i);
    return numbers;
}

TEST(DecodedFramePool, TheNextDecoderDecodesIntoTheHeldMemoryOfTheOneBefore)
{
    struct Case {
        const char* name;
        bool holdsMemory;
        bool makesPlanes;
    };
    for (const Case& c : {Case{"held", true, false}, Case{"not held", false, true}}) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<MediaDecoder> first;
        ASSERT_EQ(readFrames(first), expectedNumbers());
        std::shared_ptr<const void> memory = first->decodedFrameMemory();
        ASSERT_TRUE(memory);
        if (!c.holdsMemory)
            memory.reset();
        first.reset();

        const std::int64_t planesBefore = DecodedFramePool::processStatistics().planesMade;
        std::shared_ptr<MediaDecoder> second;
        // Planes handed out again keep the picture they held: every frame is
        // still the right one.
        EXPECT_EQ(readFrames(second), expectedNumbers());
        const std::int64_t planesMade = DecodedFramePool::processStatistics().planesMade - planesBefore;
        if (c.makesPlanes)
            EXPECT_GT(planesMade, 0);
        else
            EXPECT_EQ(planesMade, 0);
    }
}

// FFmpeg's frame threads call for planes at once; an older FFmpeg must be
// told that the pool allows it, or it writes a warning on every open.
TEST(DecodedFramePool, OpeningAThreadedDecoderWritesNoWarning)
{
    static std::mutex linesMutex;
    static std::vector<std::string> lines;
    av_log_set_callback([](void*, int level, const char* format, va_list arguments) {
        if (level > AV_LOG_WARNING)
            return;
        char text[1024];
        std::vsnprintf(text, sizeof text, format, arguments);
        const std::lock_guard lock(linesMutex);
        lines.emplace_back(text);
    });
    std::shared_ptr<MediaDecoder> decoder;
    const std::vector<int> numbers = readFrames(decoder);
    decoder.reset();
    av_log_set_callback(av_log_default_callback);
    EXPECT_EQ(numbers, expectedNumbers());
    const std::lock_guard lock(linesMutex);
    EXPECT_EQ(lines, std::vector<std::string>{});
}

TEST(DecodedFramePool, AHAPDecoderHoldsNoDecodedFrameMemory)
{
    // HAP frames are decoded by our own decoder into pixel buffers.
    MediaDecoder::Options options;
    options.freedWhereReleased = true;
    const QUrl hap = QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/decoder/hap_q_pcm.mov"));
    auto decoder = MediaDecoder::open(hap, 0.0, options);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->nextVideoFrame());
    EXPECT_FALSE(decoder->decodedFrameMemory());
}

}  // namespace
}  // namespace tv::media
