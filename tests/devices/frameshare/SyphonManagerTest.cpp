// Our frame-sharing server: the switch, what a frame costs with and without
// readers, the failure counting, the failover with its back-off and
// "Retry Now", and the texts of each failure.

#include "devices/frameshare/SyphonManager.h"
#include "devices/frameshare/SyphonOutputEnabledMirror.h"
#include "diagnostics/AppLogger.h"
#include "media/PixelBuffer.h"
#include "platform/InProcessFrameShare.h"
#include "platform/PipeWireFrameShare.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/PrivatePipeWireDaemon.h"
#include "support/TestSupport.h"

#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace tv::devices;
using tv::diagnostics::ErrorSeverity;
using tv::diagnostics::KnownErrorCategory;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::platform::FrameShareDescription;
using tv::platform::InProcessFrameShare;

namespace {

// Restarts the manager asks for, run only when the test says so.
struct FakeScheduler {
    // One requested restart: the delay asked for, the task, and a weak reference to the handle
    // given back to the manager. The entry counts as cancelled once the manager drops that handle.
    struct Entry {
        std::chrono::seconds delay;
        std::function<void()> task;
        std::weak_ptr<int> alive;
    };
    // Entries are kept in request order, so back() is always the newest restart.
    std::vector<Entry> entries;

    // Each request makes a fresh int handle. The manager owns it as a shared_ptr<void>, while the
    // entry keeps only a weak reference. When the manager releases the handle, alive expires and
    // the restart counts as cancelled.
    SyphonManager::Scheduler scheduler()
    {
        return [this](std::chrono::seconds delay, std::function<void()> task) {
            auto handle = std::make_shared<int>(0);
            entries.push_back({delay, std::move(task), handle});
            return std::shared_ptr<void>(handle);
        };
    }
    // Returns the delays in request order as whole seconds; after the failover and four firings
    // this reads {2, 4, 8, 16, 16}.
    std::vector<std::int64_t> delays() const
    {
        std::vector<std::int64_t> list;
        for (const auto& e : entries)
            list.push_back(e.delay.count());
        return list;
    }
    // Runs the newest pending restart, when it was not cancelled.
    bool fireNewest()
    {
        if (entries.empty() || entries.back().alive.expired())
            return false;
        // The task is copied before it runs because it may schedule the next restart. That
        // push_back can reallocate entries and leave a reference to back() dangling.
        auto task = entries.back().task;
        task();
        return true;
    }
    bool newestPending() const { return !entries.empty() && !entries.back().alive.expired(); }
};

// Members are destroyed in reverse order, so the manager goes first, before the scheduler,
// defaults and error manager it was given. make() creates it late, so tests can configure the
// backend beforehand.
struct SyphonManagerFixture {
    std::shared_ptr<InProcessFrameShare> backend = InProcessFrameShare::create();
    tv::test::IsolatedErrorManager errors;
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    FakeScheduler restarts;
    int connections = 0;
    std::unique_ptr<SyphonManager> manager;

    // Sets whether the in-process backend reports connected readers before any manager exists;
    // tests that need no readers pass false.
    explicit SyphonManagerFixture(bool clients = true)
    {
        backend->setClientsConnected(clients);
    }

    // `connect` makes the backend at start and at every restart; the
    // in-process one when empty.
    SyphonManager& make(std::function<std::shared_ptr<tv::platform::FrameShare>()> connect = {})
    {
        SyphonManager::Options options;
        // Counts every connect call, so connections covers the start plus each restart, for
        // example 2 after the failover's immediate restart. The connect function is captured by
        // value so it outlives make's parameter.
        options.connect = [this, connect] {
            ++connections;
            return connect ? connect() : std::static_pointer_cast<tv::platform::FrameShare>(backend);
        };
        options.defaults = defaults.get();
        options.errorManager = &errors.manager();
        options.scheduler = restarts.scheduler();
        // A fixed uuid lets tests find our server in the backend's directory.
        options.uuid = QStringLiteral("OUR-UUID");
        manager = std::make_unique<SyphonManager>(options);
        return *manager;
    }

    QStringList titles() const
    {
        QStringList list;
        // Prepending turns the newest-first history into oldest-first, for example a drop warning
        // followed by the failing banner reads [Drop, Failing].
        for (const auto& entry : errors.history())
            list.prepend(entry.title);  // history is newest first
        return list;
    }

    // The default code, -32, is what appears as "(error -32)" in the drop message. The failure is
    // cleared afterwards so later frames succeed.
    void failFrames(int count, int code = -32)
    {
        backend->setPublishFailure(code);
        for (int i = 0; i < count; ++i)
            manager->publishFrame(frame);
        backend->setPublishFailure(std::nullopt);
    }

    std::shared_ptr<PixelBuffer> frame = PixelBuffer::create(8, 4, PixelFormat::bgra8);
};

}  // namespace

// The mirror is set false before make(), so reading true afterwards proves that construction wrote
// it. With nothing stored, the manager stores true.
TEST(SyphonManager, FirstLaunchStoresTrueAndStartsOurServer)
{
    SyphonManagerFixture f;
    syphonOutputEnabledMirror().set(false);
    auto& manager = f.make();
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_EQ(f.defaults->boolValue(QString::fromLatin1(kSyphonOutputEnabledKey)), true);
    EXPECT_TRUE(syphonOutputEnabledMirror().value());
    EXPECT_TRUE(manager.isSyphonAvailable());
    // Exactly one server exists, carrying the manager's display name and the fixed uuid.
    ASSERT_EQ(f.backend->directory().servers().size(), 1u);
    EXPECT_EQ(f.backend->directory().servers()[0].name, QStringLiteral("Tessaro Vanta"));
    EXPECT_EQ(f.backend->directory().servers()[0].uuid, QStringLiteral("OUR-UUID"));
}

// A stored false is read at construction, so no frame reaches the backend. setEnabled(true) then
// updates both the mirror and the stored value.
TEST(SyphonManager, AStoredFalseSwitchesPublishingOffAndIntoTheMirror)
{
    SyphonManagerFixture f;
    (void)f.defaults->setBool(QString::fromLatin1(kSyphonOutputEnabledKey), false);
    auto& manager = f.make();
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_FALSE(syphonOutputEnabledMirror().value());
    manager.publishFrame(f.frame);
    EXPECT_EQ(f.backend->publishedFrames(), 0);
    manager.setEnabled(true);
    EXPECT_TRUE(syphonOutputEnabledMirror().value());
    EXPECT_EQ(f.defaults->boolValue(QString::fromLatin1(kSyphonOutputEnabledKey)), true);
}

// Twelve failing frames are more than the ten that start a failover elsewhere, yet the count stays
// 0. With no readers, frames are not even attempted.
TEST(SyphonManager, NoClientsConvertsAndCountsNothing)
{
    SyphonManagerFixture f(/*clients=*/false);
    auto& manager = f.make();
    f.backend->setPublishFailure(-5);
    for (int i = 0; i < 12; ++i)
        manager.publishFrame(f.frame);
    EXPECT_EQ(manager.consecutiveTextureFailures(), 0);
    EXPECT_FALSE(manager.syphonFailoverActive());
    EXPECT_TRUE(f.errors.history().isEmpty());
}

// Nine failures stay one short of the failover. The whole run logs a single drop warning, and the
// good frame resets the count without a server restart or a scheduled one.
TEST(SyphonManager, NineFailuresThenAGoodFrameLogOneDropAndNoFailover)
{
    SyphonManagerFixture f;
    auto& manager = f.make();
    f.failFrames(9, -32);
    EXPECT_EQ(manager.consecutiveTextureFailures(), 9);
    manager.publishFrame(f.frame);
    EXPECT_EQ(manager.consecutiveTextureFailures(), 0);
    EXPECT_FALSE(manager.syphonFailoverActive());
    EXPECT_EQ(f.titles(), QStringList{QStringLiteral("Frame Sharing Frame Drop")});
    EXPECT_EQ(f.errors.history()[0].message,
              QStringLiteral("Failed to create a shared frame for frame-sharing output (error -32). Frames may be "
                             "dropped until this recovers."));
    EXPECT_EQ(f.errors.history()[0].severity, ErrorSeverity::warning);
    EXPECT_EQ(f.errors.history()[0].category, KnownErrorCategory::syphonOutputError);
    EXPECT_EQ(f.backend->serversCreated(), 1);
    EXPECT_TRUE(f.restarts.entries.empty());
}

// The sink's queue publishes; only what a frame changes of the failure run
// reaches the main thread, after its events have run.
TEST(SyphonManager, FramesFromTheSinksQueueGoOutThereAndTellTheMainThreadOnlyOfFailures)
{
    // Each publish runs on its own thread, which is joined, so the publish has finished before the
    // checks. Only the counting is posted to the main thread.
    SyphonManagerFixture f;
    auto& manager = f.make();
    const auto onQueue = [&manager](const std::shared_ptr<PixelBuffer>& frame) {
        std::thread([&manager, frame] { manager.publishFrame(frame); }).join();
    };
    onQueue(f.frame);
    EXPECT_EQ(f.backend->publishedFrames(), 1) << "published on the queue, not on the main thread";
    f.backend->setPublishFailure(-32);
    for (int i = 0; i < 3; ++i)
        onQueue(f.frame);
    f.backend->setPublishFailure(std::nullopt);
    // The count is still 0 because the failures are applied by queued events; pumpEvents runs
    // them, giving 3.
    EXPECT_EQ(manager.consecutiveTextureFailures(), 0) << "counted before the main thread ran";
    tv::test::pumpEvents();
    EXPECT_EQ(manager.consecutiveTextureFailures(), 3);
    EXPECT_EQ(f.titles(), QStringList{QStringLiteral("Frame Sharing Frame Drop")});
    // A good frame also reaches the counter through the main queue, so its reset is visible only
    // after the next pump.
    onQueue(f.frame);
    tv::test::pumpEvents();
    EXPECT_EQ(manager.consecutiveTextureFailures(), 0);
    EXPECT_EQ(f.backend->publishedFrames(), 2);
}

// The tenth failure starts the failover. Its immediate restart makes a second server and replaces
// the first, so one is alive, and it schedules the next restart at 2 s.
TEST(SyphonManager, TenFailuresStartTheFailoverWithOneImmediateRestart)
{
    SyphonManagerFixture f;
    auto& manager = f.make();
    f.failFrames(10);
    EXPECT_TRUE(manager.syphonFailoverActive());
    EXPECT_EQ(f.titles(), (QStringList{QStringLiteral("Frame Sharing Frame Drop"),
                                       QStringLiteral("Frame Sharing Output Failing")}));
    const auto& failing = f.errors.history()[0];
    EXPECT_EQ(failing.message, QStringLiteral("Frame-sharing delivery has failed repeatedly. Attempting to "
                                              "automatically restart the PipeWire frame-sharing server."));
    EXPECT_EQ(failing.actionTitle, QStringLiteral("Retry Now"));
    EXPECT_EQ(f.backend->serversCreated(), 2);  // the first and one restart
    EXPECT_EQ(f.backend->serversAlive(), 1);
    EXPECT_EQ(f.connections, 2);
    EXPECT_EQ(f.restarts.delays(), std::vector<std::int64_t>{2});
    f.failFrames(5);  // more failures during the failover restart nothing
    EXPECT_EQ(f.backend->serversCreated(), 2);
}

// Each firing remakes the server and schedules the next restart at twice the delay, capped at 16:
// 2, 4, 8, 16, then 16 again. That gives 1 initial server + 1 immediate restart + 4 firings = 6
// servers.
TEST(SyphonManager, FailoverRestartsBackOffUntilAGoodFrameDismissesTheBanner)
{
    SyphonManagerFixture f;
    auto& manager = f.make();
    f.failFrames(10);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(f.restarts.fireNewest());
    EXPECT_EQ(f.restarts.delays(), (std::vector<std::int64_t>{2, 4, 8, 16, 16}));
    EXPECT_EQ(f.backend->serversCreated(), 6);
    ASSERT_TRUE(f.errors.manager().activeBanner().has_value());

    // A single good frame ends the failover, resets the attempt count, cancels the pending restart
    // and clears the banner.
    manager.publishFrame(f.frame);
    EXPECT_FALSE(manager.syphonFailoverActive());
    EXPECT_EQ(manager.reconnectAttempt(), 0);
    EXPECT_FALSE(f.restarts.newestPending());  // the pending restart is cancelled
    EXPECT_FALSE(f.errors.manager().activeBanner().has_value());
}

// Two firings leave the delays at 2, 4, 8. history[0] is the newest entry, the failing banner that
// carries the action.
TEST(SyphonManager, RetryNowRestartsAtOnceAndBacksOffFromTwoAgain)
{
    SyphonManagerFixture f;
    f.make();
    f.failFrames(10);
    ASSERT_TRUE(f.restarts.fireNewest());
    ASSERT_TRUE(f.restarts.fireNewest());  // now waiting 8 s
    const int before = f.backend->serversCreated();
    ASSERT_TRUE(f.errors.history()[0].actionHandler);
    f.errors.history()[0].actionHandler();  // the banner's "Retry Now"
    // Retry Now makes one server at once and restarts the back-off, so the newly scheduled delay
    // is 2 again.
    EXPECT_EQ(f.backend->serversCreated(), before + 1);
    EXPECT_EQ(f.restarts.delays().back(), 2);
}

// failServerCreations(1, -12) fails only the first creation, so the manager starts without a
// server. That is an error-level entry, unlike the warning-level drop.
TEST(SyphonManager, WithoutAServerEveryFrameFailsWithNoServerDetail)
{
    SyphonManagerFixture f;
    f.backend->failServerCreations(1, -12);
    auto& manager = f.make();
    EXPECT_FALSE(manager.isSyphonAvailable());
    ASSERT_EQ(f.titles(), QStringList{QStringLiteral("Frame Sharing Output Unavailable")});
    EXPECT_EQ(f.errors.history()[0].message,
              QStringLiteral("Failed to start the PipeWire frame-sharing server. Other apps won't be able to receive "
                             "frames from Tessaro Vanta over PipeWire frame sharing this session."));
    EXPECT_EQ(f.errors.history()[0].severity, ErrorSeverity::error);
    // With no server, the frame counts as a failure. The drop message, now newest, names the
    // missing server instead of an error code.
    manager.publishFrame(f.frame);
    EXPECT_EQ(manager.consecutiveTextureFailures(), 1);
    EXPECT_EQ(f.errors.history()[0].message,
              QStringLiteral("Failed to create a shared frame for frame-sharing output (no active frame-sharing "
                             "server). Frames may be dropped until this recovers."));
}

// When the service is unreachable, no server creation is attempted, and both availability checks
// report false.
TEST(SyphonManager, AnUnreachableServiceRaisesTheUnsupportedText)
{
    SyphonManagerFixture f;
    f.backend->setServiceReachable(false);
    auto& manager = f.make();
    EXPECT_FALSE(manager.isSyphonAvailable());
    EXPECT_FALSE(manager.isAvailable());
    ASSERT_EQ(f.titles(), QStringList{QStringLiteral("Frame Sharing Output Unavailable")});
    EXPECT_EQ(f.errors.history()[0].message,
              QStringLiteral("This system cannot reach the PipeWire frame-sharing service, so frame sharing is "
                             "disabled for this session."));
    EXPECT_EQ(f.backend->serversCreated(), 0);
}

// The service is unreachable before the tenth failure, so the immediate restart fails. The
// scheduled restart, fired after the service returns, makes the server.
TEST(SyphonManager, AFailoverRestartBringsTheServerBackWhenTheServiceReturns)
{
    SyphonManagerFixture f;
    auto& manager = f.make();
    f.backend->setServiceReachable(false);
    f.failFrames(10);  // the immediate restart finds no service
    EXPECT_FALSE(manager.isSyphonAvailable());
    f.backend->setServiceReachable(true);
    ASSERT_TRUE(f.restarts.fireNewest());
    EXPECT_TRUE(manager.isSyphonAvailable());
    manager.publishFrame(f.frame);
    EXPECT_FALSE(manager.syphonFailoverActive());
}

// Regression: a server lost with a restarted daemon has no clients, so its
// frames counted nothing and our output never came back.
TEST(SyphonManager, AServerLostWithTheServiceIsMadeAnewByTheFailoverWithoutReaders)
{
    // Without readers, frames to a server whose service was lost still count. The tenth starts the
    // failover and remakes the server once.
    SyphonManagerFixture f(false);
    auto& manager = f.make();
    f.backend->loseService();
    for (int i = 0; i < 9; ++i)
        manager.publishFrame(f.frame);
    EXPECT_EQ(manager.consecutiveTextureFailures(), 9);
    EXPECT_EQ(f.backend->serversCreated(), 1);
    manager.publishFrame(f.frame);
    EXPECT_TRUE(manager.syphonFailoverActive());
    EXPECT_EQ(f.backend->serversCreated(), 2);
    EXPECT_EQ(f.errors.history()[0].title, QStringLiteral("Frame Sharing Output Failing"));
}

// Regression: a failover whose remade server had no readers never ended;
// the banner stayed up and the server was remade every 16 s.
TEST(SyphonManager, TheFirstFrameMadeEndsTheFailoverReaderOrNot)
{
    struct Case {
        const char* name;
        bool readersDuringFailures;
        bool serviceLost;  // else publishing fails
    };
    const Case cases[] = {
        {"a daemon restart, never a reader", false, true},
        {"publish failures, the readers left during the failover", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyphonManagerFixture f(c.readersDuringFailures);
        auto& manager = f.make();
        if (c.serviceLost) {
            f.backend->loseService();
            for (int i = 0; i < 10; ++i)
                manager.publishFrame(f.frame);
        } else {
            f.failFrames(10);
        }
        ASSERT_TRUE(manager.syphonFailoverActive());
        ASSERT_TRUE(f.restarts.fireNewest());  // the remade server waits 4 s for its next restart
        ASSERT_TRUE(f.errors.manager().activeBanner().has_value());
        // Readers are removed before the good frame, so ending the failover cannot depend on
        // anyone reading.
        f.backend->setClientsConnected(false);
        const int servers = f.backend->serversCreated();

        manager.publishFrame(f.frame);
        EXPECT_FALSE(manager.syphonFailoverActive());
        EXPECT_EQ(manager.consecutiveTextureFailures(), 0);
        EXPECT_EQ(manager.reconnectAttempt(), 0);
        EXPECT_FALSE(f.restarts.newestPending()) << "the pending restart goes on remaking the server";
        EXPECT_FALSE(f.errors.manager().activeBanner().has_value());
        // Exactly one frame is published, the one that ended the failover. The next, with no
        // readers, is neither published nor counted, and creates no server.
        EXPECT_EQ(f.backend->publishedFrames(), 1);
        // Back to publishing without readers: nothing is converted or counted.
        manager.publishFrame(f.frame);
        EXPECT_EQ(f.backend->publishedFrames(), 1);
        EXPECT_EQ(f.backend->serversCreated(), servers);
    }
}

// Frames that still fail during a failover count, readers or not: the
// failover goes on.
TEST(SyphonManager, AFailoverWithoutReadersLastsWhileFramesStillFail)
{
    // Ten lost-service frames start the failover, and three more failures raise the count to 13.
    // The failover, its pending restart and the banner all last.
    SyphonManagerFixture f(/*clients=*/false);
    auto& manager = f.make();
    f.backend->loseService();
    for (int i = 0; i < 10; ++i)
        manager.publishFrame(f.frame);
    ASSERT_TRUE(manager.syphonFailoverActive());
    f.failFrames(3);
    EXPECT_TRUE(manager.syphonFailoverActive());
    EXPECT_EQ(manager.consecutiveTextureFailures(), 13);
    EXPECT_TRUE(f.restarts.newestPending());
    EXPECT_TRUE(f.errors.manager().activeBanner().has_value());
}

// What the operator reads of our server, in banners, the error log and the
// developer log, names frame sharing as this system has it, never the
// framework of another platform.
TEST(SyphonManager, ItsTextsAndLogLinesNameFrameSharing)
{
    using tv::diagnostics::AppLogger::Record;
    std::vector<Record> records;
    // Collects every log record. RestoreSink resets the sink when the scope ends, including when
    // an ASSERT returns early, so later tests don't write into this vector.
    tv::diagnostics::AppLogger::setSink([&](const Record& r) { records.push_back(r); });
    struct RestoreSink {
        ~RestoreSink() { tv::diagnostics::AppLogger::setSink(nullptr); }
    } restore;
    QStringList texts;
    // Gathers five texts per history entry: title, message, action title, and the category's log
    // tag and title.
    const auto keep = [&](const SyphonManagerFixture& f) {
        for (const auto& e : f.errors.history())
            texts << e.title << e.message << e.actionTitle.value_or(QString()) << tv::diagnostics::logTag(e.category)
                  << tv::diagnostics::title(e.category);
    };
    {
        SyphonManagerFixture f;  // started, then failing into the failover
        f.make();
        f.failFrames(10);
        keep(f);
    }
    {
        SyphonManagerFixture f;  // no server: every frame fails
        f.backend->failServerCreations(1, -12);
        f.make().publishFrame(f.frame);
        keep(f);
    }
    {
        SyphonManagerFixture f;
        f.backend->setServiceReachable(false);
        f.make();
        keep(f);
    }
    // At least twenty texts means at least four entries across the three scenes, so the scan below
    // cannot pass on an empty list.
    ASSERT_GE(texts.size(), 20);
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QLatin1String("syphon"), Qt::CaseInsensitive)) << qPrintable(text);
    int ours = 0;
    for (const Record& r : records) {
        EXPECT_FALSE(r.category.contains(QLatin1String("syphon"), Qt::CaseInsensitive)) << qPrintable(r.category);
        EXPECT_FALSE(r.message.contains(QLatin1String("syphon"), Qt::CaseInsensitive)) << qPrintable(r.message);
        // Counts the records logged under the FrameSharing category; at least four show that our
        // server logs under it.
        ours += r.category == QLatin1String("FrameSharing");
    }
    EXPECT_GE(ours, 4) << "our server's own log lines are missing";
}

TEST(SyphonManager, HalfFloatFramesGoOutAsOpaqueBGRAOfTheSameSize)
{
    SyphonManagerFixture f;
    auto& manager = f.make();
    std::shared_ptr<const tv::platform::FrameShareImage> received;
    auto server = f.backend->directory().servers().at(0);
    // A client attached to our own server captures what publishFrame sends out.
    auto client = f.backend->createClient(server, {});
    auto half = PixelBuffer::create(3, 2, PixelFormat::rgba16f);
    // R = 1.0, G = 0.0, B = 0.5, A = 0.0 (half floats).
    const std::uint16_t pixel[4] = {0x3C00, 0x0000, 0x3800, 0x0000};
    // Each rgba16f pixel takes 8 bytes, so pixel x begins at byte x × 8 of its row.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            std::memcpy(half->row(y) + x * 8, pixel, 8);
    manager.publishFrame(half);
    received = client->newestFrame();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->width, 3);
    EXPECT_EQ(received->height, 2);
    // B 0.5 × 255 = 127.5 arrives as 128, and R 1.0 arrives as 255.
    EXPECT_EQ(received->pixels[0], 128);  // B
    EXPECT_EQ(received->pixels[1], 0);    // G
    EXPECT_EQ(received->pixels[2], 255);  // R
    EXPECT_EQ(received->pixels[3], 255);  // A: always opaque
}

// The same on the real service: our server on a PipeWire daemon that
// restarts while nobody reads it.
TEST(SyphonManagerPipeWire, AfterADaemonRestartTheFirstFrameEndsTheFailoverWithoutReaders)
{
    // The test is skipped when no pipewire executable is on the path.
    if (QStandardPaths::findExecutable(QStringLiteral("pipewire")).isEmpty())
        GTEST_SKIP() << "no pipewire daemon installed";
    constexpr int kWait = tv::test::PrivatePipeWireDaemon::kWaitMilliseconds;
    const tv::test::TempFolder folder;
    // The daemon runs in its own temporary runtime folder, so stopping it affects no other test.
    tv::test::PrivatePipeWireDaemon daemon(folder.path());
    ASSERT_TRUE(daemon.start());
    SyphonManagerFixture f(/*clients=*/false);
    // Makes a new PipeWire backend on the daemon's socket at start and at every restart.
    auto& manager = f.make([&daemon] {
        tv::platform::PipeWireFrameShare::Options options;
        options.remote = daemon.socket();
        return std::static_pointer_cast<tv::platform::FrameShare>(tv::platform::PipeWireFrameShare::create(options));
    });
    ASSERT_TRUE(manager.isSyphonAvailable());
    // With no readers, this frame is not counted.
    manager.publishFrame(f.frame);
    EXPECT_EQ(manager.consecutiveTextureFailures(), 0);

    daemon.stop();
    // The lost server's frames fail; the 10th starts the failover, whose
    // immediate restart finds no daemon.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll publishes one frame, so the wait keeps feeding failures until the tenth
            // starts the failover.
            manager.publishFrame(f.frame);
            return manager.syphonFailoverActive();
        },
        kWait))
        << "the frames of a server lost with the daemon did not start the failover";
    EXPECT_FALSE(manager.isSyphonAvailable());

    ASSERT_TRUE(daemon.start());
    // The restart scheduled by the failover is fired by hand, after the daemon is back.
    ASSERT_TRUE(f.restarts.fireNewest());
    ASSERT_TRUE(manager.isSyphonAvailable()) << "the restart did not make our server on the restarted daemon";
    ASSERT_TRUE(f.errors.manager().activeBanner().has_value());

    manager.publishFrame(f.frame);
    EXPECT_FALSE(manager.syphonFailoverActive()) << "the failover outlived the first frame made";
    EXPECT_FALSE(f.restarts.newestPending());
    EXPECT_FALSE(f.errors.manager().activeBanner().has_value());
}
