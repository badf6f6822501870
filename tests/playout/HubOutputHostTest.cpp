// The hub as the output side's host: the real routing manager, given the
// hub's host at start-up, reaches the renderer, the audio engine, the
// settings and the interface state through it; the host copies the
// engine's blackout and single-output cues for other threads; once the hub
// has gone the routing manager finds no host.

#include "HubStartupFakes.h"
#include "PlayoutFixture.h"

#include "compositor/SingleOutputGeometry.h"
#include "output/DisplayOutputContext.h"
#include "output/OutputHost.h"
#include "output/OutputRoutingManager.h"
#include "playout/MasterRendererAdapter.h"
#include "playout/OutputRoutingCanvasAdapter.h"
#include "output/ProjectOutputController.h"
#include "output/ProjectOutputWindow.h"
#include "platform/ManualTickSource.h"
#include "playout/PlaybackEngine.h"
#include "playout/ProjectOutputWindows.h"

#include <QGuiApplication>

#include <thread>

namespace tv::playout::test {
namespace {

// Renderer fake that logs the calls the real routing manager makes through the hub's output host.
// It can also run a hook on each sync, so the fixture can capture what a sync would read at that
// moment. Its transition and frame methods do nothing.
class HostRenderer final : public ProgramRenderer {
public:
    explicit HostRenderer(EventLog& log) : log_(log) {}

    void syncRenderState() override
    {
        log_ << QStringLiteral("renderer.syncRenderState");
        // onSync is empty until the fixture sets it, which happens after the hub is made, so syncs
        // during start-up only log.
        if (onSync)
            onSync();
    }
    void beginTransition(model::ActiveBuffer, model::ActiveBuffer, double, double, const QString&, bool) override {}
    void completeTransition() override {}
    bool isTransitionActive() override { return false; }
    void submitProgramFrame(std::shared_ptr<media::PixelBuffer>, model::ActiveBuffer, double, std::uint64_t) override
    {
    }
    void clearProgramFrame(model::ActiveBuffer, std::uint64_t) override {}
    void setEnabled(bool on) override { log_ << QStringLiteral("renderer.setEnabled(%1)").arg(on ? "true" : "false"); }
    void resolutionForPreset(qint64 w, qint64 h) override
    {
        log_ << QStringLiteral("renderer.resolutionForPreset(%1,%2)").arg(w).arg(h);
    }
    void setStageCanvasSize(qint64 w, qint64 h) override
    {
        log_ << QStringLiteral("renderer.setStageCanvasSize(%1,%2)").arg(w).arg(h);
    }

    std::function<void()> onSync;

private:
    EventLog& log_;
};

// Settings whose bit depth and always-on-top answers the tests flip through the public fields; the
// transition is always a cut of zero duration.
class HostSettings final : public PlayoutSettings {
public:
    QString transitionType() override { return QString::fromLatin1(kCutTransitionType); }
    double transitionDuration() override { return 0.0; }
    bool enable10BitRendering() override { return tenBit; }
    bool isProjectOutputAlwaysOnTop() override { return onTop; }

    bool tenBit = false;
    bool onTop = false;
};

// Interface state whose overlay, test pattern and caption are public fields that a test sets
// before calling changes.fire(). The setters that the output side calls are logged with their
// arguments.
class HostUiState final : public UiState {
public:
    explicit HostUiState(EventLog& log) : log_(log) {}

    void attachHub(PlaylistManager&) override {}
    Subscription observeChanges(std::function<void()> onChange) override
    {
        // Logs "ui.observeChanges" and keeps the callback, so changes.fire() plays the hub's
        // forwarded change.
        return changes.observe(log_, QStringLiteral("ui"), std::move(onChange));
    }
    bool showSubtitlesOverlay() override { return subtitles; }
    QString selectedTestPattern() override { return pattern; }
    QString monoscopeCustomText() override { return caption; }
    void setMainOutputFPS(double fps) override { log_ << QStringLiteral("ui.setMainOutputFPS(%1)").arg(fps); }
    void setDisplayRefreshRateHz(qint64 hz) override { log_ << QStringLiteral("ui.setDisplayRefreshRateHz(%1)").arg(hz); }
    void updatePatchBayTitle(qint64 w, qint64 h) override
    {
        log_ << QStringLiteral("ui.updatePatchBayTitle(%1,%2)").arg(w).arg(h);
    }

    bool subtitles = false;
    QString pattern = QStringLiteral("ColorBars");
    QString caption = QStringLiteral("MONOSCOPE PM5544");
    ChangeReports changes;

private:
    EventLog& log_;
};

// Builds a real OutputRoutingManager on temporary defaults, with the fixture clock as its
// scheduler, and wraps it in the canvas adapter. The fakes are put into the services before the
// first hub() call, so the hub starts on them. The destructor tears the hub down before the
// members go.
class HubOutputHostTest : public PlayoutFixture {
protected:
    HubOutputHostTest()
    {
        audioServices.toneGenerator = &tone;
        output::OutputRoutingManager::Options options;
        // routingDefaults is declared before routingManager, so the store the manager points at is
        // destroyed after the manager.
        options.defaults = routingDefaults.get();
        options.scheduler = &clock;
        options.errorManager = &errors.manager();
        routingManager = std::make_unique<output::OutputRoutingManager>(options);
        adapter = std::make_unique<OutputRoutingCanvasAdapter>(*routingManager);
        // Assigned before hub() below, so the hub made there receives these fakes instead of the
        // fixture's own.
        adjustServices = [this](PlayoutServices& s) {
            s.renderer = &hostRenderer;
            s.settings = &hostSettings;
            s.uiState = &ui;
            s.canvasRouting = adapter.get();
        };
        // The hub is made here, inside the constructor. pumpEvents then runs the changes queued
        // during start-up, and clearing the log leaves each test only its own lines.
        hub();
        // Each renderer sync stores the sources MasterRendererAdapter builds from the hub at that
        // moment. A test resets synced, then checks whether and when a sync ran.
        hostRenderer.onSync = [this] { synced = MasterRendererAdapter::sourcesFrom(hub(), nullptr); };
        tv::test::pumpEvents();
        log.clear();
    }
    // The hub's subscriptions go before the routing they observe.
    ~HubOutputHostTest() override { destroyHub(); }

    // Locks the hub's weak output host; the result is empty once the hub and its host have gone.
    [[nodiscard]] std::shared_ptr<output::OutputHost> host() { return hub().outputHost().lock(); }

    EventLog log;
    HostRenderer hostRenderer{log};
    HostSettings hostSettings;
    HostUiState ui{log};
    LogToneGenerator tone{log};
    std::unique_ptr<platform::UserDefaults> routingDefaults = platform::UserDefaults::temporary();
    std::unique_ptr<output::OutputRoutingManager> routingManager;
    std::unique_ptr<OutputRoutingCanvasAdapter> adapter;
    // What the renderer was handed at its last sync.
    std::optional<devices::RenderStateSources> synced;
};

// One routing manager call and the log lines it should cause. expected runs after act, so it can
// read values the routing derived from the call, such as the canvas height.
struct RoutingCallCase {
    const char* name;
    std::function<void(output::OutputRoutingManager&)> act;
    // The lines the act adds to the log, in order, given the routing after it.
    std::function<QStringList(const output::OutputRoutingManager&)> expected;
};

// Identity helper: the braced list becomes a QStringList, so each expected lambda deduces
// QStringList as its return type.
QStringList lines(QStringList list) { return list; }

TEST_F(HubOutputHostTest, EachRoutingFollowUpReachesItsTargetThroughTheHub)
{
    const std::vector<RoutingCallCase> cases = {
        {"ndi bound", [](auto& r) { r.setNdiBoundOutputIndex(0); },
         [](const auto&) { return lines({"renderer.setEnabled(true)"}); }},
        {"ndi unbound", [](auto& r) { r.setNdiBoundOutputIndex(std::nullopt); },
         [](const auto&) { return lines({"renderer.setEnabled(false)"}); }},
        {"keystone switch", [](auto& r) { r.setKeystoneEnabled(true); },
         [](const auto&) { return lines({"renderer.syncRenderState"}); }},
        {"wall gravity", [](auto& r) { r.setVideoWallGravity(model::VideoWallGravity::fill); },
         [](const auto&) { return lines({"renderer.syncRenderState"}); }},
        {"canvas width", [](auto& r) { r.setEffectiveCanvasWidth(1280); },
         [](const auto& r) {
             // The height is whatever the routing derived for width 1280, so the case does not
             // hard-code an aspect ratio.
             const qint64 h = r.effectiveCanvasHeight();
             return lines({QStringLiteral("ui.updatePatchBayTitle(1280,%1)").arg(h),
                           QStringLiteral("renderer.setStageCanvasSize(1280,%1)").arg(h)});
         }},
        {"recompute", [](auto& r) { r.recomputeEffectiveCanvasSize(); },
         [](const auto& r) {
             return lines({QStringLiteral("renderer.resolutionForPreset(%1,%2)")
                               .arg(r.effectiveCanvasWidth())
                               .arg(r.effectiveCanvasHeight())});
         }},
        {"selected screen", [](auto& r) { r.setSelectedScreenIndex(0); },
         [](const auto&) { return lines({"tone.setActive(false)"}); }},
    };
    // All cases share one routing manager, so state carries from one case to the next; for
    // example, "ndi unbound" undoes the binding made by "ndi bound".
    for (const RoutingCallCase& c : cases) {
        log.clear();
        c.act(*routingManager);
        const QStringList expected = c.expected(*routingManager);
        QStringList seen = log;
        // Lines not in expected are dropped, but order and repeats are kept: a log of [a, x, b]
        // against [a, b] passes, while a duplicated or swapped expected line fails.
        seen.removeIf([&](const QString& line) { return !expected.contains(line); });
        EXPECT_EQ(seen, expected) << c.name << ": " << log.join(QStringLiteral("; ")).toStdString();
    }
}

// Settings are read through the host on each call, so flipping the fake's fields changes the very
// next answer; the project output flags set on the hub are read back the same way.
TEST_F(HubOutputHostTest, SettingsAndProgramOutputStateAreAnsweredFromTheirOwners)
{
    const std::shared_ptr<output::OutputHost> h = host();
    ASSERT_TRUE(h);
    for (const bool on : {true, false}) {
        hostSettings.tenBit = on;
        hostSettings.onTop = !on;
        EXPECT_EQ(h->enable10BitRendering(), on);
        EXPECT_EQ(h->isProjectOutputAlwaysOnTop(), !on);
        hub().setIsProjectOutputActive(on);
        hub().setProjectOutputResolution(on ? QStringLiteral("1920 x 1080") : QString());
        EXPECT_EQ(h->isProjectOutputActive(), on);
        EXPECT_EQ(h->projectOutputResolution(), on ? QStringLiteral("1920 x 1080") : QString());
    }
    // A new canvas output is labelled by the bit depth the settings give.
    hostSettings.tenBit = true;
    // A new output is labelled from the settings' bit depth: with tenBit true the label is
    // "Display P3 (10-bit)".
    routingManager->appendCanvasDisplay();
    EXPECT_EQ(routingManager->canvasDisplays().back().colorSpace, QStringLiteral("Display P3 (10-bit)"));

    // Both setters pass through the host to the interface state's logged setters.
    h->setMainOutputFPS(59.5);
    h->setDisplayRefreshRateHz(120);
    EXPECT_TRUE(log.contains(QStringLiteral("ui.setMainOutputFPS(59.5)")));
    EXPECT_TRUE(log.contains(QStringLiteral("ui.setDisplayRefreshRateHz(120)")));
}

// Once the hub has been destroyed the weak host has expired. No routing call reaches a fake any
// more, and a new output falls back to the 8-bit label.
TEST_F(HubOutputHostTest, AGoneHubLeavesTheRoutingWithoutAHost)
{
    const std::weak_ptr<output::OutputHost> weak = hub().outputHost();
    // tenBit is set before the hub goes, so the 8-bit label at the end shows that the routing no
    // longer reads these settings.
    hostSettings.tenBit = true;
    destroyHub();
    EXPECT_TRUE(weak.expired());
    log.clear();
    routingManager->setNdiBoundOutputIndex(0);
    routingManager->setKeystoneEnabled(true);
    routingManager->setEffectiveCanvasWidth(640);
    routingManager->setSelectedScreenIndex(0);
    routingManager->recomputeEffectiveCanvasSize();
    EXPECT_TRUE(log.isEmpty()) << log.join(QStringLiteral("; ")).toStdString();
    routingManager->appendCanvasDisplay();
    EXPECT_EQ(routingManager->canvasDisplays().back().colorSpace, QStringLiteral("Display P3"))
        << "without a hub the bit depth is 8";
}

// Rows 10 and 11 of the forwarded changes: a routing or interface change
// the routing itself does not sync reaches the renderer on a later turn.
TEST_F(HubOutputHostTest, RoutingAndInterfaceChangesReachTheRendererOnALaterTurn)
{
    // Only two corners are set on the first output, so the sync should carry those two and leave
    // the others empty.
    model::CanvasDisplayConfig first;
    first.keystoneTLX = 0.125;
    first.keystoneBRY = 0.75;
    // Reset so that only a sync caused by this change can set synced.
    synced.reset();
    routingManager->setCanvasDisplays({first, model::CanvasDisplayConfig{}});
    // setCanvasDisplays queues the forwarded change instead of syncing at once; the sync runs only
    // on the pump below.
    EXPECT_FALSE(synced) << "synced before the forwarded change ran";
    tv::test::pumpEvents();
    ASSERT_TRUE(synced);
    ASSERT_TRUE(synced->firstCanvasDisplay);
    EXPECT_EQ(synced->firstCanvasDisplay->tlx, 0.125);
    EXPECT_EQ(synced->firstCanvasDisplay->bry, 0.75);
    EXPECT_FALSE(synced->firstCanvasDisplay->trx) << "an absent corner stays absent for the renderer to fill";

    // The fields are changed before firing, so the sync on the next turn reads the new values;
    // firing alone does not sync.
    ui.subtitles = true;
    ui.pattern = QStringLiteral("Monoscope");
    ui.caption = QStringLiteral("STAGE LEFT");
    synced.reset();
    ui.changes.fire();
    EXPECT_FALSE(synced);
    tv::test::pumpEvents();
    ASSERT_TRUE(synced);
    EXPECT_TRUE(synced->showSubtitlesOverlay);
    EXPECT_EQ(synced->selectedTestPattern, QStringLiteral("Monoscope"));
    EXPECT_EQ(synced->monoscopeCustomText, QStringLiteral("STAGE LEFT"));
}

TEST_F(HubOutputHostTest, RendererCopiesTheWallAndKeystoneSwitchFromTheRouting)
{
    // Four routing changes in one turn. synced holds the sources from the last sync after the
    // pump, so it must show all four values.
    routingManager->setKeystoneEnabled(true);
    routingManager->setVideoWallGravity(model::VideoWallGravity::custom);
    routingManager->setVideoWallCustomScaleX(1.5);
    routingManager->setVideoWallCustomScaleY(0.5);
    tv::test::pumpEvents();
    ASSERT_TRUE(synced);
    EXPECT_TRUE(synced->isKeystoneEnabled);
    EXPECT_EQ(synced->videoWallGravity, QStringLiteral("custom"));
    EXPECT_EQ(synced->videoWallCustomScaleX, 1.5);
    EXPECT_EQ(synced->videoWallCustomScaleY, 0.5);
    EXPECT_FALSE(synced->firstCanvasDisplay) << "no canvas output, no keystone corners";
}

// The program output windows take their level and bit depth from the
// settings and report their screen's refresh rate to the interface state,
// all through the hub's output host.
TEST_F(HubOutputHostTest, OutputWindowsFollowTheSettingsAndPublishThroughTheHub)
{
    // Real windows need an X display; on any other platform the test is skipped.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X display (run under scripts/test-env.sh)";
    namespace L = output::ProjectOutputLayout;
    for (const bool on : {true, false}) {
        hostSettings.onTop = on;
        hostSettings.tenBit = on;
        ProjectOutputWindows::Options options;
        // The routing callback returns no routing, so there are no canvas outputs and exactly one
        // window opens.
        options.routing = [] { return nullptr; };  // no canvas outputs: one window
        // Never ticked: nothing renders.
        options.makeTickSource = [] { return std::make_shared<platform::ManualTickSource>(); };
        // Fresh windows are built in each pass, after the settings are set, so the level and
        // colour space checked below come from this pass's values.
        ProjectOutputWindows windows(hub(), std::move(options));
        windows.openOutputWindows();
        ASSERT_EQ(windows.controller().windows().size(), 1u);
        output::ProjectOutputWindow& window = *windows.controller().windows().front();
        ASSERT_FALSE(window.isFullScreenOutput()) << "one screen: a windowed output";
        EXPECT_EQ(window.level(), on ? L::WindowLevel::floating : L::WindowLevel::normal);
        EXPECT_EQ(window.colorSpace(), on ? L::ColorSpace::displayP3 : L::ColorSpace::sRGB);
        log.clear();
        // The refresh rate travels from the window's renderer through the hub's host to the
        // interface state's logged setter.
        window.renderer().publishRefreshRate(144);
        EXPECT_TRUE(log.contains(QStringLiteral("ui.setDisplayRefreshRateHz(144)"))) << on;
        // Applying the opposite bit depth flips the open window: true gives displayP3 and false
        // gives sRGB.
        windows.applyColorSpace(!on);
        EXPECT_EQ(window.colorSpace(), on ? L::ColorSpace::sRGB : L::ColorSpace::displayP3);
        windows.closeAllWindows();
    }
}

// A window's render queue may still ask for the routing while the hub goes
// at quit: once the routing manager has gone it reads no outputs, never
// the freed manager.
TEST_F(HubOutputHostTest, OutputWindowQueuesReadNoRoutingOnceTheRoutingManagerHasGone)
{
    // Two canvas outputs, so a queue read while the routing lives returns 2.
    routingManager->setCanvasDisplays({model::CanvasDisplayConfig{}, model::CanvasDisplayConfig{}});
    ProjectOutputWindows::Options options;
    options.routing = [this] { return routingManager.get(); };
    ProjectOutputWindows windows(hub(), std::move(options));
    const std::shared_ptr<output::DisplayOutputContext> context = windows.displayContext().lock();
    ASSERT_TRUE(context);
    // Reads the snapshot's output count on a separate thread and joins it. -1 is returned only if
    // the thread never wrote the count.
    const auto outputsOnAQueue = [&context] {
        qsizetype count = -1;
        std::thread queue([&] { count = context->routingSnapshot()->canvasDisplays.size(); });
        queue.join();
        return count;
    };
    EXPECT_EQ(outputsOnAQueue(), 2);

    // The teardown order is hub first, then the adapter that references the manager, then the
    // manager, so the queue's last read happens with no routing manager left.
    destroyHub();
    adapter.reset();
    routingManager.reset();
    EXPECT_EQ(outputsOnAQueue(), 0) << "the queue read the routing manager after it had gone";
}

// The engine's blackout and single-output cues, copied for the display
// threads; the fixture's fake routing lists two outputs.
class HubOutputHostRenderState : public PlayoutFixture {};

TEST_F(HubOutputHostRenderState, FollowsBlackoutAndTheOutputsShowingACueOfTheirOwn)
{
    // The fixture's fake routing gets two single-output configurations, for outputs 0 and 1.
    routing.displays = {compositor::defaultSingleOutputConfig(0), compositor::defaultSingleOutputConfig(1)};
    const std::shared_ptr<output::OutputHost> host = hub().outputHost().lock();
    ASSERT_TRUE(host);
    // Before any cue, the copied state equals a default-constructed one.
    EXPECT_EQ(host->renderState(), output::OutputHostRenderState{});

    engine().setIsBlackout(true);
    EXPECT_TRUE(host->renderState().isBlackout);

    auto single = cue("single", model::MediaType::video, 1.0);
    single.url = playerFixture("video_only_10fps.mp4");
    // The cue is aimed at the second output, so after the take the routed indices should be
    // exactly {1}.
    single.targetOutputIndex = 1;
    show({single});
    engine().take();
    output::OutputHostRenderState copied;
    // Another thread reads the copy, as a display render queue does.
    std::thread reader([&] { copied = host->renderState(); });
    reader.join();
    EXPECT_TRUE(copied.isBlackout);
    EXPECT_EQ(copied.routedOutputIndices, QList<qint64>{1});

    engine().setIsBlackout(false);
    EXPECT_FALSE(host->renderState().isBlackout);
}

}  // namespace
}  // namespace tv::playout::test
