/*
 * Tests NDIVideoSender, which copies a PixelBuffer into one of its own CPU buffers and passes it,
 * with a frame description, to the runtime's video send through an enabled NDISender. The fixture
 * turns on byte recording before enabling the sender, so every sent frame's description and copied
 * bytes can be compared with the source. The media clock is an atomic the tests set by hand. The
 * cases cover same-size copies, centring smaller or other-aspect frames on black, half-float
 * conversion and its failure, double buffering and the delayed freeing of replaced buffers, stale
 * or null sender handles, shutdown during concurrent sends, periodic debug lines, and the
 * synchronous send used when the asynchronous one is absent.
 */
#include "NDITestRig.h"
#include "devices/ndi/NDIVideoSender.h"
#include "media/PixelBuffer.h"
#include "diagnostics/AppLogger.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace tv::devices {
namespace {

using media::PixelBuffer;
using media::PixelFormat;

// Every pixel gets the same 32-bit value, copied in host byte order.
std::shared_ptr<PixelBuffer> solidNDIVideoSender(int width, int height, std::uint32_t bgra)
{
    auto buffer = PixelBuffer::create(width, height, PixelFormat::bgra8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(buffer->row(y) + x * 4, &bgra, 4);
    return buffer;
}

// Every pixel distinct enough to tell rows and columns apart.
std::shared_ptr<PixelBuffer> gradient(int width, int height)
{
    auto buffer = PixelBuffer::create(width, height, PixelFormat::bgra8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Alpha sits in the top byte, y modulo 4096 in bits 12 to 23 and x modulo 4096 in the
            // low 12 bits; for x=5 and y=3 this gives 0xff003005. Values are unique for sizes up
            // to 4096.
            const std::uint32_t value = 0xff000000u | static_cast<std::uint32_t>(y % 4096) << 12 |
                                        static_cast<std::uint32_t>(x % 4096);
            std::memcpy(buffer->row(y) + x * 4, &value, 4);
        }
    return buffer;
}

std::uint32_t pixel(const test::FakeNDISentVideo& sent, int x, int y)
{
    std::uint32_t value = 0;
    // Steps by the recorded line stride rather than by width times four, so it reads the layout
    // the runtime was given.
    std::memcpy(&value, sent.bytes.data() + static_cast<std::size_t>(y) * sent.frame.lineStrideInBytes + x * 4, 4);
    return value;
}

// Goes through row(y), so the buffer's own stride applies.
std::uint32_t pixel(const PixelBuffer& buffer, int x, int y)
{
    std::uint32_t value = 0;
    std::memcpy(&value, buffer.row(y) + x * 4, 4);
    return value;
}

class NDIVideoSend : public ::testing::Test {
protected:
    // The variant lets a subclass choose a runtime without the asynchronous send.
    explicit NDIVideoSend(test::FakeNDIVariant variant = test::FakeNDIVariant::full) : rig(variant) {}

    void SetUp() override
    {
        // Must be set before frames are sent, or the fake keeps no bytes to compare.
        rig.fake.state().recordFrameBytes = true;
        sender.setEnabled(true);
        // Taken once at setup; tests that restart the sender use it as a stale handle.
        handle = sender.currentSender();
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override { sender.shutdown(); }

    void makeVideo(NDIVideoSender::Converter converter = {})
    {
        NDIVideoSender::Options options;
        // Reads mediaTime on every call, so assigning it sets the age the sender sees for its
        // retired buffers.
        options.mediaClock = [this] { return mediaTime.load(); };
        options.converter = std::move(converter);
        video = std::make_unique<NDIVideoSender>(sender, std::move(options));
    }
    // Copied under the mutex because the concurrent tests record from several threads.
    std::vector<test::FakeNDISentVideo> sent()
    {
        const std::lock_guard guard(rig.fake.state().mutex);
        return rig.fake.state().videoSent;
    }

    test::NDITestRig rig;
    NDISender sender{rig.senderOptions()};
    NDISendInstance handle = nullptr;
    std::atomic<double> mediaTime{50.0};
    std::unique_ptr<NDIVideoSender> video;
};

// Returns a null buffer for any input, which forces every path that depends on conversion failing.
const NDIVideoSender::Converter kFailingConverter = [](const PixelBuffer&, int, int) {
    return std::shared_ptr<PixelBuffer>();
};

TEST_F(NDIVideoSend, FullHDFrameIsOneBlockCopyWithTheRuntimesFrameDescription)
{
    makeVideo();
    const auto frame = gradient(1920, 1080);
    ASSERT_EQ(video->sendFrame(frame, handle, 1920, 1080), NDIVideoSender::Outcome::sent);
    const auto records = sent();
    ASSERT_EQ(records.size(), 1u);
    const test::FakeNDISentVideo& record = records.front();
    EXPECT_TRUE(record.async);
    EXPECT_EQ(record.sender, handle);
    EXPECT_EQ(record.frame.xres, 1920);
    EXPECT_EQ(record.frame.yres, 1080);
    EXPECT_EQ(record.frame.fourCC, static_cast<std::uint32_t>(NDIFourCC::BGRA));
    // 1920 × 4 = 7680 bytes per row, with no padding.
    EXPECT_EQ(record.frame.lineStrideInBytes, 7680);
    // 60000/1000, that is 60 frames per second.
    EXPECT_EQ(record.frame.frameRateN, 60000);
    EXPECT_EQ(record.frame.frameRateD, 1000);
    // 1920/1080 ≈ 1.7777778.
    EXPECT_FLOAT_EQ(record.frame.pictureAspectRatio, 1.7777778f);
    EXPECT_EQ(record.frame.frameFormat, 1);
    EXPECT_EQ(record.frame.timecode, kNDITimecodeSynthesize);
    EXPECT_EQ(record.frame.metadata, nullptr);
    EXPECT_EQ(record.frame.timestamp, 0);
    ASSERT_EQ(record.bytes.size(), 7680u * 1080u);
    EXPECT_EQ(std::memcmp(record.bytes.data(), frame->data(), record.bytes.size()), 0);
    // The buffer holds the 7680 × 1080 frame plus 4096 extra bytes.
    EXPECT_EQ(video->cpuBufferSize(), 7680u * 1080u + 4096u);
}

TEST_F(NDIVideoSend, ConsecutiveFramesAlternateBetweenTwoBuffersThatAreKeptWhileTheSizeHolds)
{
    makeVideo();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(video->sendFrame(solidNDIVideoSender(64, 32, 0xff000000u + i), handle, 64, 32), NDIVideoSender::Outcome::sent);
    const auto records = sent();
    ASSERT_EQ(records.size(), 3u);
    // Frames 1 and 3 share one buffer and frame 2 uses the other.
    EXPECT_NE(records[0].frame.data, records[1].frame.data);
    EXPECT_EQ(records[0].frame.data, records[2].frame.data);
    // The size never changed, so no buffer was retired.
    EXPECT_EQ(video->retiredBufferCount(), 0u);
}

TEST_F(NDIVideoSend, SmallerFrameWhoseConversionFailsLandsCentredOnBlack)
{
    makeVideo(kFailingConverter);
    const auto frame = gradient(1280, 720);
    ASSERT_EQ(video->sendFrame(frame, handle, 1920, 1080), NDIVideoSender::Outcome::sent);
    const auto record = sent().front();
    // The offsets are (1920−1280)/2 = 320 and (1080−720)/2 = 180, so the last source pixel lands
    // at 320+1279 = 1599 and 180+719 = 899; each neighbour one step outside is black.
    EXPECT_EQ(pixel(record, 320, 180), pixel(*frame, 0, 0));
    EXPECT_EQ(pixel(record, 1599, 899), pixel(*frame, 1279, 719));
    EXPECT_EQ(pixel(record, 319, 180), 0u);
    EXPECT_EQ(pixel(record, 320, 179), 0u);
    EXPECT_EQ(pixel(record, 1600, 899), 0u);
    EXPECT_EQ(pixel(record, 1599, 900), 0u);
    EXPECT_EQ(pixel(record, 0, 0), 0u);
}

TEST_F(NDIVideoSend, OneRowTallerFrameWithoutConversionSendsItsFirstRows)
{
    makeVideo(kFailingConverter);
    const auto frame = gradient(1920, 1081);
    ASSERT_EQ(video->sendFrame(frame, handle, 1920, 1080), NDIVideoSender::Outcome::sent);
    const auto record = sent().front();
    // Target rows 0 to 1079 equal the same source rows, and the extra row 1080 is dropped.
    for (int y : {0, 539, 1079})
        EXPECT_EQ(std::memcmp(record.bytes.data() + static_cast<std::size_t>(y) * 7680, frame->row(y), 7680), 0) << y;
}

TEST_F(NDIVideoSend, OtherAspectIsLetterboxedIntoTheCentreWithBlackBars)
{
    makeVideo();
    // 4:3 into 16:9: pillars of 240 pixels left and right.
    ASSERT_EQ(video->sendFrame(solidNDIVideoSender(640, 480, 0xff336699u), handle, 1920, 1080), NDIVideoSender::Outcome::sent);
    const auto record = sent().front();
    // Scaled to a height of 1080, 640×480 becomes 1440 wide, leaving (1920−1440)/2 = 240 columns
    // on each side: the image covers columns 240 to 1679.
    EXPECT_EQ(pixel(record, 239, 540), 0u);
    EXPECT_EQ(pixel(record, 1680, 540), 0u);
    EXPECT_EQ(pixel(record, 240, 0), 0xff336699u);
    EXPECT_EQ(pixel(record, 1679, 1079), 0xff336699u);
    EXPECT_EQ(pixel(record, 960, 540), 0xff336699u);
}

TEST_F(NDIVideoSend, HalfFloatFrameOfTheSameSizeIsConvertedToBGRA)
{
    makeVideo();
    auto frame = PixelBuffer::create(320, 240, PixelFormat::rgba16f);
    // Half floats R=1.0, G=0.0, B=0.5, A=1.0.
    const std::uint16_t rgba[4] = {0x3c00, 0x0000, 0x3800, 0x3c00};
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            std::memcpy(frame->row(y) + x * 8, rgba, 8);
    ASSERT_EQ(video->sendFrame(frame, handle, 320, 240), NDIVideoSender::Outcome::sent);
    const auto record = sent().front();
    // 320 × 4 = 1280, so the output is four-byte BGRA although each source pixel takes eight
    // bytes.
    EXPECT_EQ(record.frame.lineStrideInBytes, 1280);
    const std::uint32_t value = pixel(record, 100, 100);
    EXPECT_EQ(value >> 24, 255u);          // A
    EXPECT_EQ((value >> 16) & 0xff, 255u); // R
    EXPECT_EQ((value >> 8) & 0xff, 0u);    // G
    // 0.5 × 255 = 127.5 may round either way, hence the tolerance of one.
    EXPECT_NEAR(static_cast<int>(value & 0xff), 128, 1);  // B
}

TEST_F(NDIVideoSend, HalfFloatFrameThatCannotBeConvertedIsDropped)
{
    makeVideo(kFailingConverter);
    auto frame = PixelBuffer::create(32, 16, PixelFormat::rgba16f);
    // With no BGRA fallback for half floats the frame is dropped rather than copied.
    EXPECT_EQ(video->sendFrame(frame, handle, 32, 16), NDIVideoSender::Outcome::unconvertible);
    EXPECT_TRUE(sent().empty());
}

TEST_F(NDIVideoSend, WithoutSenderOrWithAReplacedOneNothingIsSent)
{
    makeVideo();
    // A null handle is refused.
    EXPECT_EQ(video->sendFrame(solidNDIVideoSender(16, 8, 1), nullptr, 16, 8), NDIVideoSender::Outcome::noSender);
    const NDISendInstance old = handle;
    sender.restartSender();
    ASSERT_NE(sender.currentSender(), old);
    // The pre-restart handle no longer matches the sender's current one and is refused the same
    // way.
    EXPECT_EQ(video->sendFrame(solidNDIVideoSender(16, 8, 1), old, 16, 8), NDIVideoSender::Outcome::noSender);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(video->sendFrame(solidNDIVideoSender(16, 8, 1), sender.currentSender(), 16, 8), NDIVideoSender::Outcome::sent);
}

// Shutdown freed the buffers but kept their size and stride: the next send
// copied into freed memory.
TEST_F(NDIVideoSend, AfterShutdownASendDropsItsFrameAndTouchesNoBuffer)
{
    makeVideo();
    ASSERT_EQ(video->sendFrame(solidNDIVideoSender(64, 32, 7), handle, 64, 32), NDIVideoSender::Outcome::sent);
    video->shutdown();
    // Shutdown frees the buffers and reports their size as zero.
    EXPECT_EQ(video->cpuBufferSize(), 0u);
    EXPECT_EQ(video->sendFrame(solidNDIVideoSender(64, 32, 7), handle, 64, 32), NDIVideoSender::Outcome::stopped);
    // The refused frame adds no record.
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(NDIVideoSend, ReplacedBuffersAreFreedOnlyAfterFiveSeconds)
{
    makeVideo();
    ASSERT_EQ(video->sendFrame(solidNDIVideoSender(16, 8, 1), handle, 16, 8), NDIVideoSender::Outcome::sent);
    ASSERT_EQ(video->sendFrame(solidNDIVideoSender(32, 16, 1), handle, 32, 16), NDIVideoSender::Outcome::sent);
    // Moving from 16×8 to 32×16 replaces both buffers, which wait as retired ones.
    EXPECT_EQ(video->retiredBufferCount(), 2u);
    // 4 s after the replacement at 50 s.
    mediaTime = 54.0;
    for (int i = 0; i < 58; ++i)  // frame 60 looks at them: only 4 s old
        (void)video->sendFrame(solidNDIVideoSender(32, 16, 1), handle, 32, 16);
    EXPECT_EQ(video->retiredBufferCount(), 2u);
    // 5.5 s after the replacement, past the five-second limit when frame 120 checks.
    mediaTime = 55.5;
    for (int i = 0; i < 60; ++i)  // frame 120
        (void)video->sendFrame(solidNDIVideoSender(32, 16, 1), handle, 32, 16);
    EXPECT_EQ(video->retiredBufferCount(), 0u);
}

TEST_F(NDIVideoSend, DebugLineOnFramesOneSixtyOneAndOneHundredTwentyOne)
{
    makeVideo();
    QStringList lines;
    // Enables debug output for this category; the rules and sink are reset below so later tests
    // are not affected.
    QLoggingCategory::setFilterRules(QStringLiteral("com.tessaro.vanta.NDI.debug=true"));
    diagnostics::AppLogger::setSink([&lines](const diagnostics::AppLogger::Record& record) {
        if (record.level == QtDebugMsg && record.category == QLatin1String("NDI"))
            lines.append(record.message);
    });
    // Bytes 00 00 00 ff: the little-endian value ff000000.
    const auto frame = solidNDIVideoSender(16, 8, 0xff000000u);
    for (int i = 0; i < 121; ++i)
        (void)video->sendFrame(frame, handle, 16, 8, i == 60);
    diagnostics::AppLogger::setSink(nullptr);
    QLoggingCategory::setFilterRules(QString());
    // One line every 60 frames: frames 1, 61 and 121.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("[NDI Sender] Frame 1 (Active Video (16x8)): 16x8 [FourCC: 0x41524742] | "
                                       "FirstPixel: 0xff000000 | CenterPixel: 0xff000000"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[NDI Sender] Frame 61 (Standby Black): 16x8")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("[NDI Sender] Frame 121 (Active Video (16x8))")));
}

// Several threads prepared frames at once and each submitted the slot last
// flipped to, not the one it filled: half-copied buffers reached the runtime.
TEST_F(NDIVideoSend, ConcurrentSendersEachSubmitTheWholeFrameTheyFilled)
{
    makeVideo();
    constexpr int kThreads = 4;
    constexpr int kFrames = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            // Each thread fills with its own repeated byte, 0x01 to 0x04; for t=2 every byte is
            // 0x03, so a record with mixed bytes contains parts of two frames.
            const auto frame = solidNDIVideoSender(64, 32, 0x01010101u * static_cast<std::uint32_t>(t + 1));
            for (int i = 0; i < kFrames; ++i)
                (void)video->sendFrame(frame, handle, 64, 32);
        });
    for (std::thread& thread : threads)
        thread.join();
    const auto records = sent();
    // Every one of the 4 × 40 sends is recorded.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kFrames));
    for (const auto& record : records) {
        const std::uint8_t first = record.bytes.front();
        EXPECT_TRUE(std::all_of(record.bytes.begin(), record.bytes.end(), [first](std::uint8_t b) { return b == first; }));
    }
}

TEST_F(NDIVideoSend, ShutdownDuringConcurrentSendsLeavesNoSendInFreedMemory)
{
    makeVideo();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([this, &stop] {
            const auto frame = solidNDIVideoSender(64, 32, 0x05050505u);
            // A thread stops on its first stopped outcome or when the flag is set.
            while (!stop.load())
                if (video->sendFrame(frame, handle, 64, 32) == NDIVideoSender::Outcome::stopped)
                    return;
        });
    // Waits until 30 frames have gone out, so shutdown lands in the middle of sends.
    while (video->frameCount() < 30)
        std::this_thread::yield();
    video->shutdown();
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(video->cpuBufferSize(), 0u);
    const std::size_t count = sent().size();
    // After the threads are joined a further send is still refused and records nothing.
    EXPECT_EQ(video->sendFrame(solidNDIVideoSender(64, 32, 1), handle, 64, 32), NDIVideoSender::Outcome::stopped);
    EXPECT_EQ(sent().size(), count);
}

class NDIVideoSendWithoutAsync : public NDIVideoSend {
protected:
    // This runtime exports only the required functions, so the asynchronous video send is null.
    NDIVideoSendWithoutAsync() : NDIVideoSend(test::FakeNDIVariant::requiredOnly) {}
};

TEST_F(NDIVideoSendWithoutAsync, RuntimeWithoutAsynchronousSendGetsTheSynchronousOne)
{
    makeVideo();
    ASSERT_EQ(video->sendFrame(solidNDIVideoSender(16, 8, 1), handle, 16, 8), NDIVideoSender::Outcome::sent);
    // The frame still goes out, through the synchronous send.
    EXPECT_FALSE(sent().front().async);
}

}  // namespace
}  // namespace tv::devices
