/*
 * Tests for the DeckLink output controller: how presets map to display modes and frame rates,
 * device discovery through a provider, and starting, scheduling, pacing and stopping against a
 * mock card. A DeckLinkLog object counts the DeckLink log lines that each scenario writes. The
 * fixture gives every controller options backed by temporary user defaults. FakeProvider hands the
 * controller one prepared discovery result per call. Most tests call setupMockForTesting before
 * startOutput, because scheduling and stopping are only checked once output is running.
 */
#include "diagnostics/AppLogger.h"
#include "media/PixelBuffer.h"
#include "output/DeckLinkController.h"
#include "output/MockDeckLinkOutput.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace tv;
using output::DeckLinkController;
using output::fourCharCode;
using Schedule = DeckLinkController::ScheduleResult;

namespace {

// Collects the DeckLink developer log lines while it lives.
class DeckLinkLog {
public:
    // Installs a logger sink that keeps only records in the "DeckLink" category. The lambda
    // captures this, so the destructor must clear the sink before the object goes away.
    DeckLinkLog()
    {
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& record) {
            if (record.category == QStringLiteral("DeckLink"))
                lines.append(record.message);
        });
    }
    ~DeckLinkLog() { diagnostics::AppLogger::setSink(nullptr); }
    // Matches by prefix, so a test can count a message whose tail (a format name, for example) it
    // doesn't spell out.
    [[nodiscard]] qsizetype count(const QString& start) const
    {
        qsizetype n = 0;
        for (const QString& line : lines)
            n += line.startsWith(start) ? 1 : 0;
        return n;
    }
    QStringList lines;
};

class DeckLinkControllerTest : public ::testing::Test {
protected:
    // Each controller borrows the fixture's temporary defaults by raw pointer; the fixture member
    // outlives every controller made in a test.
    DeckLinkController::Options options()
    {
        DeckLinkController::Options o;
        o.defaults = defaults.get();
        return o;
    }
    std::shared_ptr<media::PixelBuffer> frame(int width, int height,
                                              media::PixelFormat format = media::PixelFormat::bgra8)
    {
        return media::PixelBuffer::create(width, height, format);
    }

    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
};

class FakeProvider final : public output::SdiDeviceProvider {
public:
    output::SdiDiscovery discovery;
    // The discovery is moved out, so a second call without a new assignment returns a moved-from
    // value; tests assign discovery before each initializeDeckLink.
    output::SdiDiscovery findFirstDevice() override { return std::move(discovery); }
};

}  // namespace

// Maps a preset to a four-character display mode and a frame duration over a time scale. An absent
// preset, "junk" and the upper-case "1080I59.94" all fall back to 1080p59.94. "1080i5994" works
// without the dot. Interlaced 59.94 uses scale 30000 and progressive uses 60000, so 1001/60000 s
// is about 16.68 ms per frame.
TEST(DeckLinkPresets, DisplayModeAndFrameRateTable)
{
    struct Case {
        std::optional<QString> preset;
        const char* mode;
        qint64 duration;
        qint64 scale;
    };
    const Case cases[] = {
        {QStringLiteral("1080p59.94"), "Hp59", 1001, 60000}, {std::nullopt, "Hp59", 1001, 60000},
        {QStringLiteral("junk"), "Hp59", 1001, 60000},       {QStringLiteral("1080i59.94"), "Hi59", 1001, 30000},
        {QStringLiteral("1080i5994"), "Hi59", 1001, 30000},  {QStringLiteral("1080I59.94"), "Hp59", 1001, 60000},
        {QStringLiteral("1080p30"), "Hp30", 1000, 30000},    {QStringLiteral("1080p25"), "Hp25", 1000, 25000},
        {QStringLiteral("720p60"), "hp60", 1000, 60000},     {QStringLiteral("720p5994"), "hp59", 1001, 60000},
        {QStringLiteral("2160p59.94"), "4k59", 1001, 60000},
    };
    for (const Case& c : cases) {
        // Copies the four characters into a five-element array with a terminator, the same shape
        // as a literal such as "hp60".
        const char code[5] = {c.mode[0], c.mode[1], c.mode[2], c.mode[3], 0};
        EXPECT_EQ(DeckLinkController::displayModeForPreset(c.preset), fourCharCode(code)) << c.mode;
        // Zero start values make the test fail if frameRateForPreset leaves an output untouched.
        qint64 duration = 0;
        qint64 scale = 0;
        DeckLinkController::frameRateForPreset(c.preset, &duration, &scale);
        EXPECT_EQ(duration, c.duration) << c.mode;
        EXPECT_EQ(scale, c.scale) << c.mode;
    }
}

// The options name no provider, so initialization fails and logs the missing driver once. Start
// then fails and leaves an error description.
TEST_F(DeckLinkControllerTest, WithoutADriverNothingIsAvailable)
{
    DeckLinkLog log;
    DeckLinkController controller(options());
    EXPECT_FALSE(controller.initializeDeckLink());
    EXPECT_FALSE(controller.isDeckLinkAvailable());
    EXPECT_EQ(log.count(QStringLiteral("[DeckLink] No DeckLink drivers installed.")), 1);
    EXPECT_FALSE(controller.startOutput());
    EXPECT_EQ(controller.lastErrorDescription(), QStringLiteral("No DeckLink device is available."));
}

TEST_F(DeckLinkControllerTest, DiscoveryFailuresAndSuccess)
{
    DeckLinkLog log;
    FakeProvider provider;
    DeckLinkController::Options o = options();
    o.provider = &provider;
    DeckLinkController controller(o);

    // Three discoveries run in turn: no device found, then a named device without an output, then
    // one with a mock output. Only the last one makes the controller available.
    provider.discovery = output::SdiDiscovery{true, false, {}, nullptr};
    EXPECT_FALSE(controller.initializeDeckLink());
    EXPECT_EQ(log.count(QStringLiteral("[DeckLink] No DeckLink devices found.")), 1);

    provider.discovery = output::SdiDiscovery{true, true, QStringLiteral("Card A"), nullptr};
    EXPECT_FALSE(controller.initializeDeckLink());
    EXPECT_EQ(log.count(QStringLiteral("[DeckLink] Device does not have an output interface.")), 1);
    EXPECT_FALSE(controller.isDeckLinkAvailable());

    provider.discovery =
        output::SdiDiscovery{true, true, QStringLiteral("Card B"), std::make_unique<output::MockDeckLinkOutput>(false)};
    EXPECT_TRUE(controller.initializeDeckLink());
    EXPECT_TRUE(controller.isDeckLinkAvailable());
    EXPECT_EQ(controller.currentDeviceName(), QStringLiteral("Card B"));
    EXPECT_EQ(log.count(QStringLiteral("[DeckLink] Found device: Card B")), 1);
    // Initializing again after a success still reports true, even though the first call moved the
    // provider's discovery out.
    EXPECT_TRUE(controller.initializeDeckLink());
}

// For 720p60 the card is 1280x720 with 1000/60000. Start prerolls three black frames one frame
// duration apart, at 0, 1000 and 2000, so frameCount is 3.
TEST_F(DeckLinkControllerTest, StartPrerollsThreeBlackFramesInTheCardsFormat)
{
    DeckLinkController controller(options());
    output::MockDeckLinkOutput& mock = controller.setupMockForTesting(QStringLiteral("720p60"), false);
    EXPECT_TRUE(controller.isDeckLinkAvailable());
    ASSERT_TRUE(controller.startOutput());
    EXPECT_EQ(controller.displayModeWidth(), 1280);
    EXPECT_EQ(controller.displayModeHeight(), 720);
    EXPECT_EQ(controller.frameDuration(), 1000);
    EXPECT_EQ(controller.timeScale(), 60000);
    EXPECT_EQ(mock.scheduledDisplayTimes(), (QList<qint64>{0, 1000, 2000}));
    EXPECT_TRUE(mock.hadPreroll());
    EXPECT_EQ(mock.enabledDisplayMode(), fourCharCode("hp60"));
    EXPECT_EQ(controller.frameCount(), 3u);
    // Opaque black: B, G, R 0 and alpha 255 in memory.
    const QByteArray& bytes = mock.lastScheduledBytes();
    // 1280 × 4 × 720 = 3,686,400 bytes: four bytes per pixel and no row padding.
    ASSERT_EQ(bytes.size(), 1280 * 4 * 720);
    EXPECT_EQ(bytes.mid(0, 4), QByteArray("\x00\x00\x00\xFF", 4));
    EXPECT_EQ(bytes.right(4), QByteArray("\x00\x00\x00\xFF", 4));
    // A second start while running reports success and schedules nothing more.
    EXPECT_TRUE(controller.startOutput());
    EXPECT_EQ(mock.scheduledDisplayTimes().size(), 3);
}

// The mock is told to refuse scheduled playback. The controller reports the failure, turns the
// card's output back off and is not outputting.
TEST_F(DeckLinkControllerTest, FailedPlaybackStartDisablesTheOutput)
{
    DeckLinkController controller(options());
    output::MockDeckLinkOutput& mock = controller.setupMockForTesting(std::nullopt, true);
    EXPECT_FALSE(controller.startOutput());
    EXPECT_EQ(controller.lastErrorDescription(), QStringLiteral("The DeckLink device couldn't start scheduled playback."));
    EXPECT_FALSE(mock.isOutputEnabled());
    EXPECT_FALSE(controller.isOutputting());
}

// A 1920x1080 frame on a 1280x720 card is refused every time, but logged only once per start. A
// stop and start resets this, so the count reaches 2.
TEST_F(DeckLinkControllerTest, WrongSizeIsRefusedAndLoggedOncePerStart)
{
    DeckLinkLog log;
    DeckLinkController controller(options());
    controller.setupMockForTesting(QStringLiteral("720p60"), false);
    ASSERT_TRUE(controller.startOutput());
    const auto big = frame(1920, 1080);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(controller.scheduleFrame(*big), Schedule::refused);
    const QString mismatch = QStringLiteral("[DeckLink] Rejecting pixel buffers with mismatched dimensions: 1920x1080 "
                                            "(expected 1280x720)");
    EXPECT_EQ(log.count(mismatch), 1);
    controller.stopOutput();
    ASSERT_TRUE(controller.startOutput());
    EXPECT_EQ(controller.scheduleFrame(*big), Schedule::refused);
    EXPECT_EQ(log.count(mismatch), 2);
}

// A frame of the right size is refused before start. After start, an rgba16f frame is refused and
// logged with the unsupported-format message.
TEST_F(DeckLinkControllerTest, HalfFloatAndNotOutputtingAreRefused)
{
    DeckLinkLog log;
    DeckLinkController controller(options());
    controller.setupMockForTesting(QStringLiteral("720p60"), false);
    const auto bgra = frame(1280, 720);
    EXPECT_EQ(controller.scheduleFrame(*bgra), Schedule::refused);
    ASSERT_TRUE(controller.startOutput());
    EXPECT_EQ(controller.scheduleFrame(*frame(1280, 720, media::PixelFormat::rgba16f)), Schedule::refused);
    EXPECT_EQ(log.count(QStringLiteral("[DeckLink] Rejecting pixel buffer with unsupported format: ")), 1);
}

// At 1080p30 the three preroll frames plus three scheduled frames make six buffered. The fourth
// call is dropped for pacing, so frameCount stays at 6. Byte 0x12 shows the picture's own pixels
// reach the card.
TEST_F(DeckLinkControllerTest, PacingDropsTheSeventhBufferedFrame)
{
    DeckLinkController controller(options());
    output::MockDeckLinkOutput& mock = controller.setupMockForTesting(QStringLiteral("1080p30"), false);
    ASSERT_TRUE(controller.startOutput());
    const auto picture = frame(1920, 1080);
    picture->row(0)[0] = 0x12;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(controller.scheduleFrame(*picture), Schedule::scheduled) << i;
    EXPECT_EQ(static_cast<quint8>(mock.lastScheduledBytes().at(0)), 0x12);
    EXPECT_EQ(controller.scheduleFrame(*picture), Schedule::droppedForPacing);
    EXPECT_EQ(controller.pacingDropCount(), 1u);
    EXPECT_EQ(controller.frameCount(), 6u);
}

// Six frames are buffered at times 0 to 5000, then the mock stream jumps ten frames ahead. The
// next frame goes out at 12 × 1000, two frames past the card. One resync is counted and frameCount
// becomes 13.
TEST_F(DeckLinkControllerTest, ScheduleMovesAheadOfACardThatHasPassedIt)
{
    DeckLinkController controller(options());
    output::MockDeckLinkOutput& mock = controller.setupMockForTesting(QStringLiteral("720p60"), false);
    ASSERT_TRUE(controller.startOutput());
    const auto picture = frame(1280, 720);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(controller.scheduleFrame(*picture), Schedule::scheduled);
    ASSERT_EQ(controller.frameCount(), 6u);
    controller.mockAdvanceStreamTimeByFrames(10);
    EXPECT_EQ(controller.scheduleFrame(*picture), Schedule::scheduled);
    EXPECT_EQ(mock.lastScheduledDisplayTime(), 12 * 1000);
    EXPECT_EQ(controller.resyncCount(), 1u);
    EXPECT_EQ(controller.frameCount(), 13u);
}

// The four results map to handler calls as follows: flushed gives no call, displayedLate gives
// (true, true), dropped gives (false, true) and completed gives (true, false).
TEST_F(DeckLinkControllerTest, CompletionResultsReachTheHandler)
{
    DeckLinkController controller(options());
    output::MockDeckLinkOutput& mock = controller.setupMockForTesting(std::nullopt, false);
    ASSERT_TRUE(controller.startOutput());
    QList<std::pair<bool, bool>> calls;
    controller.setFrameCompletionHandler([&](bool displayed, bool late) { calls.append({displayed, late}); });
    const auto callback = mock.completionCallback();
    ASSERT_TRUE(callback);
    for (auto result : {output::SdiFrameCompletion::flushed, output::SdiFrameCompletion::displayedLate,
                        output::SdiFrameCompletion::dropped, output::SdiFrameCompletion::completed})
        callback->scheduledFrameCompleted(result);
    EXPECT_EQ(calls, (QList<std::pair<bool, bool>>{{true, true}, {false, true}, {true, false}}));
}

// The card holds the completion callback through a shared_ptr. After the controller is destroyed,
// calling that callback does not reach the handler set on it.
TEST_F(DeckLinkControllerTest, CallbackKeptByTheCardOutlivesTheController)
{
    std::shared_ptr<output::SdiFrameCompletionCallback> kept;
    int calls = 0;
    {
        DeckLinkController controller(options());
        output::MockDeckLinkOutput& mock = controller.setupMockForTesting(std::nullopt, false);
        ASSERT_TRUE(controller.startOutput());
        kept = mock.completionCallback();
        controller.setFrameCompletionHandler([&](bool, bool) { ++calls; });
    }
    kept->scheduledFrameCompleted(output::SdiFrameCompletion::completed);
    EXPECT_EQ(calls, 0);
}

// A stop before start logs nothing. A stop after start logs once, stops and disables the card,
// resets frameCount to 0 and clears the card's completion callback.
TEST_F(DeckLinkControllerTest, StopOnlyActsWhileOutputting)
{
    DeckLinkLog log;
    DeckLinkController controller(options());
    output::MockDeckLinkOutput& mock = controller.setupMockForTesting(std::nullopt, false);
    controller.stopOutput();
    EXPECT_TRUE(log.lines.isEmpty());
    ASSERT_TRUE(controller.startOutput());
    controller.stopOutput();
    EXPECT_EQ(log.count(QStringLiteral("[DeckLink] Playout stopped.")), 1);
    EXPECT_FALSE(mock.isRunning());
    EXPECT_FALSE(mock.isOutputEnabled());
    EXPECT_EQ(controller.frameCount(), 0u);
    EXPECT_FALSE(mock.completionCallback());
}

// Each factory call builds a separate controller, and the second does not share the first's mock
// or running state. Its options have no provider, so it cannot initialize.
TEST_F(DeckLinkControllerTest, FactoryMakesAFreshControllerForEachOpen)
{
    const output::DeckLinkControllerFactory factory = output::makeDeckLinkControllerFactory(options());
    const std::unique_ptr<DeckLinkController> first = factory();
    first->setupMockForTesting(std::nullopt, false);
    ASSERT_TRUE(first->startOutput());
    const std::unique_ptr<DeckLinkController> second = factory();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->isOutputting());
    EXPECT_FALSE(second->isDeckLinkAvailable());
    EXPECT_FALSE(second->initializeDeckLink());
}
