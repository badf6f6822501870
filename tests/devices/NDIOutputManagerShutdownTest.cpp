// The master renderer's shutdown at application exit does not wait for a
// pass in flight: the pass finishes later and its NDI slice is dropped,
// after the sender and the runtime have gone.

#include "NDITestRig.h"
#include "SinkTestDoubles.h"
#include "devices/MasterComposer.h"
#include "devices/NDIOutputManager.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/TextureCacheEntry.h"
#include "platform/ManualTickSource.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tv::devices {
namespace {

// Passes here never mix.
class RefusingComposer final : public MasterComposer {
public:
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

    void renderRegion(const model::CanvasDisplayConfig& display, std::shared_ptr<media::TextureCacheEntry>,
                      Completion completion, float, float, float, double timestamp) override
    {
        std::unique_lock guard(lock_);
        entered_ = true;
        changed_.notify_all();
        gaveUp_ = !changed_.wait_for(guard, kGiveUp, [this] { return open_; });
        guard.unlock();
        const auto slice = media::PixelBuffer::create(64, 36, media::PixelFormat::bgra8);
        completion(compositor::RegionOutput{display.id, slice, nullptr, timestamp, 64, 36});
    }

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

TEST(NDIOutputManagerShutdown, ReturnsWhileAPassIsInFlightAndDropsItsSliceLater)
{
    test::NDITestRig rig;
    GatedRegionRenderer regions;
    media::FrameBus bus{nullptr};
    auto ticks = std::make_shared<platform::ManualTickSource>();
    const auto defaults = platform::UserDefaults::temporary();
    const auto routing = std::make_shared<test::FakeRouting>();
    output::OutputRoutingSnapshot snapshot;
    snapshot.canvasDisplays = {test::output(QStringLiteral("Main"))};
    snapshot.ndiBoundOutputIndex = 0;
    routing->set(snapshot);

    NDIOutputManager::Options options;
    options.tickSource = ticks;
    options.hostClock = [] { return 100.0; };
    options.frameBus = &bus;
    options.composer = std::make_shared<RefusingComposer>();
    options.defaults = defaults.get();
    options.ndiLibrary = rig.provider();
    options.scheduler = &rig.scheduler;
    options.errors = &rig.errors.manager();
    options.ndiRouting.regionRenderer = &regions;
    options.ndiRouting.makeTexture = [](const std::shared_ptr<media::PixelBuffer>& buffer) {
        return std::make_shared<media::TextureCacheEntry>(buffer, std::make_shared<media::TextureCacheEntry::Slot>());
    };
    auto manager = std::make_unique<NDIOutputManager>(std::move(options));
    manager->attachRouting(routing);
    manager->setEnabled(true);

    ASSERT_TRUE(ticks->tick());
    regions.waitUntilEntered();  // the pass's slice is being cut
    manager->shutdown();
    EXPECT_FALSE(regions.gaveUp()) << "shutdown waited for the pass in flight";
    {
        const std::lock_guard guard(rig.fake.state().mutex);
        ASSERT_FALSE(rig.fake.state().calls.empty());
        EXPECT_EQ(rig.fake.state().calls.back(), "NDIlib_destroy");
    }

    regions.open();
    manager->waitForRenderQueue();
    const std::lock_guard guard(rig.fake.state().mutex);
    EXPECT_TRUE(rig.fake.state().videoSent.empty()) << "the late slice went out after shutdown";
    EXPECT_EQ(rig.fake.state().calls.back(), "NDIlib_destroy") << "the runtime was used after it ended";
}

}  // namespace
}  // namespace tv::devices
