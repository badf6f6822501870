/*
 * Exercises the behaviour shared by the frame-sharing and SDI slice sinks: which renders start,
 * what each delivers, and when failures are reported. SinkRig supplies every dependency as a fake
 * and keeps the gate, latest frame and tick source in the rig, so a test can change them between
 * renders. Routing snapshots bind an output index to either sink. Tests call render directly
 * through renderOutputSinkOnce, or start the sink and drive it with manual ticks. They then drain
 * its queue and pump main-thread events before reading the receiver and error history. Later tests
 * cover OutputEngineManager's wiring and the stored frame-sharing enable setting.
 */
#include "devices/sdi/DeckLinkOutputSink.h"
#include "devices/sdi/DeckLinkSDIReceiver.h"
#include "devices/OutputEngineManager.h"
#include "devices/frameshare/SyphonManager.h"
#include "devices/frameshare/SyphonOutputEnabledMirror.h"
#include "devices/frameshare/SyphonOutputSink.h"
#include "platform/InProcessFrameShare.h"
#include "platform/ManualTickSource.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "SinkTestDoubles.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

using namespace tv;
using devices::SliceOutputSink;
using test::FakeRouting;
using test::RecordingReceiver;
using test::ScriptedRegionRenderer;

namespace {

struct SinkRig {
    ScriptedRegionRenderer renderer;
    std::shared_ptr<FakeRouting> routing = std::make_shared<FakeRouting>();
    std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
    test::IsolatedErrorManager errors;
    bool gate = true;
    std::shared_ptr<platform::ManualTickSource> ticks = std::make_shared<platform::ManualTickSource>();
    // The frame a tick renders from; resetting it stands for an empty bus.
    std::optional<media::MasterVideoFrame> latest = test::canvasFrame();

    SliceOutputSink::Dependencies dependencies()
    {
        SliceOutputSink::Dependencies d;
        // These lambdas capture this, so a rig must outlive every sink built from its dependencies
        // and must not be moved once they exist.
        d.gate = [this] { return gate; };
        d.latestFrame = [this] { return latest; };
        // No texture is ever made and the clock always reads 1.0, so nothing here depends on real
        // GPU work or time.
        d.makeTexture = [](const std::shared_ptr<media::PixelBuffer>&) { return nullptr; };
        d.regionRenderer = &renderer;
        d.receiver = receiver;
        d.tickSource = ticks;
        d.errorManager = &errors.manager();
        d.clock = [] { return 1.0; };
        return d;
    }

    // Output 0 bound to both sinks.
    void bindOne(const model::CanvasDisplayConfig& display)
    {
        output::OutputRoutingSnapshot snapshot;
        snapshot.canvasDisplays = {display};
        // Both indices point at output 0, so either sink kind sees the same display; a test that
        // wants only one kind bound builds its own snapshot.
        snapshot.syphonBoundOutputIndex = 0;
        snapshot.deckLinkBoundOutputIndex = 0;
        routing->set(snapshot);
    }
};

// Renders one frame through the sink and returns what it delivered.
std::shared_ptr<media::PixelBuffer> renderOutputSinkOnce(SliceOutputSink& sink)
{
    std::promise<std::shared_ptr<media::PixelBuffer>> delivered;
    std::future<std::shared_ptr<media::PixelBuffer>> result = delivered.get_future();
    sink.render(test::canvasFrame(), [&delivered](std::shared_ptr<media::PixelBuffer> slice) {
        delivered.set_value(std::move(slice));
    });
    // Blocks with no timeout, so it relies on the completion being called even when nothing is
    // rendered, which then passes null.
    std::shared_ptr<media::PixelBuffer> slice = result.get();
    // The render's task ends after its completion: let it finish, so the
    // sink is released on this thread.
    sink.queue().sync([] {});
    return slice;
}

std::shared_ptr<media::PixelBuffer> slice()
{
    // 8 by 8 BGRA; tests compare slices only by pointer, so the contents never matter.
    return media::PixelBuffer::create(8, 8, media::PixelFormat::bgra8);
}

}  // namespace

TEST(OutputSink, LastGoodSliceIsResentThroughFailuresAndEachRunIsReportedOnceAtThirty)
{
    SinkRig rig;
    const auto sink = devices::DeckLinkOutputSink::create(rig.dependencies());
    sink->attachRouting(rig.routing);
    rig.bindOne(test::output(QStringLiteral("Program SDI")));

    std::vector<std::shared_ptr<media::PixelBuffer>> good;
    // Ten successes, each a distinct buffer, so the last good one can be told apart by pointer.
    for (int i = 0; i < 10; ++i) {
        good.push_back(slice());
        rig.renderer.push(good.back());
        EXPECT_EQ(renderOutputSinkOnce(*sink), good.back());
    }
    // Nothing more is pushed, so every render from here fails; the report appears on the 30th
    // consecutive failure and stays at one through the 40th.
    for (int failure = 1; failure <= 40; ++failure) {
        EXPECT_EQ(renderOutputSinkOnce(*sink), good.back()) << failure;
        // pumpEvents runs pending main-thread events before the history is read.
        test::pumpEvents();
        EXPECT_EQ(rig.errors.history().size(), failure < 30 ? 0 : 1) << failure;
    }
    // 10 good slices plus 40 re-sends: frame i is good[i] for i up to 9, and good[9] after that.
    ASSERT_EQ(rig.receiver->frames.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_EQ(rig.receiver->frames[i], good[std::min<std::size_t>(i, 9)]) << i;
    EXPECT_EQ(rig.errors.history().front().title, QStringLiteral("DeckLink Render Pipeline Failure"));
    // The message names the output and the count at which it fired.
    EXPECT_EQ(rig.errors.history().front().message,
              QStringLiteral("StageRegion failed to render for 'Program SDI' (30 consecutive frames). "
                             "Re-emitting last good frame or dropping."));

    // A success ends the run; thirty more failures make a second report.
    rig.renderer.push(slice());
    // One pushed slice ends the run; the thirty failures after it each re-send that new slice, and
    // the run reaching 30 again adds a second entry.
    ASSERT_TRUE(renderOutputSinkOnce(*sink));
    for (int failure = 1; failure <= 30; ++failure)
        ASSERT_TRUE(renderOutputSinkOnce(*sink));
    test::pumpEvents();
    EXPECT_EQ(rig.errors.history().size(), 2);
}

TEST(OutputSink, FailuresBeforeAnySuccessDropTheFrameButStillReport)
{
    SinkRig rig;
    const auto sink = devices::SyphonOutputSink::create(rig.dependencies());
    sink->attachRouting(rig.routing);
    rig.bindOne(test::output(QStringLiteral("Wall")));
    // No slice was ever pushed, so there is no last good slice: each failure delivers null and
    // nothing reaches the receiver, yet the 30th still reports, with the frame-sharing title.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(renderOutputSinkOnce(*sink), nullptr);
    test::pumpEvents();
    EXPECT_TRUE(rig.receiver->frames.empty());
    ASSERT_EQ(rig.errors.history().size(), 1);
    EXPECT_EQ(rig.errors.history().front().title, QStringLiteral("Frame Sharing Render Pipeline Failure"));
}

TEST(OutputSink, GateOffNoRoutingNoBindingOrIndexOutOfRangeRenderNothingAndCountNoFailure)
{
    SinkRig rig;
    const auto sink = devices::SyphonOutputSink::create(rig.dependencies());
    const model::CanvasDisplayConfig first = test::output(QStringLiteral("One"));
    const model::CanvasDisplayConfig second = test::output(QStringLiteral("Two"));

    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    output::OutputRoutingSnapshot twoOutputs;
    twoOutputs.canvasDisplays = {first, second};
    // The cases run in order and each builds on the state the one before left: "gate off" attaches
    // routing and binds output 0, "nothing bound" reopens the gate but leaves both indices unset,
    // and the index cases set only the frame-sharing index, 2 and -1 both lying outside two
    // outputs.
    const std::vector<Case> cases{
        {"no routing attached", [] {}},
        {"gate off",
         [&] {
             sink->attachRouting(rig.routing);
             rig.bindOne(first);
             rig.gate = false;
         }},
        {"nothing bound",
         [&] {
             rig.gate = true;
             rig.routing->set(twoOutputs);
         }},
        {"index 2 of two outputs",
         [&] {
             auto snapshot = twoOutputs;
             snapshot.syphonBoundOutputIndex = 2;
             rig.routing->set(snapshot);
         }},
        {"negative index",
         [&] {
             auto snapshot = twoOutputs;
             snapshot.syphonBoundOutputIndex = -1;
             rig.routing->set(snapshot);
         }},
        {"bound to SDI only",
         [&] {
             // The SDI index is set, but this sink is the frame-sharing one, so it stays unbound.
             auto snapshot = twoOutputs;
             snapshot.deckLinkBoundOutputIndex = 0;
             rig.routing->set(snapshot);
         }},
    };
    for (const Case& c : cases) {
        c.arrange();
        // Forty renders per case, more than the thirty that trigger a report, and the renderer is
        // never called.
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(renderOutputSinkOnce(*sink), nullptr) << c.what;
        EXPECT_EQ(rig.renderer.calls.load(), 0) << c.what;
    }
    // The routing manager gone is the same as never attached.
    {
        // When the block ends the test holds no owner of this routing, and the sink then renders
        // nothing, just as with no routing attached.
        auto gone = std::make_shared<FakeRouting>();
        sink->attachRouting(gone);
    }
    EXPECT_EQ(renderOutputSinkOnce(*sink), nullptr);
    EXPECT_EQ(rig.renderer.calls.load(), 0);

    // None of that counted: 29 real failures now stay below the report.
    sink->attachRouting(rig.routing);
    rig.bindOne(first);
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(renderOutputSinkOnce(*sink), nullptr);
    test::pumpEvents();
    // renderer.calls going from 0 to exactly 29 shows that each of these renders reached the
    // renderer and failed, while none of the 240 before it did.
    EXPECT_EQ(rig.renderer.calls.load(), 29);
    EXPECT_TRUE(rig.errors.history().isEmpty());
    EXPECT_TRUE(rig.receiver->frames.empty());
}

TEST(OutputSink, TwoSinksOnOneOutputKeepSeparateTrackers)
{
    SinkRig rig;
    const auto syphon = devices::SyphonOutputSink::create(rig.dependencies());
    const auto sdi = devices::DeckLinkOutputSink::create(rig.dependencies());
    syphon->attachRouting(rig.routing);
    sdi->attachRouting(rig.routing);
    rig.bindOne(test::output(QStringLiteral("Shared")));

    // One success, on the frame-sharing sink only; the two sinks share the renderer, which has
    // nothing left after it.
    const auto good = slice();
    rig.renderer.push(good);
    EXPECT_EQ(renderOutputSinkOnce(*syphon), good);
    // SDI never rendered this output: its failures drop the frame; the
    // frame-sharing sink's failures re-send its own last slice.
    for (int i = 0; i < 29; ++i) {
        // Alternating the sinks keeps each run at 29; a single count over both sinks would have
        // passed 30 here.
        EXPECT_EQ(renderOutputSinkOnce(*sdi), nullptr);
        EXPECT_EQ(renderOutputSinkOnce(*syphon), good);
    }
    test::pumpEvents();
    EXPECT_TRUE(rig.errors.history().isEmpty());
    // The frame-sharing sink's 30th failure reports alone; the SDI sink's 30th, four lines on,
    // adds the second entry.
    EXPECT_EQ(renderOutputSinkOnce(*syphon), good);
    test::pumpEvents();
    ASSERT_EQ(rig.errors.history().size(), 1);
    EXPECT_EQ(rig.errors.history().front().title, QStringLiteral("Frame Sharing Render Pipeline Failure"));
    EXPECT_EQ(renderOutputSinkOnce(*sdi), nullptr);
    test::pumpEvents();
    ASSERT_EQ(rig.errors.history().size(), 2);
    // Titles are collected rather than indexed, so the check does not depend on the order of
    // entries.
    QStringList titles;
    for (const diagnostics::ErrorLogEntry& entry : rig.errors.history())
        titles.append(entry.title);
    EXPECT_TRUE(titles.contains(QStringLiteral("DeckLink Render Pipeline Failure"))) << titles.join(", ").toStdString();
}

// Regression: every slice was posted to the main thread, where the SDI
// manager converted it and the frame-sharing server copied it.
TEST(OutputSink, SlicesReachTheReceiverOnTheSinksQueueWithoutTheMainThread)
{
    SinkRig rig;
    const auto sink = devices::DeckLinkOutputSink::create(rig.dependencies());
    sink->attachRouting(rig.routing);
    rig.bindOne(test::output(QStringLiteral("SDI 1")));
    const auto good = slice();
    rig.renderer.push(good);
    EXPECT_EQ(renderOutputSinkOnce(*sink), good);
    // No event of the main thread has run since.
    ASSERT_EQ(rig.receiver->frames.size(), 1u);
    EXPECT_EQ(rig.receiver->frames.front(), good);
    // The receiver records the thread of each delivery, and it is not the test's own thread.
    EXPECT_NE(rig.receiver->threads.front(), std::this_thread::get_id());
}

TEST(OutputSink, UnavailableReceiverDiscardsTheSlice)
{
    SinkRig rig;
    // With the receiver marked unavailable the render still completes with the slice, but the
    // receiver records none.
    rig.receiver->available = false;
    const auto sink = devices::DeckLinkOutputSink::create(rig.dependencies());
    sink->attachRouting(rig.routing);
    rig.bindOne(test::output(QStringLiteral("SDI 1")));
    rig.renderer.push(slice());
    EXPECT_TRUE(renderOutputSinkOnce(*sink));
    test::pumpEvents();
    EXPECT_TRUE(rig.receiver->frames.empty());
}

// Regression: every tick started a render whatever was still in flight, so
// on a slow GPU late slices reached the card out of order.
TEST(OutputSink, TickThatFindsARenderInFlightSkips)
{
    SinkRig rig;
    {
        // holding is set under the renderer's lock before any render can read it, so the first
        // render waits until answerHeld.
        std::lock_guard guard(rig.renderer.lock);
        rig.renderer.holding = true;
    }
    const auto sink = devices::SyphonOutputSink::create(rig.dependencies());
    sink->attachRouting(rig.routing);
    rig.bindOne(test::output(QStringLiteral("Share")));
    sink->start();
    ASSERT_TRUE(sink->isActive());

    // The first tick starts a render that the renderer holds open.
    ASSERT_TRUE(rig.ticks->tick());
    sink->queue().sync([] {});
    EXPECT_EQ(rig.renderer.calls.load(), 1);
    // Each of these ticks finds that render in flight, so none reaches the renderer and each is
    // counted in skippedTicks.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.ticks->tick());
    sink->queue().sync([] {});
    EXPECT_EQ(rig.renderer.calls.load(), 1);
    EXPECT_EQ(sink->skippedTicks(), 3u);

    const auto first = slice();
    // Answering the held render frees the sink; the next tick starts a second render, and
    // startedRenders is 2 because skipped ticks are not counted as started.
    rig.renderer.answerHeld(first);
    sink->queue().sync([] {});
    ASSERT_TRUE(rig.ticks->tick());
    sink->queue().sync([] {});
    EXPECT_EQ(rig.renderer.calls.load(), 2);
    EXPECT_EQ(sink->startedRenders(), 2u);
    rig.renderer.answerHeld(slice());
    sink->queue().sync([] {});
    test::pumpEvents();
    // Delivery follows render order: the first slice reaches the receiver before the second.
    ASSERT_EQ(rig.receiver->frames.size(), 2u);
    EXPECT_EQ(rig.receiver->frames.front(), first);
    sink->stop();
    EXPECT_FALSE(sink->isActive());
}

TEST(OutputSink, TickWithNoFrameOnTheBusRendersNothing)
{
    SinkRig rig;
    // With no latest frame each tick counts as a started render but nothing reaches the renderer,
    // and since no render stays in flight no tick is skipped.
    rig.latest.reset();
    const auto sink = devices::SyphonOutputSink::create(rig.dependencies());
    sink->attachRouting(rig.routing);
    rig.bindOne(test::output(QStringLiteral("Share")));
    sink->start();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rig.ticks->tick());
        sink->queue().sync([] {});
    }
    EXPECT_EQ(rig.renderer.calls.load(), 0);
    EXPECT_EQ(sink->startedRenders(), 3u);
    EXPECT_EQ(sink->skippedTicks(), 0u);
}

TEST(OutputSink, NamesQueuesAndIdentity)
{
    SinkRig rig;
    const auto syphon = devices::SyphonOutputSink::create(rig.dependencies());
    const auto sdi = devices::DeckLinkOutputSink::create(rig.dependencies());
    EXPECT_EQ(syphon->name(), QStringLiteral("Frame Sharing Output Sink"));
    EXPECT_EQ(sdi->name(), QStringLiteral("DeckLink SDI Output Sink"));
    // Each sink kind has its own queue with its own label.
    EXPECT_EQ(syphon->queue().label(), QStringLiteral("com.tessaro.syphon.sinkQueue"));
    EXPECT_EQ(sdi->queue().label(), QStringLiteral("com.tessaro.decklink.sinkQueue"));
    // Each sink gets its own non-null id, and a sink built directly is inactive until start.
    EXPECT_NE(syphon->id(), sdi->id());
    EXPECT_FALSE(syphon->id().isNull());
    EXPECT_FALSE(syphon->isActive());
}

TEST(OutputEngineManager, StartsBothSinksAndAttachesRoutingToBoth)
{
    SinkRig rig;
    // Both sinks get a copy of the rig's dependencies; the SDI one is given its own tick source,
    // so rig.ticks drives only the frame-sharing sink.
    devices::OutputEngineManager::Dependencies deps{rig.dependencies(), rig.dependencies()};
    deps.deckLink.tickSource = std::make_shared<platform::ManualTickSource>();
    devices::OutputEngineManager manager(std::move(deps));
    // The manager starts both sinks itself, with no start call here.
    EXPECT_TRUE(manager.syphonSink().isActive());
    EXPECT_TRUE(manager.deckLinkSink().isActive());
    manager.attachRouting(rig.routing);
    rig.bindOne(test::output(QStringLiteral("Both")));
    // One slice per sink, since each render consumes one.
    rig.renderer.push(slice());
    rig.renderer.push(slice());
    EXPECT_TRUE(renderOutputSinkOnce(manager.syphonSink()));
    EXPECT_TRUE(renderOutputSinkOnce(manager.deckLinkSink()));
}

TEST(OutputEngineManager, ProgramSinksHandTheirSlicesToTheProcessServerAndSdiManager)
{
    // Receivers are held weakly, so lock() is needed to compare them.
    const devices::OutputEngineManager::Dependencies deps = devices::OutputEngineManager::programDependencies();
    EXPECT_EQ(deps.syphon.receiver.lock(), devices::SyphonManager::lazyReceiver())
        << "the frame-sharing sink had no receiver, so nothing bound to frame sharing went out";
    // Regression: the SDI sink had no receiver, so every SDI slice was dropped.
    const std::shared_ptr<devices::OutputSinkReceiver> sdi = deps.deckLink.receiver.lock();
    ASSERT_TRUE(sdi) << "the SDI sink had no receiver, so nothing bound to SDI went out";
    EXPECT_NE(dynamic_cast<devices::DeckLinkSDIReceiver*>(sdi.get()), nullptr);
    // A second call gives the same SDI receiver, not a new one.
    EXPECT_EQ(devices::OutputEngineManager::programDependencies().deckLink.receiver.lock(), sdi);
}

TEST(OutputEngineManager, SliceBoundToFrameSharingIsPublishedToItsReaders)
{
    SinkRig rig;
    const auto backend = platform::InProcessFrameShare::create();
    // An in-process frame-sharing backend reporting connected clients, whose publishedFrames count
    // the test waits on.
    backend->setClientsConnected(true);
    const std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    devices::SyphonManager::Options serverOptions;
    serverOptions.connect = [backend] { return std::static_pointer_cast<platform::FrameShare>(backend); };
    serverOptions.defaults = defaults.get();
    serverOptions.errorManager = &rig.errors.manager();
    // The scheduler returns an empty handle and never runs the task it is given, so nothing the
    // server schedules runs during the test.
    serverOptions.scheduler = [](std::chrono::seconds, std::function<void()>) { return std::shared_ptr<void>(); };
    const auto server = std::make_shared<devices::SyphonManager>(serverOptions);

    devices::OutputEngineManager::Dependencies deps{rig.dependencies(), rig.dependencies()};
    deps.syphon.receiver = server;
    deps.deckLink.tickSource = std::make_shared<platform::ManualTickSource>();
    auto manager = std::make_unique<devices::OutputEngineManager>(std::move(deps));
    manager->attachRouting(rig.routing);
    output::OutputRoutingSnapshot snapshot;
    snapshot.canvasDisplays = {test::output(QStringLiteral("Stage left")), test::output(QStringLiteral("Shared"))};
    // Frame sharing is bound to the second of two outputs.
    snapshot.syphonBoundOutputIndex = 1;
    rig.routing->set(snapshot);
    rig.renderer.push(slice());

    // This tick drives only the frame-sharing sink; the wait covers delivery on the sink's queue
    // and the publish.
    ASSERT_TRUE(rig.ticks->tick());
    EXPECT_TRUE(test::waitUntil([&] { return backend->publishedFrames() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(rig.renderer.calls.load(), 1);

    // A delivery still running holds the sink: the last hold may go on the
    // sink's own queue, which then ends on the main thread's next turn.
    const std::weak_ptr<SliceOutputSink> sink = manager->syphonSink().weak_from_this();
    manager.reset();
    EXPECT_TRUE(test::waitUntil([&] { return sink.expired(); }));
    test::pumpEvents();
}

TEST(SyphonOutputEnabledMirror, StoredSettingFromLaunchTrueWhenAbsent)
{
    const std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    // An absent key reads as enabled.
    EXPECT_TRUE(devices::storedSyphonOutputEnabled(*defaults));
    ASSERT_TRUE(defaults->setBool(QLatin1String(devices::kSyphonOutputEnabledKey), false));
    // Each store is followed by a load, which is what copies the setting into the mirror.
    devices::loadSyphonOutputEnabledMirror(*defaults);
    EXPECT_FALSE(devices::syphonOutputEnabledMirror().value());
    ASSERT_TRUE(defaults->setBool(QLatin1String(devices::kSyphonOutputEnabledKey), true));
    devices::loadSyphonOutputEnabledMirror(*defaults);
    EXPECT_TRUE(devices::syphonOutputEnabledMirror().value());

    // The frame-sharing sink reads the mirror when given no gate.
    SinkRig rig;
    SliceOutputSink::Dependencies deps = rig.dependencies();
    // With no gate, the sink decides from the mirror at each render.
    deps.gate = nullptr;
    const auto sink = devices::SyphonOutputSink::create(deps);
    sink->attachRouting(rig.routing);
    rig.bindOne(test::output(QStringLiteral("Share")));
    // The mirror is reached through a free function, not the rig, so its value outlives this test;
    // the test leaves it true, the value an absent setting gives.
    devices::syphonOutputEnabledMirror().set(false);
    EXPECT_EQ(renderOutputSinkOnce(*sink), nullptr);
    EXPECT_EQ(rig.renderer.calls.load(), 0);
    devices::syphonOutputEnabledMirror().set(true);
    rig.renderer.push(slice());
    EXPECT_TRUE(renderOutputSinkOnce(*sink));
}

TEST(OutputSink, TickWithNothingBoundOrGateOffStartsNoRender)
{
    SinkRig rig;
    const auto sink = devices::SyphonOutputSink::create(rig.dependencies());
    sink->attachRouting(rig.routing);
    output::OutputRoutingSnapshot unbound;
    // One output but no index set, so the sink is started yet unbound.
    unbound.canvasDisplays = {test::output(QStringLiteral("One"))};
    rig.routing->set(unbound);
    sink->start();
    // These ticks are not drained here; the later sync on the serial queue covers them too.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.ticks->tick());
    rig.bindOne(test::output(QStringLiteral("Two")));
    // Binding now with the gate closed still starts nothing.
    rig.gate = false;
    ASSERT_TRUE(rig.ticks->tick());
    sink->queue().sync([] {});
    EXPECT_EQ(sink->startedRenders(), 0u);
    EXPECT_EQ(rig.renderer.calls.load(), 0);
    rig.gate = true;
    // With the gate open one tick starts one render; no slice is pushed, so that render fails, but
    // it still counts in both figures.
    ASSERT_TRUE(rig.ticks->tick());
    sink->queue().sync([] {});
    EXPECT_EQ(sink->startedRenders(), 1u);
    EXPECT_EQ(rig.renderer.calls.load(), 1);
}
