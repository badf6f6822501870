#include "devices/sdi/DeckLinkSDIReceiver.h"
#include "devices/RoutingManagerSnapshotSource.h"
#include "media/PixelBuffer.h"
#include "output/DeckLinkController.h"
#include "output/DeckLinkSDIManager.h"
#include "output/DisplaySleepInhibitor.h"
#include "output/MockDeckLinkOutput.h"
#include "output/OutputRoutingManager.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <thread>

using namespace tv;

TEST(RoutingManagerSnapshotSource, ReadsTheManagersCurrentSnapshot)
{
    const std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    test::IsolatedErrorManager errors;
    output::OutputRoutingManager::Options options;
    options.defaults = defaults.get();
    options.errorManager = &errors.manager();
    output::OutputRoutingManager manager(options);
    const devices::RoutingManagerSnapshotSource source(manager);
    ASSERT_TRUE(source.routingSnapshot());
    EXPECT_EQ(source.routingSnapshot(), manager.currentSnapshot());
}

TEST(DeckLinkSDIReceiver, SchedulesOnTheCallingThreadAndGoesQuietWithItsManager)
{
    const std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    test::IsolatedErrorManager errors;
    test::ManualStepScheduler scheduler;
    output::DisplaySleepInhibitor inhibitor{QDBusConnection::sessionBus(),
                                            QStringLiteral("org.tessaro.test.NoScreenSaver")};
    output::DeckLinkSDIManager::Options options;
    options.makeController = [&defaults] {
        output::DeckLinkController::Options controllerOptions;
        controllerOptions.defaults = defaults.get();
        auto controller = std::make_unique<output::DeckLinkController>(controllerOptions);
        (void)controller->setupMockForTesting(QStringLiteral("720p60"), false);
        return controller;
    };
    options.scheduler = &scheduler;
    options.errorManager = &errors.manager();
    options.sleepInhibitor = &inhibitor;
    auto manager = std::make_unique<output::DeckLinkSDIManager>(options);
    manager->startOutput(output::DeckLinkSDIManager::kPlayoutReason);
    devices::DeckLinkSDIReceiver receiver(*manager);
    ASSERT_TRUE(receiver.isAvailable());

    // As the sink's queue does: the frame is on the card when the call returns.
    const auto frame = media::PixelBuffer::create(1280, 720, media::PixelFormat::bgra8);
    std::thread([&] { receiver.takeFrame(frame); }).join();
    qsizetype scheduled = 0;
    manager->inspectMockCard([&](const output::MockDeckLinkOutput* card) {
        scheduled = card ? card->scheduledFrames().size() : 0;
    });
    EXPECT_EQ(scheduled, 4);  // three prerolled, then the frame

    manager.reset();
    EXPECT_FALSE(receiver.isAvailable());
    receiver.takeFrame(frame);  // nothing left to reach: must not crash
}
