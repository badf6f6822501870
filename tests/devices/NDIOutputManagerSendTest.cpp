// The master renderer with NDI output on a fake runtime: switching, the
// video of each pass, the program audio's measurement and the exit.

#include "devices/ndi/NDITestRig.h"
#include "SinkTestDoubles.h"
#include "devices/KeyFillProcessor.h"
#include "devices/KeyFillReference.h"
#include "media/GpuTestDevice.h"
#include "media/TextureCacheEntry.h"
#include "audio/MixerTapReceiver.h"
#include "devices/MasterComposer.h"
#include "devices/NDIOutputManager.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "model/ActiveBuffer.h"
#include "platform/ManualTickSource.h"
#include "platform/NDISharedSender.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tv::devices {
namespace {

// Passes here never mix: a composer call is a test failure.
class RefusingComposer final : public MasterComposer {
public:
    // Still calls completion with a null buffer after the failure, so the caller is not left
    // waiting for a frame.
    void compose(const compositor::Compositor::Inputs&, std::shared_ptr<media::PixelBuffer>, bool,
                 Completion completion) override
    {
        ADD_FAILURE() << "unexpected compose";
        completion(nullptr, false);
    }
};

// Cuts a slice only once the test opens the gate, holding the slicing queue
// meanwhile as a slow GPU cut would. It gives up after kGiveUp so a
// shutdown that waits for it cannot hang the test.
class GatedRegionRenderer final : public compositor::RegionRenderer {
public:
    static constexpr std::chrono::seconds kGiveUp{10};

    // Runs on the slicing queue. It marks itself entered and wakes waiters, then blocks until
    // open() or kGiveUp and records whether it timed out. It then completes with a fixed 64x36
    // slice stamped with the display id and timestamp.
    void renderRegion(const model::CanvasDisplayConfig& display, std::shared_ptr<media::TextureCacheEntry>,
                      Completion completion, float, float, float, double timestamp) override
    {
        std::unique_lock guard(lock_);
        entered_ = true;
        changed_.notify_all();
        // wait_for with a predicate returns false only when kGiveUp elapsed with open_ still
        // false.
        gaveUp_ = !changed_.wait_for(guard, kGiveUp, [this] { return open_; });
        // Unlocked before the slice is built and completion runs, so that work does not hold the
        // lock that open() and gaveUp() take.
        guard.unlock();
        const auto slice = media::PixelBuffer::create(64, 36, media::PixelFormat::bgra8);
        completion(compositor::RegionOutput{display.id, slice, nullptr, timestamp, 64, 36});
    }

    // Blocks the test until a pass is inside the cut, so a shutdown that follows starts with that
    // pass in flight.
    void waitUntilEntered()
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return entered_; });
    }
    void open()
    {
        const std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // True means the cut waited the full kGiveUp, which is what a shutdown that waited for the
    // pass would cause.
    [[nodiscard]] bool gaveUp()
    {
        const std::lock_guard guard(lock_);
        return gaveUp_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
    bool gaveUp_ = false;
};

class NDIMasterSend : public ::testing::Test {
protected:
    // Starts with the scripted renderer. Tests that need the gated renderer or a splitter call
    // makeManager again.
    NDIMasterSend() { makeManager(regions); }

    // A new manager (the previous one shut down first) that cuts its NDI
    // slices with `regionRenderer` and splits key outputs with `splitter`.
    void makeManager(compositor::RegionRenderer& regionRenderer)
    {
        // The old manager is shut down and destroyed before its replacement is built on the same
        // rig, bus and routing.
        if (manager) {
            manager->shutdown();
            manager.reset();
        }
        // Each manager gets a fresh tick source, because a shut-down manager's source refuses
        // ticks, as the shutdown test checks.
        ticks = std::make_shared<platform::ManualTickSource>();
        NDIOutputManager::Options options;
        options.tickSource = ticks;
        options.hostClock = [this] { return clock.load(); };
        options.frameBus = &bus;
        options.composer = std::make_shared<RefusingComposer>();
        options.defaults = defaults.get();
        options.ndiLibrary = rig.provider();
        options.scheduler = &rig.scheduler;
        options.errors = &rig.errors.manager();
        options.ndiRouting.regionRenderer = &regionRenderer;
        // Null unless a test sets splitter before calling makeManager, as the key test does.
        options.ndiRouting.splitter = splitter.get();
        // Stands for the canvas without a GPU: the scripted renderer never samples it.
        options.ndiRouting.makeTexture = [](const std::shared_ptr<media::PixelBuffer>& buffer) {
            return std::make_shared<media::TextureCacheEntry>(buffer,
                                                              std::make_shared<media::TextureCacheEntry::Slot>());
        };
        manager = std::make_unique<NDIOutputManager>(std::move(options));
        // bind() later changes this same FakeRouting object, and the attached manager sees each
        // new snapshot.
        manager->attachRouting(routing);
    }

    // Two outputs, the one at `index` bound to NDI (none: unbound).
    void bind(std::optional<qint64> index, std::optional<QString> signalType = std::nullopt)
    {
        // Output index 0 is "Main" and index 1 is "Side". Any other index binds nothing that
        // exists.
        output::OutputRoutingSnapshot snapshot;
        snapshot.canvasDisplays = {tv::test::output(QStringLiteral("Main"), signalType),
                                   tv::test::output(QStringLiteral("Side"), signalType)};
        snapshot.ndiBoundOutputIndex = index;
        routing->set(snapshot);
    }
    // One pass, run until its slice was sent or dropped on the render queue.
    void passAndSend() { tick(); }
    // Tests that already shut down reach here as well, so a second shutdown call has to be
    // harmless.
    ~NDIMasterSend() override
    {
        if (manager)
            manager->shutdown();
    }

    void tick()
    {
        // A failed ASSERT here returns from tick() only, so the calling test carries on after
        // recording the failure.
        ASSERT_TRUE(ticks->tick());
        manager->waitForRenderQueue();
    }
    std::size_t videoCount()
    {
        // The fake records sent frames under its own mutex, so the count is read under that mutex
        // too.
        const std::lock_guard guard(rig.fake.state().mutex);
        return rig.fake.state().videoSent.size();
    }

    tv::test::NDITestRig rig;
    tv::test::ScriptedRegionRenderer regions;
    std::shared_ptr<tv::test::FakeRouting> routing = std::make_shared<tv::test::FakeRouting>();
    std::shared_ptr<KeyFillProcessor> splitter;
    std::atomic<double> clock{100.0};
    media::FrameBus bus{nullptr};
    std::shared_ptr<platform::ManualTickSource> ticks = std::make_shared<platform::ManualTickSource>();
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    std::unique_ptr<NDIOutputManager> manager;
};

TEST_F(NDIMasterSend, TheSliceBoundToNDIGoesOutAtItsOwnSizeOnlyWhileOutputIsOn)
{
    // Binds "Side" while output is still off, with a 1280x720 slice queued for the cut.
    bind(1);
    regions.push(media::PixelBuffer::create(1280, 720, media::PixelFormat::bgra8));
    passAndSend();
    EXPECT_EQ(videoCount(), 0u);  // off: no sender, no cut, no send
    EXPECT_EQ(regions.calls.load(), 0);
    // While disabled, the NDI library was never loaded.
    EXPECT_EQ(rig.loads, 0);
    manager->setEnabled(true);
    passAndSend();
    ASSERT_EQ(videoCount(), 1u);
    // The frame keeps the slice's own 1280x720 size, and it went out through the manager's current
    // sender.
    const tv::test::FakeNDISentVideo first = rig.fake.state().videoSent.front();
    EXPECT_EQ(first.frame.xres, 1280);
    EXPECT_EQ(first.frame.yres, 720);
    EXPECT_EQ(first.sender, manager->ndiSender().currentSender());
    manager->setEnabled(false);
    passAndSend();
    EXPECT_EQ(videoCount(), 1u);
    // Turning output off is stored in the defaults under ndiOutputEnabled.
    EXPECT_EQ(defaults->boolValue(QStringLiteral("ndiOutputEnabled")), false);
}

TEST_F(NDIMasterSend, NoOutputBoundOrAnIndexOutsideTheOutputsSendsNothing)
{
    manager->setEnabled(true);
    // Binds no index, index 3 (past the two outputs) and index -1 in turn. Each must send nothing
    // and cut nothing, so the calls count stays at 0 across all three.
    for (const std::optional<qint64> index : {std::optional<qint64>(), std::optional<qint64>(3),
                                              std::optional<qint64>(-1)}) {
        bind(index);
        regions.push(media::PixelBuffer::create(64, 36, media::PixelFormat::bgra8));
        passAndSend();
        EXPECT_EQ(videoCount(), 0u) << index.value_or(-99);
        EXPECT_EQ(regions.calls.load(), 0);
    }
}

TEST_F(NDIMasterSend, FailedCutResendsTheLastGoodSlice)
{
    manager->setEnabled(true);
    bind(0);
    const auto good = media::PixelBuffer::create(64, 36, media::PixelFormat::bgra8);
    // A marker in the first byte lets the second send be recognised as this same slice.
    good->data()[0] = 0x5a;
    regions.push(good);
    passAndSend();
    passAndSend();  // the script is empty: the cut fails
    // The failed cut still yields a send, and it carries the marker of the last good slice.
    ASSERT_EQ(videoCount(), 2u);
    EXPECT_EQ(rig.fake.state().videoSent[1].firstBytes.front(), 0x5a);
}

TEST_F(NDIMasterSend, KeyOutputSendsTheKeyPictureOfItsSlice)
{
    // The key split runs on a GPU device, so without one the test is skipped.
    const std::shared_ptr<platform::GpuDevice> device = tv::test::gpu::sharedTestDevice();
    if (!device)
        GTEST_SKIP() << "no GPU device (no display)";
    splitter = std::make_shared<KeyFillProcessor>(device);
    // Rebuilt so the splitter now set is passed in the manager's options.
    makeManager(regions);  // a renderer that splits on the GPU
    // Makes the fake keep the sent bytes, so their content can be compared.
    rig.fake.state().recordFrameBytes = true;
    manager->setEnabled(true);
    bind(0, QStringLiteral("key"));
    auto slice = media::PixelBuffer::create(8, 4, media::PixelFormat::bgra8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = slice->row(y) + x * 4;
            // Alpha ramps from 0 at (0, 0) to 30 × 7 + 10 × 3 = 240 at (7, 3), staying within a
            // byte. Each colour channel is at most the alpha.
            const int alpha = 30 * x + 10 * y;
            p[0] = std::uint8_t(alpha / 4);
            p[1] = std::uint8_t(alpha / 2);
            p[2] = std::uint8_t(alpha);
            p[3] = std::uint8_t(alpha);
        }
    slice->markModified();
    regions.push(slice);
    tick();
    // The GPU split finishes asynchronously, so the test polls for up to 60 seconds, draining the
    // queue on each poll.
    ASSERT_TRUE(tv::test::waitUntil([this] {
        manager->waitForRenderQueue();
        return videoCount() == 1;
    }, std::chrono::seconds(60)));
    // The key picture computed on the CPU from the same slice is the expected result.
    const auto key = keyFillReference(*slice, KeyFillProcessor::Split::key);
    const tv::test::FakeNDISentVideo sent = rig.fake.state().videoSent.front();
    // 8 × 4 pixels × 4 bytes = 128. Rows are compared 32 bytes at a time, so the sent bytes must
    // have no row padding.
    ASSERT_EQ(sent.bytes.size(), 8u * 4u * 4u);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(sent.bytes.data() + y * 32, key->row(y), 32), 0) << y;
}

TEST_F(NDIMasterSend, ProgramAudioGapToTheLastProgramFrameIsPublishedOnTheMainThread)
{
    manager->setEnabled(true);
    std::vector<double> published;
    QObject::connect(manager.get(), &NDIOutputManager::measuredAVSyncGapMsChanged,
                     [&published](double gap) { published.push_back(gap); });
    // The frame is stamped 99.880 while the clock reads 100.0, so the expected gap is (100.0 −
    // 99.880) × 1000 = 120 ms.
    manager->submitProgramFrame(media::PixelBuffer::create(16, 8, media::PixelFormat::bgra8), model::ActiveBuffer::a,
                                99.880, 1);
    // Two frames in two planar channels. The sent audio is interleaved left, right, left, right,
    // giving {1, 3, 2, 4}.
    const float left[2] = {1, 2};
    const float right[2] = {3, 4};
    const float* planes[2] = {left, right};
    audio::MixerTapBlock block;
    block.channels = planes;
    block.frameCount = 2;
    block.sampleRate = 48000.0;
    manager->audioReceiver()->sendAudio(block, {});
    // The gap is published on the main thread, so events must be pumped before the handler has
    // run.
    tv::test::pumpEvents();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_NEAR(published[0], 120.0, 1e-6);
    EXPECT_NEAR(manager->measuredAVSyncGapMs(), 120.0, 1e-6);
    ASSERT_EQ(rig.fake.state().audioSent.size(), 1u);
    EXPECT_EQ(rig.fake.state().audioSent[0].samples, (std::vector<float>{1, 3, 2, 4}));
}

// After one send, shutdown must free the CPU buffer, clear the shared sender and refuse further
// ticks. The fake's last two calls must be the sender's destroy followed by the runtime's.
TEST_F(NDIMasterSend, ShutdownStopsThePassesThenFreesBuffersDestroysTheSenderAndEndsTheRuntime)
{
    manager->setEnabled(true);
    bind(0);
    regions.push(media::PixelBuffer::create(64, 36, media::PixelFormat::bgra8));
    tick();
    ASSERT_EQ(videoCount(), 1u);
    ASSERT_GT(manager->ndiVideoSender().cpuBufferSize(), 0u);
    manager->shutdown();
    EXPECT_EQ(manager->ndiVideoSender().cpuBufferSize(), 0u);
    EXPECT_EQ(platform::ndiSharedSender(), nullptr);
    EXPECT_FALSE(ticks->tick());  // the timer no longer takes ticks
    EXPECT_EQ(videoCount(), 1u);
    const std::lock_guard guard(rig.fake.state().mutex);
    const auto& calls = rig.fake.state().calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "NDIlib_send_destroy");
    EXPECT_EQ(calls.back(), "NDIlib_destroy");
}

// A slow pass (here its NDI cut) is not waited for at exit: shutdown
// returns with the pass in flight, and the slice it cuts later is dropped
// without touching the sender or the runtime that have gone.
TEST_F(NDIMasterSend, ShutdownReturnsWhileAPassIsInFlightAndDropsItsSliceLater)
{
    GatedRegionRenderer gated;
    makeManager(gated);
    manager->setEnabled(true);
    bind(0);
    // Ticks directly rather than through tick(), which would wait on a render queue that is stuck
    // in the gate.
    ASSERT_TRUE(ticks->tick());
    gated.waitUntilEntered();
    manager->shutdown();
    // Had shutdown waited for the pass, the gate would have timed out after kGiveUp and gaveUp
    // would be true.
    EXPECT_FALSE(gated.gaveUp()) << "shutdown waited for the pass in flight";
    {
        const std::lock_guard guard(rig.fake.state().mutex);
        ASSERT_FALSE(rig.fake.state().calls.empty());
        EXPECT_EQ(rig.fake.state().calls.back(), "NDIlib_destroy");
    }
    // Releases the pass after the runtime has ended. Its slice must be dropped without any NDI
    // call.
    gated.open();
    manager->waitForRenderQueue();
    EXPECT_EQ(videoCount(), 0u) << "the late slice went out after shutdown";
    {
        const std::lock_guard guard(rig.fake.state().mutex);
        EXPECT_EQ(rig.fake.state().calls.back(), "NDIlib_destroy") << "the runtime was used after it ended";
    }
    // The manager refers to the local gated renderer, so it is destroyed here while that renderer
    // still exists.
    manager.reset();  // before `gated`
}

TEST_F(NDIMasterSend, FailoverStateIsForwardedFromTheSender)
{
    // Sender creation fails, and two seconds on the fake scheduler let the manager reach failover.
    rig.fake.state().sendCreateSucceeds = false;
    std::vector<bool> changes;
    QObject::connect(manager.get(), &NDIOutputManager::ndiFailoverActiveChanged,
                     [&changes](bool active) { changes.push_back(active); });
    manager->setEnabled(true);
    rig.scheduler.advance(std::chrono::seconds(2));
    EXPECT_TRUE(manager->ndiFailoverActive());
    rig.fake.state().sendCreateSucceeds = true;
    // Creation succeeds again, so after the retry the signal must have reported exactly true and
    // then false.
    manager->retryNow();
    rig.scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tv::devices
