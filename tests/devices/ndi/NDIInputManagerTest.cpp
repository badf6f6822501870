/*
 * Checks NDIInputManager against the FakeNDIRuntimeLibrary runtime, which lists two sources,
 * records the receivers it creates and destroys, and hands scripted captures to the manager's
 * capture loop. The fixture gives the manager the library, an isolated error manager and an atomic
 * clock through Options. Tests queue frames under the runtime's mutex and wait, up to
 * kNDIInputManagerPatience, for the capture thread to reach a given state. The later tests make
 * the finder wait, so that a connect runs on a worker while the main thread disconnects, connects
 * again or ends the runtime through NDIInputRegistry.
 */
#include "FakeNDIRuntimeLibrary.h"
#include "devices/ndi/NDIInputManager.h"
#include "devices/ndi/NDIInputRegistry.h"
#include "devices/ndi/NDIReceiveLibrary.h"
#include "media/PixelBuffer.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tv::devices {
namespace {

using test::FakeNDICapture;

// Builds a scripted video capture. With stride 0 each row is sized at width × 4 bytes, so a 4 × 2
// frame gets 32 bytes; any smaller size is raised to 16 bytes.
FakeNDICapture videoFrame(int width, int height, std::uint8_t fill, std::int32_t stride = 0,
                          NDIFourCC fourCC = NDIFourCC::BGRA)
{
    FakeNDICapture capture;
    capture.type = static_cast<std::int32_t>(NDIFrameType::video);
    capture.xres = width;
    capture.yres = height;
    capture.fourCC = static_cast<std::uint32_t>(fourCC);
    capture.lineStride = stride;
    const int rowBytes = stride > 0 ? stride : width * 4;
    // A frame of no pixels still carries data, as the runtime's do.
    capture.bytes.assign(std::max<std::size_t>(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height), 16),
                         fill);
    return capture;
}

// Generous: the capture thread may wait long for a CPU on a loaded machine;
// a wait ends as soon as its condition holds.
constexpr std::chrono::seconds kNDIInputManagerPatience{60};

class NDIInput : public ::testing::Test {
protected:
    NDIInput()
    {
        // FakeNDIRuntimeLibrary resets the runtime when it opens it, so the two sources set here
        // make up each test's whole source list.
        fake.state().sources = {{"Cam A", "10.0.0.1:5961"}, {"Cam B", "10.0.0.2:5961"}};
    }

    std::shared_ptr<NDIInputManager> make(const NDIReceiveLibrary& lib)
    {
        NDIInputManager::Options options;
        // The library is captured by reference, so it must outlive the manager built from it.
        options.library = [&lib]() -> const NDIReceiveLibrary& { return lib; };
        options.errors = &errors.manager();
        // The manager reads time only from this atomic, so a test moves time by storing to clock
        // while the capture thread runs.
        options.clock = [this] { return clock.load(); };
        return NDIInputManager::create(std::move(options));
    }
    void script(FakeNDICapture capture)
    {
        // The capture thread takes entries from this queue, so pushes happen under the runtime's
        // mutex.
        const std::lock_guard guard(fake.state().mutex);
        fake.state().captures.push_back(std::move(capture));
    }
    int captures()
    {
        const std::lock_guard guard(fake.state().mutex);
        return fake.state().capturesCalled;
    }
    // Waits until the loop has captured `n` more times.
    void letLoopRun(int n = 3)
    {
        // The count is read before waiting for n more capture calls, so the loop has surely run
        // after any clock change made before this call.
        const int start = captures();
        ASSERT_TRUE(test::waitUntil([&] { return captures() >= start + n; }, kNDIInputManagerPatience));
    }
    bool scriptDrained()
    {
        const std::lock_guard guard(fake.state().mutex);
        // An empty queue means the capture thread has taken every scripted frame.
        return fake.state().captures.empty();
    }
    QStringList reports()
    {
        test::pumpEvents();
        QStringList list;
        for (const auto& entry : errors.history())
            list.append(entry.message);
        return list;
    }

    test::FakeNDIRuntimeLibrary fake;
    NDIReceiveLibrary lib{{fake.path()}};
    test::IsolatedErrorManager errors;
    std::atomic<double> clock{10.0};
};

// Source names must match exactly, case included, so "cam a" fails but is kept as the desired
// name. A successful connect creates a receiver with the given receiver name and source.
TEST_F(NDIInput, ConnectsToTheSourceWithExactlyThatName)
{
    auto input = make(lib);
    EXPECT_FALSE(input->connect(QStringLiteral("cam a"), QStringLiteral("Tessaro Vanta")));
    EXPECT_FALSE(input->connectedSourceName());
    EXPECT_EQ(input->desiredSourceName(), QStringLiteral("cam a"));
    ASSERT_TRUE(input->connect(QStringLiteral("Cam B"), QStringLiteral("Tessaro Vanta")));
    EXPECT_EQ(input->connectedSourceName(), QStringLiteral("Cam B"));
    EXPECT_EQ(fake.state().receiverNames.back(), "Tessaro Vanta");
    EXPECT_EQ(fake.state().receiverSources.back(), "Cam B");
    EXPECT_EQ(input->availableSources(0), (QStringList{QStringLiteral("Cam A"), QStringLiteral("Cam B")}));
    // Another connect disconnects first; failing leaves the input idle.
    EXPECT_FALSE(input->connect(QStringLiteral("Cam C"), QStringLiteral("Tessaro Vanta")));
    // The Cam B receiver was destroyed before the failed search began, so one receiver is gone and
    // nothing stays connected.
    EXPECT_EQ(fake.state().receiversDestroyed, 1);
    EXPECT_FALSE(input->connectedSourceName());
    EXPECT_EQ(input->desiredSourceName(), QStringLiteral("Cam C"));
}

// The 4 × 2 BGRA frame has stride 0, so row 1's last byte is at offset 15, which is 4 × 4 − 1. The
// UYVY frame is not copied, and the zero-width frame goes back to the runtime uncopied. The 6 × 3
// frame uses 40-byte rows, wider than its 24 pixel bytes.
TEST_F(NDIInput, FramesAreCopiedWithTheirStrideAndOnlyFourByteLayoutsAreRead)
{
    auto input = make(lib);
    ASSERT_TRUE(input->connect(QStringLiteral("Cam A"), QStringLiteral("Tessaro Vanta")));
    script(videoFrame(4, 2, 0x11));           // stride 0: width × 4
    ASSERT_TRUE(test::waitUntil([&] { return input->latestFrame() != nullptr; }, kNDIInputManagerPatience));
    auto frame = input->latestFrame();
    EXPECT_EQ(frame->width(), 4);
    EXPECT_EQ(frame->row(1)[15], 0x11);

    // A 4:2:2 frame with stride 0 was read as 4 bytes a pixel, past its end.
    script(videoFrame(4, 2, 0x22, 0, NDIFourCC::UYVY));
    script(videoFrame(0, 2, 0x33));           // zero width: handed back, not copied
    script(videoFrame(6, 3, 0x44, 40));       // a new size with padded rows
    // The wait reads latestFrame()->width() directly, which relies on the 4-wide frame staying in
    // place while the UYVY and zero-width frames go by.
    ASSERT_TRUE(test::waitUntil([&] { return input->latestFrame()->width() == 6; }, kNDIInputManagerPatience));
    frame = input->latestFrame();
    EXPECT_EQ(frame->height(), 3);
    // Offset 23 is the last byte of pixel 5 in row 2, so it shows that row 2 was copied starting
    // from its 40-byte stride.
    EXPECT_EQ(frame->row(2)[23], 0x44);
    input->disconnect(false);
    EXPECT_EQ(fake.state().framesFreed, 4);  // every frame with data went back
    EXPECT_FALSE(input->latestFrame());
}

// The bytes 10 20 30 40 come out as 30 20 10 40: the first and third bytes swap, while the second
// and fourth stay put.
TEST_F(NDIInput, RGBAFramesAreSwappedIntoBGRA)
{
    auto input = make(lib);
    ASSERT_TRUE(input->connect(QStringLiteral("Cam A"), QStringLiteral("Tessaro Vanta")));
    FakeNDICapture capture = videoFrame(1, 1, 0, 0, NDIFourCC::RGBA);
    capture.bytes = {0x10, 0x20, 0x30, 0x40};
    script(capture);
    ASSERT_TRUE(test::waitUntil([&] { return input->latestFrame() != nullptr; }, kNDIInputManagerPatience));
    const std::uint8_t* p = input->latestFrame()->row(0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0x30, 0x20, 0x10, 0x40}));
}

TEST_F(NDIInput, DropIsReportedOnceAfterMoreThanOneAndAHalfSecondsAndClearedByTheNextFrame)
{
    auto input = make(lib);
    ASSERT_TRUE(input->connect(QStringLiteral("Cam A"), QStringLiteral("Tessaro Vanta")));
    script(videoFrame(2, 2, 1));
    ASSERT_TRUE(test::waitUntil([&] { return input->latestFrame() != nullptr; }, kNDIInputManagerPatience));
    // The first frame arrived at clock 10. At exactly 10 + kDropSeconds the signal is not yet
    // dropped, because the gap must be larger than kDropSeconds.
    clock = 10.0 + NDIInputManager::kDropSeconds;  // exactly 1.5 s: no drop yet
    letLoopRun();
    EXPECT_FALSE(input->isSignalDropped());
    EXPECT_TRUE(reports().isEmpty());
    // At 11.6, 1.6 s after the frame, the signal drops, the latest frame is cleared and one report
    // in the ndiConnectionLost category raises a banner. The extra loop runs show that staying
    // dropped adds no further reports.
    clock = 11.6;
    ASSERT_TRUE(test::waitUntil([&] { return input->isSignalDropped(); }, kNDIInputManagerPatience));
    letLoopRun();
    EXPECT_FALSE(input->latestFrame());
    EXPECT_EQ(reports(), QStringList{QStringLiteral("NDI video signal dropped for 'Cam A'. Waiting for stream...")});
    EXPECT_EQ(errors.history().front().category, diagnostics::KnownErrorCategory::ndiConnectionLost);
    ASSERT_TRUE(errors.manager().activeBanner());

    // A new frame clears the drop and the banner, and the report list still holds only the first
    // report.
    script(videoFrame(2, 2, 2));
    ASSERT_TRUE(test::waitUntil([&] { return !input->isSignalDropped() && input->latestFrame(); }, kNDIInputManagerPatience));
    test::pumpEvents();
    EXPECT_FALSE(errors.manager().activeBanner());
    EXPECT_EQ(reports().size(), 1);
}

TEST_F(NDIInput, ZeroSizeFramesKeepTheSignalAlive)
{
    auto input = make(lib);
    ASSERT_TRUE(input->connect(QStringLiteral("Cam A"), QStringLiteral("Tessaro Vanta")));
    // The zero-size frame arrives at 11.4. The drop time counts from the last frame, zero-size
    // frames included, not from the connect.
    clock = 11.4;
    script(videoFrame(0, 0, 1));
    // Waiting for the queue to empty ensures the frame was taken at 11.4, before the clock moves
    // on.
    ASSERT_TRUE(test::waitUntil([&] { return scriptDrained(); }, kNDIInputManagerPatience));
    letLoopRun();
    clock = 12.8;  // 1.4 s after the zero-size frame, 2.8 s after connect
    letLoopRun();
    EXPECT_FALSE(input->isSignalDropped());
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(NDIInput, MissingRuntimeConnectsNothingAndListsNothing)
{
    // A runtime path that does not open makes connect fail, and unlike a failed search no desired
    // name is kept; even a 1200 wait lists nothing.
    const NDIReceiveLibrary missing({QStringLiteral("/nonexistent/libndi.so")});
    auto input = make(missing);
    EXPECT_FALSE(input->connect(QStringLiteral("Cam A"), QStringLiteral("Tessaro Vanta")));
    EXPECT_FALSE(input->desiredSourceName());
    EXPECT_TRUE(input->availableSources(1200).isEmpty());
}

TEST_F(NDIInput, RuntimeEndRegistryDisconnectsAndJoinsLiveInputs)
{
    auto input = make(lib);
    ASSERT_TRUE(input->connect(QStringLiteral("Cam A"), QStringLiteral("Tessaro Vanta")));
    // disconnectAll reaches this manager's live connection and destroys its receiver.
    NDIInputRegistry::disconnectAll();
    EXPECT_FALSE(input->connectedSourceName());
    EXPECT_EQ(fake.state().receiversDestroyed, 1);
}

// A connect that searches (the source absent, the finder waiting as the
// runtime's does), on a worker as composition playback runs it.
class SearchingConnect {
public:
    // The thread starts in the initializer list; runtime_ and result_ are declared before thread_,
    // so they are ready before the worker runs.
    SearchingConnect(std::shared_ptr<NDIInputManager> input, test::FakeNDIRuntimeState& runtime)
        : runtime_(runtime), thread_([this, input = std::move(input)] { result_ = input->connect(QStringLiteral("Cam Z"), QStringLiteral("Tessaro Vanta")); })
    {
    }
    // Joining in the destructor keeps a failed assertion's early return from destroying a joinable
    // std::thread, which would call std::terminate.
    ~SearchingConnect() { join(); }
    // The search has begun and waits.
    bool searching()
    {
        return test::waitUntil(
            [&] {
                const std::lock_guard guard(runtime_.mutex);
                // findersWaiting becomes 1 once the worker's search blocks in the finder.
                return runtime_.findersWaiting == 1;
            },
            kNDIInputManagerPatience);
    }
    // The source appears: the waiting search finds it.
    void sourceAppears()
    {
        {
            const std::lock_guard guard(runtime_.mutex);
            runtime_.sources.push_back({"Cam Z", "10.0.0.26:5961"});
        }
        // The notify comes after the lock is released, so the finder it wakes can take the mutex
        // at once.
        runtime_.sourcesChanged.notify_all();
    }
    bool join()
    {
        // The join orders the worker's write of result_ before this read, and calling join again
        // returns the same value.
        if (thread_.joinable())
            thread_.join();
        return result_;
    }

private:
    test::FakeNDIRuntimeState& runtime_;
    bool result_ = false;
    std::thread thread_;
};

// Regression: a disconnect (a composition released) waited for a connect's
// whole search, and composition playback connected on the main thread.
// Long enough that a search waits for its source on a loaded machine.
constexpr std::uint32_t kSearchLimitMs = 60000;

// The worker's connect blocks in the finder, and disconnect must return while it still waits. When
// Cam Z appears, the search finishes and creates a receiver. The overtaken connect must then
// return false, destroy that receiver and start no capture thread, leaving both the connected and
// the desired name empty.
TEST_F(NDIInput, ADisconnectDuringTheSearchNeverWaitsAndTheOvertakenConnectLeavesNothingRunning)
{
    fake.state().finderWaits = true;
    fake.state().finderWaitLimitMs = kSearchLimitMs;
    auto input = make(lib);
    SearchingConnect connect(input, fake.state());
    ASSERT_TRUE(connect.searching());
    input->disconnect(false);  // returns while the finder still waits
    {
        const std::lock_guard guard(fake.state().mutex);
        EXPECT_EQ(fake.state().findersWaiting, 1);
    }
    connect.sourceAppears();
    EXPECT_FALSE(connect.join()) << "a connect overtaken by a disconnect installed its receiver";
    const std::lock_guard guard(fake.state().mutex);
    EXPECT_EQ(fake.state().receiverSources, std::vector<std::string>{"Cam Z"});
    EXPECT_EQ(fake.state().receiversDestroyed, 1) << "the overtaken receiver was left behind";
    EXPECT_EQ(fake.state().capturesCalled, 0) << "a capture thread ran for it";
    EXPECT_FALSE(input->connectedSourceName());
    EXPECT_FALSE(input->desiredSourceName());
}

// Once the first search is waiting, the finder stops waiting, so the second connect finds Cam A at
// once and wins. When Cam Z then appears, the first connect creates its receiver but returns false
// and destroys it, so Cam A stays connected and only Cam Z's receiver is destroyed.
TEST_F(NDIInput, ALaterConnectWinsOverOneStillSearching)
{
    fake.state().finderWaits = true;
    fake.state().finderWaitLimitMs = kSearchLimitMs;
    auto input = make(lib);
    SearchingConnect first(input, fake.state());
    ASSERT_TRUE(first.searching());
    {
        const std::lock_guard guard(fake.state().mutex);
        fake.state().finderWaits = false;  // the second search finds Cam A at once
    }
    ASSERT_TRUE(input->connect(QStringLiteral("Cam A"), QStringLiteral("Tessaro Vanta")));
    first.sourceAppears();
    EXPECT_FALSE(first.join());
    EXPECT_EQ(input->connectedSourceName(), QStringLiteral("Cam A"));
    const std::lock_guard guard(fake.state().mutex);
    EXPECT_EQ(fake.state().receiverSources, (std::vector<std::string>{"Cam A", "Cam Z"}));
    EXPECT_EQ(fake.state().receiversDestroyed, 1);
}

// The runtime ends after every search that uses it, and nothing connects
// to it afterwards. The search here ends by its own time-out (1.5 s).
TEST_F(NDIInput, TheRuntimesEndWaitsForASearchInFlightAndLaterConnectsFindNothing)
{
    // No wait limit is set, so the search ends by the finder's own time-out. disconnectAll must
    // not return before then, which is why findersWaiting reads 0 straight after it. Afterwards,
    // the waiting connect and a fresh one both fail without creating any receiver.
    fake.state().finderWaits = true;
    auto input = make(lib);
    SearchingConnect connect(input, fake.state());
    ASSERT_TRUE(connect.searching());
    int waitingWhenEnded = -1;
    std::thread end([&] {
        NDIInputRegistry::disconnectAll();
        const std::lock_guard guard(fake.state().mutex);
        waitingWhenEnded = fake.state().findersWaiting;
    });
    end.join();
    EXPECT_EQ(waitingWhenEnded, 0) << "the runtime's end did not wait for the search";
    EXPECT_FALSE(connect.join());
    EXPECT_FALSE(input->connect(QStringLiteral("Cam A"), QStringLiteral("Tessaro Vanta")));
    const std::lock_guard guard(fake.state().mutex);
    EXPECT_TRUE(fake.state().receiverSources.empty());
}

}  // namespace
}  // namespace tv::devices
