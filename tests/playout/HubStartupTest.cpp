// The hub's start-up order, change forwarding, canvas layout, screen
// changes, Show Mode persistence and orderly quit, on recording fakes made
// through the services' factories.

#include "HubStartupFakes.h"
#include "PlayoutFixture.h"

#include "diagnostics/AppLogger.h"
#include "media/MediaReachabilityCache.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"

#include <QSignalSpy>

namespace tv::playout::test {
namespace {

// Makes the hub on demand through start(), with services changed so that each manager the hub
// builds comes from a factory. Each factory logs "make.<name>" and keeps a raw pointer to the fake
// it made.
class HubStartupTest : public PlayoutFixture {
protected:
    // The tone fake goes into the audio services, so its activation and shutdown appear in the
    // shared log.
    HubStartupTest() { audioServices.toneGenerator = &tone; }

    // Starts from the fixture's services, clears the ready-made manager slots and sets every
    // factory, so the make lines in the log show each manager the hub built.
    PlayoutServices startupServices()
    {
        PlayoutServices s = services();
        s.renderer = nullptr;
        s.compositionPlayback = nullptr;
        s.canvasRouting = nullptr;
        s.settings = nullptr;
        s.projectFiles = nullptr;
        // The hub keeps the Show Mode lock in hubDefaults, which LogSessionRecovery also reads
        // when it logs the snapshot clearing.
        s.defaults = hubDefaults.get();
        // Stage sync is handed in directly instead of being made, so the same fake serves each hub
        // a test starts.
        s.stageSync = &stageSyncLog;
        s.externalControl = nullptr;
        s.isTestHarness = harness;
        // Stands in for handing the renderer's audio tap to the master audio; it only logs, so the
        // order test sees where this step falls.
        s.setMasterAudioTap = [this](std::weak_ptr<audio::MixerTapReceiver>) {
            log << QStringLiteral("masterAudio.setNdiManager");
        };
        s.make.renderer = [this](PlaylistManager&) {
            log << QStringLiteral("make.renderer");
            auto made = std::make_unique<LogRenderer>(log);
            // These pointers refer to fakes the hub owns, and each start() sets them again for the
            // new hub.
            renderer_ = made.get();
            return made;
        };
        s.make.compositionPlayback = [this](PlaylistManager&) {
            log << QStringLiteral("make.compositionPlayback");
            return std::make_unique<LogComposition>();
        };
        s.make.outputWindows = [this](PlaylistManager&) {
            log << QStringLiteral("make.outputWindows");
            return std::make_unique<LogOutputWindows>(log);
        };
        s.make.sessionRecovery = [this](PlaylistManager&) {
            log << QStringLiteral("make.sessionRecovery");
            auto made = std::make_unique<LogSessionRecovery>(log, *hubDefaults);
            recovery_ = made.get();
            return made;
        };
        s.make.settings = [this](PlaylistManager&) {
            log << QStringLiteral("make.settings");
            auto made = std::make_unique<LogSettings>(log);
            settings_ = made.get();
            return made;
        };
        s.make.canvasRouting = [this](PlaylistManager&) {
            log << QStringLiteral("make.canvasRouting");
            auto made = std::make_unique<LogRouting>(log);
            // routingDisplays and ndiBound are read when the routing is made, so a test sets them
            // before start(); the grid is always 3 columns by 2 rows.
            made->displays = routingDisplays;
            made->ndiBound = ndiBound;
            made->columns = 3;
            made->rows = 2;
            routing_ = made.get();
            return made;
        };
        s.make.uiState = [this](PlaylistManager&) {
            log << QStringLiteral("make.uiState");
            auto made = std::make_unique<LogUiState>(log);
            uiState_ = made.get();
            return made;
        };
        s.make.externalControl = [this](PlaylistManager&) {
            log << QStringLiteral("make.externalControl");
            auto made = std::make_unique<LogExternalControl>(log);
            externalControl_ = made.get();
            return made;
        };
        s.make.watchFolders = [this](PlaylistManager&) {
            log << QStringLiteral("make.watchFolders");
            auto made = std::make_unique<LogWatchFolders>(log);
            watchFolders_ = made.get();
            return made;
        };
        s.make.reachabilityCache = [this](PlaylistManager&) {
            log << QStringLiteral("make.reachabilityCache");
            media::MediaReachabilityCache::Options options;
            options.errorManager = &errors.manager();
            auto made = std::make_unique<media::MediaReachabilityCache>(
                std::weak_ptr<media::ReachabilityCacheManager>(), options);
            cache_ = made.get();
            return made;
        };
        s.make.outputSinks = [this](PlaylistManager&) {
            log << QStringLiteral("make.outputSinks");
            return std::make_unique<LogOutputSinks>(log);
        };
        // Logs whether the session recovery is already in the hub's services when this factory
        // runs, so the order test shows that recovery is made first.
        s.make.projectFiles = [this](PlaylistManager& hub) {
            // Made once the session recovery is in place.
            log << QStringLiteral("make.projectFiles(recovery=%1)")
                       .arg(hub.services().sessionRecovery ? "set" : "none");
            return std::make_unique<LogProjectFiles>();
        };
        return s;
    }

    PlaylistManager& start()
    {
        // Assigning builds the new hub before the old one is destroyed, so tests that start more
        // than once reset hub_ first.
        hub_ = std::make_unique<PlaylistManager>(startupServices());
        return *hub_;
    }

    // Plays one change from the named source. Fake sources fire their stored callbacks, "engine"
    // toggles autoplay, "audio" sets the tone level to -12 dB, and "reachability" emits the
    // cache's signal. An unknown name does nothing.
    void fire(const QString& source)
    {
        if (source == "renderer")
            renderer_->changes.fire();
        else if (source == "settings")
            settings_->changes.fire();
        else if (source == "routing")
            routing_->changes.fire();
        else if (source == "uiState")
            uiState_->changes.fire();
        else if (source == "watchFolders")
            watchFolders_->changes.fire();
        else if (source == "externalControl")
            externalControl_->changes.fire();
        else if (source == "stageSync")
            stageSyncLog.changes.fire();
        else if (source == "engine")
            hub_->playbackEngine().setIsAutoPlay(!hub_->playbackEngine().isAutoPlay());
        else if (source == "audio")
            hub_->audioEngine().setSelectedToneLevelDB(-12.0);
        else if (source == "reachability")
            Q_EMIT cache_->reachabilityChanged();
    }

    // Collects the messages of every entry in the error manager's history, in order.
    QStringList infoMessages() const
    {
        QStringList messages;
        for (const auto& entry : errors.history())
            messages << entry.message;
        return messages;
    }

    EventLog log;
    LogToneGenerator tone{log};
    LogStageSync stageSyncLog{log};
    std::unique_ptr<platform::UserDefaults> hubDefaults = platform::UserDefaults::temporary();
    bool harness = false;
    std::vector<model::CanvasDisplayConfig> routingDisplays;
    std::optional<qint64> ndiBound;

    LogRenderer* renderer_ = nullptr;
    LogSessionRecovery* recovery_ = nullptr;
    LogSettings* settings_ = nullptr;
    LogRouting* routing_ = nullptr;
    LogUiState* uiState_ = nullptr;
    LogExternalControl* externalControl_ = nullptr;
    LogWatchFolders* watchFolders_ = nullptr;
    media::MediaReachabilityCache* cache_ = nullptr;
    std::unique_ptr<PlaylistManager> hub_;
};

// The log must equal the list exactly, so any extra, missing or reordered call fails; the numbers
// in the list are the start-up steps.
TEST_F(HubStartupTest, MakesWiresAndSubscribesInItsFixedOrder)
{
    start();
    const QStringList expected{
        // steps 3 to 10: creation
        "make.renderer",
        "make.compositionPlayback",
        "make.outputWindows",
        "make.sessionRecovery",
        "make.settings",
        "make.canvasRouting",
        "make.uiState",
        "make.externalControl",
        "make.watchFolders",
        "make.reachabilityCache",
        // 13: back references
        "settings.attachHub",
        "routing.attachHub",
        "uiState.attachHub",
        "externalControl.attachHub",
        "externalControl.observePlaylistState",
        "watchFolders.attachHub",
        // 15
        "renderer.audioTapReceiver",
        "masterAudio.setNdiManager",
        // 17 to 19
        "renderer.attachRoutingManager",
        "renderer.setCompositionPlaybackController",
        "renderer.setEnabled(false)",
        // 20
        "make.outputSinks",
        "routing.routingSnapshotSource",
        "sinks.attachRouting",
        // 21: the subscriptions, in their rows' order
        "renderer.observeChanges",
        "externalControl.observeChanges",
        "watchFolders.observeChanges",
        "settings.observeChanges",
        "routing.observeChanges",
        "uiState.observeChanges",
        "stageSync.observeChanges",
        // 23
        "routing.recomputeEffectiveCanvasSize",
        // 25, 26
        "make.projectFiles(recovery=set)",
        "tone.setActive(false)",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(HubStartupTest, MakesTheEnginesWhileSubscribing)
{
    PlaylistManager& hub = start();
    // Rows 2 to 4 made them; the audio engine reaches the playout engine.
    EXPECT_NE(&hub.playbackEngine(), nullptr);
    EXPECT_NE(&hub.playoutStateMachine(), nullptr);
    EXPECT_FALSE(hub.audioEngine().toneGeneratorActive());
}

TEST_F(HubStartupTest, NdiFollowsTheBindingWhateverWasStored)
{
    struct Case {
        std::optional<qint64> bound;
        bool enabled;
    };
    // Each case starts a new hub on its stored binding: no binding leaves the renderer disabled,
    // and binding output 2 enables it.
    for (const Case c : {Case{std::nullopt, false}, Case{2, true}}) {
        log.clear();
        // The old hub goes before the new one is made, so its subscriptions and log lines do not
        // mix into this case.
        hub_.reset();
        ndiBound = c.bound;
        start();
        EXPECT_EQ(renderer_->enabled, c.enabled) << (c.bound ? *c.bound : -1);
    }
}

TEST_F(HubStartupTest, CanvasIsRebuiltOnTheStoredGridOnlyWhenThereAreOutputs)
{
    // With two outputs, start-up rebuilds the layout on the stored 3 by 2 grid and does not
    // recompute the canvas size.
    routingDisplays.resize(2);
    start();
    EXPECT_TRUE(log.contains("routing.rebuildCanvasLayout(3,2)"));
    EXPECT_FALSE(log.contains("routing.recomputeEffectiveCanvasSize"));
}

TEST_F(HubStartupTest, ReportsInitStartedOnlyAfterTheConstructorReturned)
{
    start();
    // The message is queued, not written during construction: it is absent right after start(),
    // appears once waitUntil runs the event loop, and appears exactly once.
    EXPECT_FALSE(infoMessages().contains("PlaylistManager init started."));
    ASSERT_TRUE(tv::test::waitUntil([&] { return infoMessages().contains("PlaylistManager init started."); }));
    EXPECT_EQ(infoMessages().count("PlaylistManager init started."), 1);
}

TEST_F(HubStartupTest, ToneGeneratorIsOffAfterEveryStart)
{
    // True is stored beforehand, so the false read back after start-up was written by the start.
    ASSERT_TRUE(defaults->setBool(QStringLiteral("toneGeneratorActive"), true));
    start();
    EXPECT_EQ(defaults->boolValue(QStringLiteral("toneGeneratorActive")), std::optional<bool>(false));
}

TEST_F(HubStartupTest, SessionIsMarkedRunningAtTheEndOfStartUp)
{
    start();
    EXPECT_EQ(recovery_->store->boolValue(QString::fromLatin1(SessionRecovery::kSessionActiveKey)),
              std::optional<bool>(true));
}

// ---- forwarded changes ----

struct ForwardCase {
    const char* source;
    bool syncsRenderer;
};

class HubForwardingTest : public HubStartupTest, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(HubForwardingTest, EachChangeIsForwardedOnceOnALaterTurn)
{
    const ForwardCase c = GetParam();
    start();
    // The pump runs the changes queued at start-up before the log is cleared, so only this test's
    // fires are counted.
    tv::test::pumpEvents();
    log.clear();
    QSignalSpy willChange(hub_.get(), &PlaylistManager::objectWillChange);
    fire(QString::fromLatin1(c.source));
    fire(QString::fromLatin1(c.source));
    // Two fires in one turn cause no synchronous objectWillChange. After the pump there are two,
    // so each fire is forwarded once and the two are not merged.
    EXPECT_EQ(willChange.count(), 0) << "forwarded synchronously";
    tv::test::pumpEvents();
    EXPECT_EQ(willChange.count(), 2);
    // Only the routing and interface state sources resync the renderer, once per forwarded change.
    EXPECT_EQ(log.count("renderer.syncRenderState"), c.syncsRenderer ? 2 : 0);
}

// The source name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Sources, HubForwardingTest,
                         ::testing::Values(ForwardCase{"renderer", false}, ForwardCase{"watchFolders", false},
                                           ForwardCase{"settings", false}, ForwardCase{"routing", true},
                                           ForwardCase{"uiState", true}, ForwardCase{"reachability", false},
                                           ForwardCase{"externalControl", false}, ForwardCase{"stageSync", false}),
                         [](const auto& info) { return std::string(info.param.source); });

TEST_F(HubStartupTest, EngineAndAudioChangesAreForwardedOnALaterTurn)
{
    for (const char* source : {"engine", "audio"}) {
        hub_.reset();
        start();
        tv::test::pumpEvents();
        QSignalSpy willChange(hub_.get(), &PlaylistManager::objectWillChange);
        fire(QString::fromLatin1(source));
        // The engine and audio engine may signal some changes synchronously, so the check only
        // needs more signals after the pump than were seen right after the fire.
        const qsizetype direct = willChange.count();
        tv::test::pumpEvents();
        EXPECT_GT(willChange.count(), direct) << source;
    }
}

TEST_F(HubStartupTest, NoForwardedChangeRunsOnceTheHubIsGone)
{
    start();
    tv::test::pumpEvents();
    // The routing change is queued, and the hub is destroyed before its turn, so the pump must run
    // no sync.
    routing_->changes.fire();
    log.clear();
    hub_.reset();
    tv::test::pumpEvents();
    EXPECT_FALSE(log.contains("renderer.syncRenderState"));
}

// ---- screens ----

TEST_F(HubStartupTest, ScreenChangeWithOutputOffOnlyReports)
{
    PlaylistManager& hub = start();
    tv::test::pumpEvents();
    log.clear();
    // The baseline counts earlier copies of the message, so only the one caused by this call is
    // awaited.
    const qsizetype before = infoMessages().count("Screen parameters changed. Re-evaluating project output window.");
    hub.handleScreenParametersChanged();
    ASSERT_TRUE(tv::test::waitUntil([&] {
        return infoMessages().count("Screen parameters changed. Re-evaluating project output window.") == before + 1;
    }));
    // With the project output off, a screen change only reports; the windows are neither closed
    // nor reopened.
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
}

TEST_F(HubStartupTest, ScreenChangesOfOneTurnReopenTheWindowsOnce)
{
    PlaylistManager& hub = start();
    tv::test::pumpEvents();
    hub.setIsProjectOutputActive(true);
    log.clear();
    // Three changes in one turn are handled once on the next turn, as one close followed by one
    // open.
    hub.handleScreenParametersChanged();
    hub.handleScreenParametersChanged();
    hub.handleScreenParametersChanged();
    EXPECT_TRUE(log.isEmpty()) << "handled before the next turn";
    tv::test::pumpEvents();
    EXPECT_EQ(log, (QStringList{"windows.closeAllWindows", "windows.openOutputWindows"}));
    // A later change is handled again.
    hub.handleScreenParametersChanged();
    tv::test::pumpEvents();
    // Two more lines, so a change in a later turn is handled again.
    EXPECT_EQ(log.size(), 4);
}

// ---- Show Mode lock ----

TEST_F(HubStartupTest, StoredShowModeLockIsRestoredUnlessUnderAHarness)
{
    struct Case {
        bool harness;
        bool locked;
    };
    // With no harness the stored lock is restored; under a harness the hub starts unlocked. Either
    // way, the stored true is left untouched.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        hub_.reset();
        ASSERT_TRUE(hubDefaults->setBool(QStringLiteral("isShowModeLocked"), true));
        harness = c.harness;
        EXPECT_EQ(start().isShowModeLocked(), c.locked) << "harness " << c.harness;
        EXPECT_EQ(hubDefaults->boolValue(QStringLiteral("isShowModeLocked")), std::optional<bool>(true));
    }
}

TEST_F(HubStartupTest, TogglingShowModeStoresAndLogsEachState)
{
    QStringList lines;
    // The sink keeps only Playback messages. It is removed before the checks, while the local list
    // it writes to still exists.
    diagnostics::AppLogger::setSink([&](const diagnostics::AppLogger::Record& record) {
        if (record.category == QLatin1String("Playback"))
            lines << record.message;
    });
    PlaylistManager& hub = start();
    hub.toggleShowModeLock();
    EXPECT_EQ(hubDefaults->boolValue(QStringLiteral("isShowModeLocked")), std::optional<bool>(true));
    hub.toggleShowModeLock();
    diagnostics::AppLogger::setSink(nullptr);
    EXPECT_EQ(hubDefaults->boolValue(QStringLiteral("isShowModeLocked")), std::optional<bool>(false));
    EXPECT_EQ(lines, (QStringList{
                         "[Show Mode] Locked. Cue reordering, deletions, and non-playout modifications locked.",
                         "[Show Mode] Unlocked. Editing restored.",
                     }));
}

// Under a harness the toggle changes the hub's state, but the lock key is never written.
TEST_F(HubStartupTest, UnderAHarnessShowModeChangesButIsNotStored)
{
    harness = true;
    PlaylistManager& hub = start();
    hub.toggleShowModeLock();
    EXPECT_TRUE(hub.isShowModeLocked());
    EXPECT_FALSE(hubDefaults->contains(QStringLiteral("isShowModeLocked")));
}

// ---- termination ----

TEST_F(HubStartupTest, TerminationRunsItsStepsInOrderOnce)
{
    // The lock is turned on first, so the log shows it already stored as false by the time the
    // snapshot is cleared.
    PlaylistManager& hub = start();
    hub.toggleShowModeLock();
    tv::test::pumpEvents();
    log.clear();
    hub.prepareForTermination();
    // Stopping the program (9) resynchronises the renderer; that is the
    // engine's business, not the order's.
    log.removeAll(QStringLiteral("renderer.syncRenderState"));
    const QStringList expected{
        // 1 and 2 are stored before the snapshot goes (3)
        "recovery.clearSnapshot(marker=false,locked=false)",
        "stageSync.stop",
        "renderer.shutdown",
        "tone.shutdown",
        "externalControl.stopAllEngines",
        "watchFolders.stopAllMonitoring",
    };
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(hub.isShowModeLocked());
    log.clear();
    // A second call logs nothing, so termination runs only once per hub.
    hub.prepareForTermination();
    EXPECT_TRUE(log.isEmpty()) << "ran twice";
}

TEST_F(HubStartupTest, TerminationStopsTheProgramAndEndAll)
{
    PlaylistManager& hub = start();
    const auto items = std::vector<model::PlaylistItem>{cue("Hold", model::MediaType::wait, 30.0),
                                                        cue("Next", model::MediaType::wait, 30.0)};
    hub.setItems(items);
    // A program cue is loaded, so the test can show that termination clears it even after endAll.
    hub.playbackEngine().loadProgramCue(items[0]);
    ASSERT_TRUE(hub.activeProgramItem().has_value());
    hub.playoutStateMachine().endAll();
    hub.prepareForTermination();
    EXPECT_FALSE(hub.activeProgramItem().has_value());
    EXPECT_FALSE(hub.isShowActive());
}

}  // namespace
}  // namespace tv::playout::test
