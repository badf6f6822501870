/*
 * Runs LibavCaptureSession end to end against libav's lavfi input, which generates pictures from a
 * filter graph, and checks the helpers that classify read errors, build V4L2 input options and
 * turn four-character codes into text. A Recorder gathers the frame, runtimeError and disconnected
 * callbacks that a session raises from its own threads, under a mutex and condition variable, so a
 * test can wait for a condition with a bounded timeout. Each session test builds a video-data
 * SerialQueue and a session over one graph, starts it, waits for the callback it expects and then
 * asserts. LavfiBackend puts such a session behind VideoCaptureInputManager to check the manager
 * against a real read loop.
 */
#include "devices/capture/LibavCaptureSession.h"

#include "devices/capture/V4L2CaptureBackend.h"
#include "devices/capture/V4L2NodeProbe.h"
#include "devices/capture/VideoCaptureInputManager.h"
#include "media/PixelBuffer.h"
#include "platform/SerialQueue.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavutil/error.h>
}

#include <linux/videodev2.h>

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tv::devices {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; the waits end as soon as the condition
// holds.
constexpr auto kLibavCaptureSessionPatience = 20s;

// Builds a Source that opens a filter graph through the lavfi input format, with the graph text as
// the URL, so these tests need no camera.
LibavCaptureReader::Source lavfi(const char* graph)
{
    LibavCaptureReader::Source source;
    source.formatName = "lavfi";
    source.url = graph;
    return source;
}

// What a session hands over, gathered across threads.
struct Recorder {
    // Guards the three members below and is held by every callback, so the test thread must take
    // it before reading them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::shared_ptr<media::PixelBuffer>> frames;
    std::vector<std::optional<QString>> errors;
    int disconnections = 0;

    // Each callback captures this, so a Recorder must outlive its session; every test declares the
    // session after its Recorder so the session is destroyed first.
    CaptureSessionEvents events()
    {
        CaptureSessionEvents e;
        e.frame = [this](std::shared_ptr<media::PixelBuffer> frame) { add([&] { frames.push_back(std::move(frame)); }); };
        e.runtimeError = [this](std::optional<QString> error) { add([&] { errors.push_back(std::move(error)); }); };
        e.disconnected = [this] { add([&] { ++disconnections; }); };
        return e;
    }
    // Applies the change under the lock and wakes all waiters, so any waitFor rechecks its
    // predicate after each event.
    template <typename F>
    void add(F&& change)
    {
        const std::lock_guard hold(lock);
        change();
        changed.notify_all();
    }
    // The predicate runs under the lock and is rechecked after spurious wakeups; the result is
    // false after 20 seconds without the condition, so ASSERT_TRUE fails instead of hanging.
    template <typename P>
    bool waitFor(P predicate)
    {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, kLibavCaptureSessionPatience, predicate);
    }
};

// A flat colour source of 64 by 48 pixels at 30 frames a second, where every pixel should come out
// equal.
TEST(LibavCaptureSession, ConvertsASolidColourToBGRA)
{
    platform::SerialQueue videoData(QStringLiteral("test.videoData"));
    Recorder recorder;
    LibavCaptureSession session(lavfi("color=c=0x3366CC:size=64x48:rate=30"), {}, videoData, recorder.events());

    session.startRunning();
    // Only the first frame is needed, so the session is stopped as soon as one arrives.
    ASSERT_TRUE(recorder.waitFor([&] { return !recorder.frames.empty(); }));
    session.stopRunning();

    const auto& frame = recorder.frames.front();
    ASSERT_EQ(frame->width(), 64);
    ASSERT_EQ(frame->height(), 48);
    ASSERT_EQ(frame->format(), media::PixelFormat::bgra8);
    // Rows 0, 23 and 47 sample the top, middle and bottom; column 31 begins at byte 4 * 31 = 124
    // because bgra8 holds 4 bytes per pixel in B, G, R, A order, and the tolerance of 4 lets each
    // colour channel drift by that much through conversion.
    for (const int y : {0, 23, 47}) {
        const std::uint8_t* pixel = frame->row(y) + 4 * 31;
        EXPECT_NEAR(pixel[0], 0xCC, 4);  // B
        EXPECT_NEAR(pixel[1], 0x66, 4);  // G
        EXPECT_NEAR(pixel[2], 0x33, 4);  // R
        EXPECT_EQ(pixel[3], 0xFF);       // A
    }
}

// A 60 frames a second source gives frames quickly; waiting for three shows the read loop is
// delivering steadily before it is stopped.
TEST(LibavCaptureSession, StopEndsTheReadLoopAndNoFrameFollows)
{
    platform::SerialQueue videoData(QStringLiteral("test.videoData"));
    Recorder recorder;
    LibavCaptureSession session(lavfi("testsrc2=size=64x48:rate=60"), {}, videoData, recorder.events());

    session.startRunning();
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.frames.size() >= 3; }));
    EXPECT_TRUE(session.isRunning());
    session.stopRunning();
    // isRunning is already false when stopRunning returns, with no wait.
    EXPECT_FALSE(session.isRunning());
    // The count is taken under the lock so it cannot change while it is read.
    std::size_t delivered = 0;
    {
        const std::lock_guard hold(recorder.lock);
        delivered = recorder.frames.size();
    }
    // Runs an empty block on the video-data queue and waits for it, so a frame queued before the
    // stop would have landed by the check below.
    videoData.sync([] {});

    const std::lock_guard hold(recorder.lock);
    EXPECT_EQ(recorder.frames.size(), delivered);
    EXPECT_TRUE(recorder.errors.empty()) << "a requested stop is no error";
}

// duration=0.1 at 30 frames a second ends the stream after about 0.1 * 30 = 3 frames, and the
// session must then report the end.
TEST(LibavCaptureSession, EndOfStreamIsARuntimeErrorWithItsText)
{
    platform::SerialQueue videoData(QStringLiteral("test.videoData"));
    Recorder recorder;
    LibavCaptureSession session(lavfi("testsrc2=size=64x48:rate=30:duration=0.1"), {}, videoData, recorder.events());

    session.startRunning();
    ASSERT_TRUE(recorder.waitFor([&] { return !recorder.errors.empty(); }));

    const std::lock_guard hold(recorder.lock);
    // End of stream is reported as a runtime error carrying captureErrorText's wording, and never
    // as a disconnection.
    EXPECT_EQ(recorder.errors.front(), captureErrorText(AVERROR_EOF));
    EXPECT_EQ(recorder.disconnections, 0);
    // The frames read before the end are still delivered.
    EXPECT_FALSE(recorder.frames.empty());
}

// lavfi cannot build this graph, so opening fails inside startRunning and the error is already
// recorded when it returns; nothing below waits.
TEST(LibavCaptureSession, SourceThatCannotOpenIsARuntimeErrorAndNeverRuns)
{
    platform::SerialQueue videoData(QStringLiteral("test.videoData"));
    Recorder recorder;
    LibavCaptureSession session(lavfi("no_such_filter_here"), {}, videoData, recorder.events());

    session.startRunning();

    EXPECT_FALSE(session.isRunning());
    ASSERT_EQ(recorder.errors.size(), 1U);
    ASSERT_TRUE(recorder.errors.front().has_value());
    EXPECT_FALSE(recorder.errors.front()->isEmpty());
    EXPECT_TRUE(recorder.frames.empty());
}

// The URL and the node path name a file that was never created in the temporary folder, so the
// open fails while the node is missing.
TEST(LibavCaptureSession, NodeThatVanishedBeforeTheStartIsADisconnection)
{
    tv::test::TempFolder folder;
    platform::SerialQueue videoData(QStringLiteral("test.videoData"));
    Recorder recorder;
    LibavCaptureReader::Source source;
    source.formatName = "video4linux2";
    source.url = folder.filePath(QStringLiteral("video7")).toLocal8Bit();
    LibavCaptureSession session(source, folder.filePath(QStringLiteral("video7")), videoData, recorder.events());

    session.startRunning();

    // The missing node turns the failed open into exactly one disconnection, reported before
    // startRunning returns, and not into a runtime error.
    EXPECT_EQ(recorder.disconnections, 1);
    EXPECT_TRUE(recorder.errors.empty());
}

TEST(LibavCaptureSession, ReadErrorsMapToRetryDisconnectionOrRuntimeError)
{
    struct Case {
        const char* what;
        int code;
        bool nodeExists;
        CaptureReadErrorKind kind;
    };
    // EAGAIN always means retry and ENODEV always means disconnection; EIO is a disconnection only
    // when the node is gone and a runtime error otherwise; EOF and EACCES are always runtime
    // errors.
    const Case cases[] = {
        {"no frame yet", AVERROR(EAGAIN), true, CaptureReadErrorKind::retry},
        {"device removed", AVERROR(ENODEV), true, CaptureReadErrorKind::disconnected},
        {"node vanished", AVERROR(EIO), false, CaptureReadErrorKind::disconnected},
        {"I/O error on a present node", AVERROR(EIO), true, CaptureReadErrorKind::runtimeError},
        {"end of stream", AVERROR_EOF, true, CaptureReadErrorKind::runtimeError},
        {"permission lost", AVERROR(EACCES), true, CaptureReadErrorKind::runtimeError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(classifyCaptureReadError(c.code, c.nodeExists), c.kind);
    }
    // A libav code that wraps an errno value reads as that errno's plain message.
    EXPECT_EQ(captureErrorText(AVERROR(ENODEV)), QStringLiteral("No such device"));
}

// A backend whose one device is a generated picture read through the real
// session and read loop.
class LavfiBackend final : public CaptureBackend {
public:
    // One connected, unsuspended device with the id "lavfi" and no formats.
    std::vector<CaptureDevice> devices() override
    {
        return {CaptureDevice{VideoCaptureDeviceInfo{QStringLiteral("lavfi"), QStringLiteral("Test Source"),
                                                     QStringLiteral("lavfi"), true, false},
                              {}}};
    }
    // devices() always returns one entry, so front() is always valid.
    std::optional<CaptureDevice> defaultDevice() override { return devices().front(); }
    CaptureAuthorization authorizationStatus() override { return CaptureAuthorization::authorized; }
    // Answers at once with a grant, as the status is always authorized.
    void requestAccess(std::function<void(bool)> answer) override { answer(true); }
    // Ignores the device id and settings and always opens a 96 by 54 picture at 60 frames a
    // second.
    model::Result<std::shared_ptr<CaptureSession>> openSession(const QString&, const CaptureSessionSettings&,
                                                               platform::SerialQueue& videoDataQueue,
                                                               CaptureSessionEvents events) override
    {
        return std::shared_ptr<CaptureSession>(std::make_shared<LibavCaptureSession>(
            lavfi("testsrc2=size=96x54:rate=60"), QString(), videoDataQueue, std::move(events)));
    }
};

TEST(LibavCaptureSession, CaptureInputShowsFramesOfARealReadLoop)
{
    LavfiBackend backend;
    tv::test::IsolatedErrorManager errors;
    VideoCaptureInputManager input({&backend, &errors.manager()});

    // nullopt asks for the default device, which is the backend's only one.
    ASSERT_TRUE(input.startCapture(std::nullopt));
    // Polls until the manager holds a frame or the 20 second patience runs out.
    ASSERT_TRUE(tv::test::waitUntil([&] { return input.latestFrame() != nullptr; }, kLibavCaptureSessionPatience));
    const auto frame = input.latestFrame();
    EXPECT_EQ(frame->width(), 96);
    EXPECT_EQ(frame->height(), 54);

    // Stopping without keeping the device drops the held frame at once.
    input.stopCapture(false);
    EXPECT_EQ(input.latestFrame(), nullptr);
    // Drains the session queue so a frame the read loop had queued before the stop would land now;
    // the next check proves it is dropped.
    input.waitForSessionQueue();
    EXPECT_EQ(input.latestFrame(), nullptr) << "no frame may land after the session stopped";
    // Lets queued reports reach the error manager, which must still have none.
    tv::test::pumpEvents();
    EXPECT_TRUE(errors.history().isEmpty());
}

// Empty plain files, one with a name that is not numbered, which the default probe does not accept
// as V4L2 nodes.
TEST(V4L2CaptureBackend, NodesThatAreNotV4L2AreNotListed)
{
    tv::test::TempFolder folder;
    for (const char* name : {"video0", "video12", "videoX"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    V4L2CaptureBackend::Options options;
    options.deviceFolder = folder.path();
    options.byIdFolder = folder.filePath(QStringLiteral("v4l/by-id"));
    // No watcher is set up, so the backend only sees the folder when asked.
    options.watchForChanges = false;
    V4L2CaptureBackend backend(options);

    EXPECT_TRUE(backend.devices().empty());
    EXPECT_FALSE(backend.defaultDevice().has_value());
    EXPECT_EQ(backend.authorizationStatus(), CaptureAuthorization::authorized) << "nothing refused";
    platform::SerialQueue videoData(QStringLiteral("test.videoData"));
    // With no listed devices, even an existing file's name does not open a session.
    EXPECT_FALSE(backend.openSession(QStringLiteral("video0"), {}, videoData, {}).ok());
}

// Fills a CaptureSessionSettings with only a format and an optional rate.
CaptureSessionSettings settingsOf(const CaptureFormat& format, std::optional<CaptureFrameRateRange> rate)
{
    CaptureSessionSettings settings;
    settings.format = format;
    settings.frameRate = rate;
    return settings;
}

TEST(V4L2CaptureBackend, LibavOptionsFollowTheChosenFormat)
{
    using Options = std::vector<std::pair<QByteArray, QByteArray>>;
    const CaptureFormat yuyv1080{1920, 1080, QStringLiteral("YUYV"), {}};
    const CaptureFormat mjpeg720{1280, 720, QStringLiteral("MJPG"), {}};
    const CaptureFormat odd{640, 480, QStringLiteral("ZZZZ"), {}};

    // With no format and no rate chosen, libav gets no options and the device keeps its own
    // settings.
    EXPECT_EQ(V4L2CaptureBackend::inputOptions(CaptureSessionSettings{}), Options{}) << "nothing chosen";
    // YUYV becomes libav's yuyv422, and 59.94 becomes the exact rational 60000/1001, since 60000 /
    // 1001 = 59.94005.
    EXPECT_EQ(V4L2CaptureBackend::inputOptions(settingsOf(yuyv1080, CaptureFrameRateRange{59.94, 59.94})),
              (Options{{"video_size", "1920x1080"}, {"input_format", "yuyv422"}, {"framerate", "60000/1001"}}));
    // MJPG becomes mjpeg, and a range from 5 to 30 asks for its top, 30.
    EXPECT_EQ(V4L2CaptureBackend::inputOptions(settingsOf(mjpeg720, CaptureFrameRateRange{5, 30})),
              (Options{{"video_size", "1280x720"}, {"input_format", "mjpeg"}, {"framerate", "30"}}));
    // An unknown layout still sets the size, and no rate gives no framerate option.
    EXPECT_EQ(V4L2CaptureBackend::inputOptions(settingsOf(odd, std::nullopt)), (Options{{"video_size", "640x480"}}))
        << "an unknown layout leaves the device its own";
}

TEST(V4L2CaptureBackend, FourCharacterCodesReadAsText)
{
    // fourccText spells a packed V4L2 pixel-format code as its four characters.
    EXPECT_EQ(fourccText(V4L2_PIX_FMT_YUYV), QStringLiteral("YUYV"));
    EXPECT_EQ(fourccText(V4L2_PIX_FMT_MJPEG), QStringLiteral("MJPG"));
    // libavInputFormatName maps a four-character code to libav's lower-case pixel-format name, and
    // gives an empty array for a code it does not know.
    EXPECT_EQ(libavInputFormatName(QStringLiteral("NV12")), QByteArray("nv12"));
    EXPECT_TRUE(libavInputFormatName(QStringLiteral("ZZZZ")).isEmpty());
}

}  // namespace
}  // namespace tv::devices
