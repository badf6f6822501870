// The in-memory frame-sharing backend that unit tests drive: servers it
// makes are listed and reach its clients, and the failures tests inject
// happen as scripted.

#include "platform/InProcessFrameShare.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace tv::platform;

TEST(InProcessFrameShare, ServersAreListedWhileTheyLiveAndSendOpaqueFramesToClients)
{
    auto backend = InProcessFrameShare::create();
    QObject context;
    std::vector<FrameShare::DirectoryEvent> events;
    auto handle = backend->directory().observe(
        &context, [&](FrameShare::DirectoryEvent event, const FrameShareDescription&) { events.push_back(event); });
    auto server = backend->createServer(QStringLiteral("Out"), QStringLiteral("App"), QStringLiteral("U"), nullptr);
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(backend->directory().servers().size(), 1u);
    int calls = 0;
    auto client = backend->createClient(backend->directory().servers()[0], [&] { ++calls; });
    ASSERT_TRUE(client->isValid());

    const std::uint8_t pixels[] = {1, 2, 3, 0, 4, 5, 6, 7, 99, 99};  // one row of 2 pixels, padded to 10 bytes
    ASSERT_TRUE(server->publish(pixels, 2, 1, sizeof pixels));
    auto frame = client->newestFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pixels, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    EXPECT_EQ(calls, 1);

    server.reset();
    EXPECT_TRUE(backend->directory().servers().empty());
    EXPECT_FALSE(client->isValid());
    EXPECT_EQ(events, (std::vector{FrameShare::DirectoryEvent::announce, FrameShare::DirectoryEvent::retire}));
    handle.reset();
    backend->announce({QStringLiteral("Later"), {}, {}, {}});
    EXPECT_EQ(events.size(), 2u);  // a released handle hears no more
}

TEST(InProcessFrameShare, InjectedFailuresHappenAsScripted)
{
    auto backend = InProcessFrameShare::create();
    FrameShareError error;
    backend->failServerCreations(1, -12);
    EXPECT_EQ(backend->createServer(QStringLiteral("a"), {}, {}, &error), nullptr);
    EXPECT_EQ(error.code, -12);
    EXPECT_FALSE(error.serviceUnreachable);
    auto server = backend->createServer(QStringLiteral("a"), {}, {}, &error);
    ASSERT_NE(server, nullptr);

    const std::uint8_t pixels[4] = {};
    backend->setPublishFailure(-5);
    EXPECT_FALSE(server->publish(pixels, 1, 1, 4));
    EXPECT_EQ(server->lastError().code, -5);
    backend->setPublishFailure(std::nullopt);
    EXPECT_TRUE(server->publish(pixels, 1, 1, 4));

    backend->setServiceReachable(false);
    EXPECT_EQ(backend->createServer(QStringLiteral("b"), {}, {}, &error), nullptr);
    EXPECT_TRUE(error.serviceUnreachable);
}
