// PlaylistManager's start-up, change forwarding, screen changes and the
// orderly quit.
//
// Start-up order: the renderer, composition playback, the undo manager, the
// output windows, session recovery, then settings, routing, the audio
// engine, interface state, watch folders and the reachability cache are
// made; then (steps 12 to 29) the first report is queued, back references
// are given, the reachability checks start, the audio tap is handed over,
// the Show Mode lock is restored, the renderer is wired to the routing and
// composition playback, NDI follows its binding, the sinks get the
// routing, every manager's change is forwarded (making the state machine,
// the engine and the cue-list controller on the way), the canvas is laid
// out, screen changes are observed, the project files are made, the tone
// generator is switched off, the undo history is observed and the session
// is marked as running.

#include "audio/AudioEQProcessor.h"
#include "audio/AudioEngine.h"
#include "audio/ToneGeneratorControl.h"
#include "diagnostics/ErrorManager.h"
#include "media/MediaReachabilityCache.h"
#include "media/ReachabilityCacheManager.h"
#include "model/PlaybackTimeTracker.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "playout/CanvasRouting.h"
#include "playout/ChangeForwarder.h"
#include "playout/CompositionPlayback.h"
#include "playout/CompositorEditing.h"
#include "playout/CueSelection.h"
#include "playout/HubOutputHost.h"
#include "playout/ExternalControl.h"
#include "playout/OutputSinks.h"
#include "playout/OutputWindows.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlaylistService.h"
#include "playout/PlayoutSettings.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/ProgramRenderer.h"
#include "playout/ProjectFileService.h"
#include "playout/SessionRecovery.h"
#include "playout/StageSyncLink.h"
#include "playout/UiState.h"
#include "playout/WatchFolders.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <utility>

namespace tv::playout {

struct PlaylistManager::Owned {
    std::unique_ptr<ProgramRenderer> renderer;
    std::unique_ptr<CompositionPlayback> compositionPlayback;
    std::unique_ptr<OutputWindows> outputWindows;
    std::unique_ptr<SessionRecovery> sessionRecovery;
    std::unique_ptr<PlayoutSettings> settings;
    std::unique_ptr<CanvasRouting> canvasRouting;
    std::unique_ptr<UiState> uiState;
    std::unique_ptr<ExternalControl> externalControl;
    std::unique_ptr<WatchFolders> watchFolders;
    std::unique_ptr<media::MediaReachabilityCache> reachabilityCache;
    std::unique_ptr<OutputSinks> outputSinks;
    std::unique_ptr<ProjectFileService> projectFiles;
    std::unique_ptr<CompositorEditing> compositorEditing;
};

// What the audio engine, the reachability cache and the playout engine hold
// of the hub: they hold this weakly, and the hub drops it first when it goes.
// The audio side forwards to the playout engine once it exists (it is made
// after the audio engine); until then there is nothing to play.
struct PlaylistManager::Links final : audio::ProgramAudioHost, media::ReachabilityCacheManager, CueSelection {
    explicit Links(PlaylistManager& owner) : hub(owner) {}

    [[nodiscard]] audio::ProgramAudioHost* engine() const { return hub.playbackEngine_.get(); }

    // ---- audio::ProgramAudioHost ----
    audio::AudioPlayerControl* previewPlayer() override { return engine() ? engine()->previewPlayer() : nullptr; }
    audio::AudioPlayerControl* programPlayer(audio::ProgramBuffer buffer) override
    {
        return engine() ? engine()->programPlayer(buffer) : nullptr;
    }
    std::optional<audio::OnAirCueAudio> programCue(audio::ProgramBuffer buffer) override
    {
        return engine() ? engine()->programCue(buffer) : std::nullopt;
    }
    audio::AudioEQProcessor* programEQProcessor(audio::ProgramBuffer buffer) override
    {
        return engine() ? engine()->programEQProcessor(buffer) : nullptr;
    }
    audio::ProgramBuffer activeBuffer() override
    {
        return engine() ? engine()->activeBuffer() : audio::ProgramBuffer::a;
    }
    bool isProgramPlaying() override { return engine() && engine()->isProgramPlaying(); }
    bool isPreviewMuted() override { return engine() && engine()->isPreviewMuted(); }

    // ---- media::ReachabilityCacheManager ----
    std::vector<model::PlaylistItem> items() const override { return hub.items(); }
    void batchRelinkFromShowFolder() override
    {
        if (hub.services_.projectFiles)
            hub.services_.projectFiles->batchRelinkFromShowFolder();
    }

    // ---- CueSelection: the hub's own controller, made on first use ----
    void selectItem(const model::PlaylistItem& cue) override { hub.playbackController().selectItem(cue); }
    std::optional<qsizetype> neighbourItemIndex(int step) override
    {
        return hub.playbackController().neighbourItemIndex(step);
    }

    PlaylistManager& hub;
};

namespace {

bool environmentIsTestHarness() { return qEnvironmentVariable("TV_TEST_HARNESS") == QLatin1String("1"); }

// Calls `factory` when it is set, keeps what it makes in `owner` and points
// `field` at it; otherwise `field` stays as given.
template <typename T>
void makeWith(const PlayoutServices::Factory<T>& factory, PlaylistManager& hub, std::unique_ptr<T>& owner,
              T*& field)
{
    if (!factory)
        return;
    owner = factory(hub);
    field = owner.get();
}

}  // namespace

PlaylistManager::PlaylistManager(PlayoutServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      owned_(std::make_unique<Owned>()),
      timeTracker_(std::make_unique<model::PlaybackTimeTracker>())
{
    links_ = std::make_shared<Links>(*this);
    outputHost_ = std::make_shared<HubOutputHost>(*this);
    isTestHarness_ = services_.isTestHarness.value_or(environmentIsTestHarness());
    if (!services_.scheduler) {
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
        services_.scheduler = ownScheduler_.get();
    }
    if (!services_.audio.scheduler)
        services_.audio.scheduler = services_.scheduler;
    if (!services_.cueSelection)
        services_.cueSelection = links_.get();
    makeManagers();
    wireManagers();
}

PlaylistManager::~PlaylistManager()
{
    outputHost_.reset();
    links_.reset();
    cancellables_.clear();
    for (ChangeForwarder* forwarder : findChildren<ChangeForwarder*>(Qt::FindDirectChildrenOnly))
        delete forwarder;
    audioEngine_.reset();
    playoutStateMachine_.reset();
    playbackEngine_.reset();
    playbackController_.reset();
}

// Steps 1 to 11: every stored property gets its first value.
void PlaylistManager::makeManagers()
{
    Owned& o = *owned_;
    makeWith(services_.make.renderer, *this, o.renderer, services_.renderer);
    makeWith(services_.make.compositionPlayback, *this, o.compositionPlayback, services_.compositionPlayback);
    undoManager_ = std::make_unique<platform::UndoManager>();
    makeWith(services_.make.outputWindows, *this, o.outputWindows, services_.outputWindows);
    makeWith(services_.make.sessionRecovery, *this, o.sessionRecovery, services_.sessionRecovery);
    makeWith(services_.make.settings, *this, o.settings, services_.settings);
    makeWith(services_.make.canvasRouting, *this, o.canvasRouting, services_.canvasRouting);
    audioEngine_ = std::make_unique<audio::AudioEngine>(std::weak_ptr<audio::ProgramAudioHost>(links_),
                                                        services_.audio);
    makeWith(services_.make.uiState, *this, o.uiState, services_.uiState);
    makeWith(services_.make.externalControl, *this, o.externalControl, services_.externalControl);
    makeWith(services_.make.watchFolders, *this, o.watchFolders, services_.watchFolders);
    makeWith(services_.make.reachabilityCache, *this, o.reachabilityCache, services_.reachabilityCache);
}

// Steps 12 to 29.
void PlaylistManager::wireManagers()
{
    // 12: after the constructor has returned.
    QMetaObject::invokeMethod(
        this, [this] { reportInfo(QString::fromLatin1(kInitStartedMessage)); }, Qt::QueuedConnection);
    // 13: back references.
    if (services_.settings)
        services_.settings->attachHub(*this);
    if (services_.canvasRouting)
        services_.canvasRouting->attachHub(*this);
    if (services_.uiState)
        services_.uiState->attachHub(*this);
    if (services_.externalControl) {
        services_.externalControl->attachHub(this);
        services_.externalControl->observePlaylistState();
    }
    if (services_.watchFolders)
        services_.watchFolders->attachHub(*this);
    if (services_.reachabilityCache) {
        services_.reachabilityCache->setManager(std::weak_ptr<media::ReachabilityCacheManager>(links_));
        // 14
        services_.reachabilityCache->startMonitoring(media::MediaReachabilityCache::kMonitoringInterval);
    }
    // 15
    if (services_.setMasterAudioTap && services_.renderer)
        services_.setMasterAudioTap(services_.renderer->audioTapReceiver());
    // 16
    if (!isTestHarness_)
        setIsShowModeLocked(defaults().boolValue(QString::fromLatin1(kShowModeLockedKey)).value_or(false));
    if (ProgramRenderer* renderer = services_.renderer) {
        // 17, 18
        if (services_.canvasRouting)
            renderer->attachRoutingManager(*services_.canvasRouting);
        if (services_.compositionPlayback)
            renderer->setCompositionPlaybackController(*services_.compositionPlayback);
        // 19: NDI is on exactly when an output is bound to it.
        renderer->setEnabled(services_.canvasRouting && services_.canvasRouting->ndiBoundOutputIndex().has_value());
    }
    // 20: the sinks are made on first use.
    makeWith(services_.make.outputSinks, *this, owned_->outputSinks, services_.outputSinks);
    if (services_.outputSinks && services_.canvasRouting)
        services_.outputSinks->attachRouting(services_.canvasRouting->routingSnapshotSource());
    // 21
    subscribeToChanges();
    // 22
    connectStageSync();
    // 23, 24
    refreshCanvasLayout();
    observeScreens();
    // 25
    makeWith(services_.make.projectFiles, *this, owned_->projectFiles, services_.projectFiles);
    if (services_.projectFiles)
        services_.projectFiles->setRecentProjects(PlaylistService(defaults()).loadRecentProjects());
    // 26: the setter stores the switch and re-applies the tone generator.
    audioEngine_->setToneGeneratorActive(false);
    // 27
    observeUndoManager();
    // 28
    checkForCrashRecovery();
    // 29
    if (services_.sessionRecovery) {
        const auto stored =
            services_.sessionRecovery->userDefaults().setBool(QString::fromLatin1(SessionRecovery::kSessionActiveKey), true);
        if (!stored)
            reportWarning(stored.error());
    }
}

std::function<void()> PlaylistManager::forwardingCallback(std::function<void()> after)
{
    QPointer<PlaylistManager> self(this);
    ForwardFollowUp followUp = after ? std::make_shared<const std::function<void()>>(std::move(after)) : nullptr;
    return [self, followUp = std::move(followUp)] {
        if (!self)
            return;
        if (QThread::currentThread() == self->thread()) {
            self->queueForward(followUp);
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, followUp] {
                Q_EMIT self->objectWillChange();
                if (self && followUp)
                    (*followUp)();
            },
            Qt::QueuedConnection);
    };
}

void PlaylistManager::queueForward(ForwardFollowUp after)
{
    pendingForwards_.push_back(std::move(after));
    if (forwardsQueued_)
        return;
    forwardsQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { deliverForwards(); }, Qt::QueuedConnection);
}

void PlaylistManager::deliverForwards()
{
    forwardsQueued_ = false;
    // Changes made while these are delivered are forwarded on a later turn.
    std::vector<ForwardFollowUp> batch;
    batch.swap(pendingForwards_);
    const QPointer<PlaylistManager> self(this);
    for (const ForwardFollowUp& after : batch) {
        Q_EMIT objectWillChange();
        if (!self)
            return;
        if (after)
            (*after)();
        if (!self)
            return;
    }
    if (pendingForwards_.empty()) {
        batch.clear();
        pendingForwards_.swap(batch);  // keeps the storage for the next turn
    }
}

void PlaylistManager::forwardSignalsOf(QObject* source, std::function<void()> after)
{
    auto* forwarder = new ChangeForwarder(forwardingCallback(std::move(after)), this);
    forwarder->listenTo(source);
}

// Step 21: the twelve forwarded change notifications, in this order.
// Those of the neighbours whose settings a save keeps also go to the
// project files, which tell whether the show changed.
void PlaylistManager::subscribeToChanges()
{
    auto syncRenderer = [this] {
        if (services_.renderer)
            services_.renderer->syncRenderState();
    };
    auto settingsChange = [this] { noteSettingsChange(); };
    // 1
    if (services_.renderer)
        cancellables_.push_back(services_.renderer->observeChanges(forwardingCallback()));
    // 2 to 4 make the state machine, the engine and the cue-list controller.
    makeWith(services_.make.compositorEditing, *this, owned_->compositorEditing, services_.compositorEditing);
    playoutStateMachine_ = std::make_unique<PlayoutStateMachine>(*this);
    forwardSignalsOf(playoutStateMachine_.get());
    playbackEngine_ = std::make_shared<PlaybackEngine>(*this);
    forwardSignalsOf(playbackEngine_.get());
    outputHost_->follow(*playbackEngine_);
    forwardSignalsOf(&playbackController());
    // 5
    if (services_.externalControl)
        cancellables_.push_back(services_.externalControl->observeChanges(forwardingCallback(settingsChange)));
    // 6
    if (services_.watchFolders)
        cancellables_.push_back(services_.watchFolders->observeChanges(forwardingCallback(settingsChange)));
    // 7
    forwardSignalsOf(audioEngine_.get());
    // 8
    if (services_.settings)
        cancellables_.push_back(services_.settings->observeChanges(forwardingCallback(settingsChange)));
    // 9
    if (services_.reachabilityCache)
        forwardSignalsOf(services_.reachabilityCache);
    // 10, 11
    if (services_.canvasRouting)
        cancellables_.push_back(services_.canvasRouting->observeChanges(forwardingCallback([syncRenderer, settingsChange] {
            syncRenderer();
            settingsChange();
        })));
    if (services_.uiState)
        cancellables_.push_back(services_.uiState->observeChanges(forwardingCallback(syncRenderer)));
    // 12
    if (services_.stageSync)
        cancellables_.push_back(services_.stageSync->subscribeChanges(forwardingCallback(settingsChange)));
}

void PlaylistManager::noteSettingsChange()
{
    if (services_.projectFiles)
        services_.projectFiles->showSettingsChanged();
}

void PlaylistManager::refreshCanvasLayout()
{
    CanvasRouting* routing = services_.canvasRouting;
    if (!routing)
        return;
    if (!routing->canvasDisplays().empty())
        routing->rebuildCanvasLayout(routing->canvasGridColumns(), routing->canvasGridRows());
    else
        routing->recomputeEffectiveCanvasSize();
}

// Step 24: every screen signal Qt gives, each screen's geometry included,
// coalesced by handleScreenParametersChanged.
void PlaylistManager::observeScreens()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &PlaylistManager::handleScreenParametersChanged);
        connect(screen, &QScreen::availableGeometryChanged, this, &PlaylistManager::handleScreenParametersChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        handleScreenParametersChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &PlaylistManager::handleScreenParametersChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &PlaylistManager::handleScreenParametersChanged);
}

void PlaylistManager::handleScreenParametersChanged()
{
    if (std::exchange(screenChangePending_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            screenChangePending_ = false;
            reportInfo(QString::fromLatin1(kScreenChangeMessage));
            if (!isProjectOutputActive_ || !services_.outputWindows)
                return;
            services_.outputWindows->closeAllWindows();
            services_.outputWindows->openOutputWindows();
        },
        Qt::QueuedConnection);
}

void PlaylistManager::prepareForTermination()
{
    if (std::exchange(terminated_, true))
        return;
    // 1: the change hook stores false.
    setIsShowModeLocked(false);
    // 2, 3
    if (SessionRecovery* recovery = services_.sessionRecovery) {
        const auto stored = recovery->userDefaults().setBool(QString::fromLatin1(SessionRecovery::kSessionActiveKey), false);
        if (!stored)
            reportWarning(stored.error());
        recovery->clearSnapshot();
    }
    // 4
    if (services_.stageSync)
        services_.stageSync->stop();
    // 5
    if (services_.renderer)
        services_.renderer->shutdown();
    // 6
    playoutStateMachine_->cancelEndAll();
    // 7
    audioEngine_->stopDeviceMonitoring();
    audioEngine_->cancelVolumeFade();
    // 8
    if (services_.audio.toneGenerator)
        services_.audio.toneGenerator->shutdown();
    // 9
    playbackEngine_->stopAll();
    // 10
    if (services_.externalControl)
        services_.externalControl->stopAllEngines();
    // 11
    if (services_.watchFolders)
        services_.watchFolders->stopAllMonitoring();
    // 12
    if (services_.reachabilityCache)
        services_.reachabilityCache->stopMonitoring();
}

void PlaylistManager::setIsProjectOutputActive(bool active)
{
    Q_EMIT objectWillChange();
    isProjectOutputActive_ = active;
    Q_EMIT isProjectOutputActiveChanged();
}

void PlaylistManager::setProjectOutputResolution(QString resolution)
{
    Q_EMIT objectWillChange();
    projectOutputResolution_ = std::move(resolution);
    Q_EMIT projectOutputResolutionChanged();
}

std::weak_ptr<output::OutputHost> PlaylistManager::outputHost() const { return outputHost_; }

platform::UserDefaults& PlaylistManager::defaults() const
{
    return services_.defaults ? *services_.defaults : platform::UserDefaults::standard();
}

void PlaylistManager::reportInfo(const QString& message)
{
    diagnostics::ErrorManager& errors =
        services_.errorManager ? *services_.errorManager : diagnostics::ErrorManager::shared();
    errors.report(message, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
}

void PlaylistManager::reportWarning(const QString& message)
{
    diagnostics::ErrorManager& errors =
        services_.errorManager ? *services_.errorManager : diagnostics::ErrorManager::shared();
    errors.report(message, diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general);
}

}  // namespace tv::playout
