/*
 * Tests VideoCaptureInputManager with FakeCaptureBackend and its FakeCaptureSession: which device
 * a start opens and with which format and rate, waiting for an asked device, and how unplugs,
 * session disconnections, interruptions and runtime errors stop, restart and report.
 * desiredDeviceID is what the owner asked for and currentDeviceID is what was opened; the two
 * differ when the asked device is missing. The CaptureInputTest fixture keeps Playback log records
 * through an AppLogger sink and reports through an isolated error manager. settle drains the
 * manager's session queue and then the Qt event loop so queued work reaches the main thread before
 * checks, and the last tests show that events from a stopped or replaced session are ignored.
 */
#include "devices/capture/VideoCaptureInputManager.h"

#include "devices/capture/FakeCaptureBackend.h"
#include "diagnostics/AppLogger.h"
#include "media/PixelBuffer.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tv::devices {
namespace {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;
using test::FakeCaptureBackend;
using test::FakeCaptureSession;

const QString kCamA = QStringLiteral("usb-Cam_A-video-index0");
const QString kCamB = QStringLiteral("usb-Cam_B-video-index0");

// Each call makes a new 4 by 2 buffer, so frames are told apart by pointer identity.
std::shared_ptr<media::PixelBuffer> frame()
{
    return media::PixelBuffer::create(4, 2, media::PixelFormat::bgra8);
}

class CaptureInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this, and TearDown clears it so no later test writes into a destroyed
        // fixture; only Playback records are kept.
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& record) {
            if (record.category == QLatin1String("Playback"))
                logLines.push_back(record);
        });
    }
    void TearDown() override { diagnostics::AppLogger::setSink(nullptr); }

    // The manager points at the fixture's backend and error manager, so it must be released before
    // them, which a unique_ptr local to the test body ensures.
    std::unique_ptr<VideoCaptureInputManager> makeInput()
    {
        VideoCaptureInputManager::Options options;
        options.backend = &backend;
        options.errorManager = &errors.manager();
        return std::make_unique<VideoCaptureInputManager>(options);
    }

    // Lets queued session events and reports reach the main thread.
    void settle(VideoCaptureInputManager& input)
    {
        // The session queue is drained first so that the events it posts to the main thread exist
        // before the event loop is pumped.
        input.waitForSessionQueue();
        tv::test::pumpEvents();
    }

    // True once at least count reports are recorded, false on timeout.
    [[nodiscard]] bool waitForReports(qsizetype count)
    {
        return tv::test::waitUntil([&] { return errors.history().size() >= count; });
    }

    // True when any kept record has exactly this level and message.
    [[nodiscard]] bool logged(QtMsgType level, const QString& text) const
    {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const auto& line) { return line.level == level && line.message == text; });
    }

    FakeCaptureBackend backend;
    tv::test::IsolatedErrorManager errors;
    std::vector<diagnostics::AppLogger::Record> logLines;
};

TEST_F(CaptureInputTest, StartsTheAskedDeviceAndKeepsOnlyTheNewestFrame)
{
    // Cam B is plugged first, so asking for Cam A shows the asked device is opened and not the
    // first one.
    backend.plug(test::cameraNamed(kCamB, QStringLiteral("Cam B")));
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    auto input = makeInput();

    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);

    ASSERT_EQ(backend.opens.size(), 1U);
    EXPECT_EQ(backend.opens[0].deviceID, kCamA);
    EXPECT_TRUE(input->isRunning());
    EXPECT_EQ(input->currentDeviceID(), kCamA);
    EXPECT_EQ(input->desiredDeviceID(), kCamA);
    const auto session = backend.lastSession();
    EXPECT_EQ(session->starts, 1);
    const auto first = frame();
    const auto second = frame();
    session->deliver(first);
    session->deliver(second);
    // Only the newest delivered frame is held; the first is replaced.
    EXPECT_EQ(input->latestFrame(), second);
}

// The 1080p YUYV format is chosen over the larger MJPEG one, and of its three rate ranges the one
// with the highest top, 59.94, is opened.
TEST_F(CaptureInputTest, OpensThePreferredFormatAtItsHighestRate)
{
    const CaptureFormat uhd30{3840, 2160, QStringLiteral("MJPG"), {{5.0, 30.0}}};
    const CaptureFormat hd5994{1920, 1080, QStringLiteral("YUYV"), {{30.0, 30.0}, {59.94, 59.94}, {5.0, 15.0}}};
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A"), {uhd30, hd5994}));
    auto input = makeInput();

    ASSERT_TRUE(input->startCapture(kCamA));

    ASSERT_EQ(backend.opens.size(), 1U);
    EXPECT_EQ(backend.opens[0].settings.format, hd5994);
    EXPECT_EQ(backend.opens[0].settings.frameRate, (CaptureFrameRateRange{59.94, 59.94}));
}

TEST_F(CaptureInputTest, UnknownDeviceOpensTheDefaultWithAnInfoLineAndIgnoresTheAskedOneLater)
{
    backend.plug(test::cameraNamed(kCamB, QStringLiteral("Cam B")));
    auto input = makeInput();

    // A missing device still starts capture on the default, Cam B, while desiredDeviceID keeps Cam
    // A and an info line is logged.
    ASSERT_TRUE(input->startCapture(kCamA));
    EXPECT_EQ(input->currentDeviceID(), kCamB);
    EXPECT_EQ(input->desiredDeviceID(), kCamA);
    EXPECT_TRUE(logged(QtInfoMsg, QStringLiteral("[VideoCaptureInputManager] Device '%1' not found -- using the "
                                                 "default video device")
                                      .arg(kCamA)));

    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    settle(*input);
    EXPECT_EQ(backend.opens.size(), 1U) << "capture is running: the asked device must not restart it";
}

TEST_F(CaptureInputTest, NoIdentifierAndNoCameraIsIdleAndALaterCameraStartsNothing)
{
    auto input = makeInput();

    // Nothing asked and no camera: the start fails and no device is remembered.
    EXPECT_FALSE(input->startCapture(std::nullopt));
    EXPECT_FALSE(input->desiredDeviceID().has_value());

    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    settle(*input);
    EXPECT_TRUE(backend.opens.empty());
    EXPECT_FALSE(input->isRunning());
    // A failed start raises no report of its own.
    EXPECT_TRUE(errors.history().isEmpty()) << "a failed start is the owner's to report";
}

TEST_F(CaptureInputTest, WaitingForTheAskedDeviceStartsWhenItIsPluggedIn)
{
    auto input = makeInput();
    // The start fails with no device, but Cam A is remembered as the device to wait for.
    EXPECT_FALSE(input->startCapture(kCamA));
    EXPECT_EQ(input->desiredDeviceID(), kCamA);

    backend.plug(test::cameraNamed(kCamB, QStringLiteral("Cam B")));
    EXPECT_FALSE(input->isRunning()) << "another device must not start a capture waiting for Cam A";

    // Plugging the asked device starts capture and logs the reconnection with the device's name.
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    settle(*input);
    EXPECT_TRUE(input->isRunning());
    EXPECT_EQ(input->currentDeviceID(), kCamA);
    EXPECT_TRUE(logged(QtInfoMsg, QStringLiteral("[VideoCaptureInputManager] Target device 'Cam A' reconnected -- "
                                                 "auto-restarting capture session")));
}

TEST_F(CaptureInputTest, EmptyIdentifierRestartsOnAnyDeviceWithTheDefault)
{
    auto input = makeInput();
    // An empty identifier, unlike nullopt, is remembered and means any device.
    EXPECT_FALSE(input->startCapture(QString()));
    EXPECT_EQ(input->desiredDeviceID(), QString());

    backend.plug(test::cameraNamed(kCamB, QStringLiteral("Cam B")));
    // Plugging any device starts capture on the default at once, with no settle.
    EXPECT_TRUE(input->isRunning());
    EXPECT_EQ(input->currentDeviceID(), kCamB);
}

TEST_F(CaptureInputTest, UnplugReportsAWarningStopsAndReplugRestartsWithoutTheOwner)
{
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    auto input = makeInput();
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);
    const auto first = backend.lastSession();
    first->deliver(frame());

    // Unplugging the active device stops its session, drops the frame and keeps the asked device,
    // with a warning report and a critical log line.
    backend.unplug(kCamA);
    settle(*input);

    EXPECT_FALSE(input->isRunning());
    EXPECT_FALSE(input->hasSession());
    EXPECT_EQ(input->latestFrame(), nullptr);
    EXPECT_EQ(input->desiredDeviceID(), kCamA);
    EXPECT_EQ(first->stops, 1);
    ASSERT_TRUE(waitForReports(1));
    const auto& entry = errors.history().front();
    EXPECT_EQ(entry.severity, ErrorSeverity::warning);
    EXPECT_EQ(entry.category, KnownErrorCategory::captureDeviceError);
    EXPECT_EQ(entry.title, QStringLiteral("Capture Device Error"));
    EXPECT_EQ(entry.message, QStringLiteral("Capture device 'Cam A' was disconnected."));
    EXPECT_TRUE(logged(QtCriticalMsg, QStringLiteral("[VideoCaptureInputManager] Active camera disconnected: Cam A")));

    // Replugging restarts capture with no owner call, through a new session started once.
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    settle(*input);
    EXPECT_TRUE(input->isRunning());
    EXPECT_EQ(backend.lastSession()->starts, 1);
}

TEST_F(CaptureInputTest, ASessionThatLosesItsDeviceIsADisconnection)
{
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    auto input = makeInput();
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);

    // A disconnection raised by the session itself is reported like an unplug.
    backend.lastSession()->vanish();
    ASSERT_TRUE(waitForReports(1));

    EXPECT_FALSE(input->isRunning());
    EXPECT_EQ(errors.history().front().message, QStringLiteral("Capture device 'Cam A' was disconnected."));
}

TEST_F(CaptureInputTest, UnpluggingAnotherDeviceChangesNothing)
{
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    backend.plug(test::cameraNamed(kCamB, QStringLiteral("Cam B")));
    auto input = makeInput();
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);

    // Only the active device's removal matters; unplugging Cam B leaves Cam A running.
    backend.unplug(kCamB);
    settle(*input);

    EXPECT_TRUE(input->isRunning());
    EXPECT_TRUE(errors.history().isEmpty());
}

TEST_F(CaptureInputTest, InterruptionClearsTheFrameAndItsEndRestartsAStoppedSessionSilently)
{
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    auto input = makeInput();
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);
    const auto session = backend.lastSession();
    session->deliver(frame());

    // An interruption drops the frame and reports a warning but leaves the session running.
    session->interrupt();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(input->latestFrame(), nullptr);
    EXPECT_TRUE(input->isRunning()) << "an interrupted session is left as it is";
    EXPECT_EQ(errors.history().front().severity, ErrorSeverity::warning);
    EXPECT_EQ(errors.history().front().message, QStringLiteral("Capture device session was interrupted."));
    EXPECT_TRUE(logged(QtCriticalMsg, QStringLiteral("[VideoCaptureInputManager] Capture session interrupted.")));

    // false says the session is no longer running, so the manager restarts that same session,
    // bringing starts to 2, and reports nothing.
    session->endInterruption(false);
    settle(*input);
    settle(*input);  // the restart is queued by the main-thread handler
    EXPECT_EQ(session->starts, 2);
    EXPECT_EQ(errors.history().size(), 1) << "the end of an interruption reports nothing";
    EXPECT_TRUE(logged(QtInfoMsg, QStringLiteral("[VideoCaptureInputManager] Capture session interruption ended -- "
                                                 "resuming session")));

    // After the restart, new frames are held again.
    const auto resumed = frame();
    session->deliver(resumed);
    EXPECT_EQ(input->latestFrame(), resumed);
}

TEST_F(CaptureInputTest, InterruptionEndOnARunningSessionStartsNothing)
{
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    auto input = makeInput();
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);
    const auto session = backend.lastSession();

    session->interrupt();
    // true says the session still runs, so no restart follows.
    session->endInterruption(true);
    settle(*input);
    settle(*input);

    EXPECT_EQ(session->starts, 1);
}

TEST_F(CaptureInputTest, RuntimeErrorsReportTheirTextAndStopUntilTheDeviceReturns)
{
    struct Case {
        std::optional<QString> error;
        QString message;
    };
    // With no error text the message says unknown runtime error; otherwise the text is appended to
    // the fixed prefix.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("Capture device runtime error: unknown runtime error")},
        {QStringLiteral("Input/output error"), QStringLiteral("Capture device runtime error: Input/output error")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Each case has its own backend and error manager so its report history starts empty.
        FakeCaptureBackend localBackend;
        localBackend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
        tv::test::IsolatedErrorManager localErrors;
        VideoCaptureInputManager input({&localBackend, &localErrors.manager()});
        ASSERT_TRUE(input.startCapture(kCamA));
        settle(input);
        const auto session = localBackend.lastSession();

        session->fail(c.error);
        ASSERT_TRUE(tv::test::waitUntil([&] { return !localErrors.history().isEmpty(); }));

        const auto& entry = localErrors.history().front();
        EXPECT_EQ(entry.severity, ErrorSeverity::error);
        EXPECT_EQ(entry.title, QStringLiteral("Capture Device Error"));
        EXPECT_EQ(entry.message, c.message);
        // A runtime error stops capture but keeps the asked device; the device is not reopened.
        EXPECT_FALSE(input.isRunning());
        EXPECT_EQ(input.desiredDeviceID(), kCamA);
        settle(input);
        EXPECT_EQ(session->stops, 1);
        EXPECT_EQ(localBackend.opens.size(), 1U) << "a runtime error does not restart by itself";
    }
}

TEST_F(CaptureInputTest, StopWithoutKeepingTheDeviceThenReplugStartsNothing)
{
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    auto input = makeInput();
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);

    // false forgets the asked device, so replugging it starts nothing.
    input->stopCapture(false);
    backend.unplug(kCamA);
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    settle(*input);

    EXPECT_FALSE(input->isRunning());
    EXPECT_FALSE(input->desiredDeviceID().has_value());
    EXPECT_EQ(backend.opens.size(), 1U);
    EXPECT_TRUE(errors.history().isEmpty()) << "a stopped capture's device may go away silently";
}

TEST_F(CaptureInputTest, EventsOfAStoppedSessionDoNotTouchTheNextOne)
{
    // Regression: a late runtime error of the previous session stopped the
    // capture that had replaced it.
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    auto input = makeInput();
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);
    const auto old = backend.lastSession();
    // Starting again on the same device replaces the session and stops the old one once.
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);

    // The old session's error, interruption and frame are all ignored: no report, no stop, no
    // frame.
    old->fail(QStringLiteral("late"));
    old->interrupt();
    old->deliver(frame());
    settle(*input);

    EXPECT_EQ(input->latestFrame(), nullptr);
    EXPECT_TRUE(input->isRunning());
    EXPECT_TRUE(errors.history().isEmpty());
    EXPECT_EQ(old->stops, 1);
}

TEST_F(CaptureInputTest, AFrameArrivingAfterStopIsNotKept)
{
    // Regression: the session stops on its own queue, and a frame it
    // delivered meanwhile showed the stopped capture's picture again.
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    auto input = makeInput();
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);
    const auto session = backend.lastSession();

    // Stopping while keeping the device; the frame delivered after it must not be held.
    input->stopCapture(true);
    session->deliver(frame());

    EXPECT_EQ(input->latestFrame(), nullptr);
}

TEST_F(CaptureInputTest, RefusedSessionFailsAndKeepsBothIdentifiers)
{
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    // The fake backend refuses to open sessions, so the start fails.
    backend.refuseSessions = true;
    auto input = makeInput();

    EXPECT_FALSE(input->startCapture(kCamA));

    EXPECT_FALSE(input->isRunning());
    EXPECT_FALSE(input->hasSession());
    EXPECT_EQ(input->desiredDeviceID(), kCamA);
    // Both identifiers still name Cam A after the refused open.
    EXPECT_EQ(input->currentDeviceID(), kCamA);
}

TEST_F(CaptureInputTest, ReleasingACapturingInputStopsItsSession)
{
    backend.plug(test::cameraNamed(kCamA, QStringLiteral("Cam A")));
    auto input = makeInput();
    ASSERT_TRUE(input->startCapture(kCamA));
    settle(*input);
    const auto session = backend.lastSession();

    // Destroying the manager stops its session once.
    input.reset();

    EXPECT_EQ(session->stops, 1);
    EXPECT_FALSE(session->isRunning());
    // The manager is gone, so the session's later error must produce no report.
    session->fail(QStringLiteral("after release"));  // must reach nobody
    tv::test::pumpEvents();
    EXPECT_TRUE(errors.history().isEmpty());
}

}  // namespace
}  // namespace tv::devices
