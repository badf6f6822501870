#include "devices/DeckLinkSDIReceiver.h"
#include "devices/RoutingManagerSnapshotSource.h"
#include "media/PixelBuffer.h"
#include "output/OutputRoutingManager.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"

#include <gtest/gtest.h>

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

TEST(DeckLinkSDIReceiver, WithoutAManagerIsUnavailableAndDropsFrames)
{
    devices::DeckLinkSDIReceiver receiver(nullptr);
    EXPECT_FALSE(receiver.isAvailable());
    receiver.takeFrame(media::PixelBuffer::create(4, 4, media::PixelFormat::bgra8));  // must not crash
}
