#pragma once
// Recording stand-ins for what the playout engine drives, a farm of real
// media players whose display links tick only when the test says, and a
// fixture that builds the playlist manager on them with a manual step
// scheduler and a host clock that follows it. Main thread, except the
// renderer's submitProgramFrame, which players call from their threads.

#include "audio/MasterAudioEngine.h"
#include "diagnostics/ErrorManager.h"
#include "media/MediaEnginePlayer.h"
#include "media/PixelBuffer.h"
#include "model/CanvasDisplayConfig.h"
#include "model/CompositionTimeline.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/ManualTickSource.h"
#include "platform/NullAudioBackend.h"
#include "platform/UserDefaults.h"
#include "playout/CanvasRouting.h"
#include "playout/CompositionPlayback.h"
#include "playout/CompositorEditing.h"
#include "playout/CueSelection.h"
#include "playout/ExternalControl.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/ProgramRenderer.h"
#include "playout/ProjectFileService.h"
#include "playout/SingleOutputRenderer.h"
#include "playout/StageSyncLink.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tv::playout::test {

using model::ActiveBuffer;

// The master renderer's transition state and slot frames as the engine
// relies on them: the weights of the transition, the first-frame wait of at
// most 0.25 s, and the slot generations. tick(now) plays one rendered frame.
class FakeProgramRenderer final : public ProgramRenderer {
public:
    static constexpr double kFirstFrameWait = 0.25;  // seconds

    void syncRenderState() override
    {
        const std::lock_guard lock(mutex_);
        ++syncs;
    }
    void beginTransition(ActiveBuffer source, ActiveBuffer destination, double duration, double fadeIn,
                         const QString& style, bool destinationNeedsNoFirstFrame) override
    {
        const std::lock_guard lock(mutex_);
        calls << QStringLiteral("begin %1->%2 %3 %4 %5 %6")
                     .arg(model::toString(source), model::toString(destination))
                     .arg(duration)
                     .arg(fadeIn)
                     .arg(style)
                     .arg(destinationNeedsNoFirstFrame ? QStringLiteral("noFirstFrame") : QStringLiteral("waits"));
        src_ = source;
        dest_ = destination;
        duration_ = duration;
        fadeIn_ = fadeIn;
        initiated_ = start_ = clock ? clock() : 0.0;
        active_ = std::max(duration, fadeIn) > 0.0;
        firstDestFrame_ = destinationNeedsNoFirstFrame;
        if (active_) {
            weight_[index(source)] = 1.0;
            weight_[index(destination)] = 0.0;
        }
    }
    void completeTransition() override
    {
        const std::lock_guard lock(mutex_);
        calls << QStringLiteral("complete");
        active_ = false;
        weight_[index(dest_)] = 1.0;
        weight_[index(dest_ == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a)] = 0.0;
    }
    bool isTransitionActive() override
    {
        const std::lock_guard lock(mutex_);
        return active_;
    }
    void submitProgramFrame(std::shared_ptr<media::PixelBuffer> buffer, ActiveBuffer slot, double hostTime,
                            std::uint64_t generation) override
    {
        const std::lock_guard lock(mutex_);
        if (generation < generation_[index(slot)]) {
            ++refusedFrames;
            return;
        }
        frames_[index(slot)] = std::move(buffer);
        ++framesAccepted[index(slot)];
        if (active_ && slot == dest_ && !firstDestFrame_) {
            firstDestFrame_ = true;
            start_ = hostTime;
        }
    }
    void clearProgramFrame(ActiveBuffer slot, std::uint64_t generation) override
    {
        const std::lock_guard lock(mutex_);
        calls << QStringLiteral("clear %1").arg(model::toString(slot));
        frames_[index(slot)].reset();
        generation_[index(slot)] = std::max(generation_[index(slot)], generation);
    }

    // One rendered frame at host time `now`.
    void tick(double now)
    {
        const std::lock_guard lock(mutex_);
        if (!active_)
            return;
        const size_t s = index(src_);
        const size_t d = index(dest_);
        if (!firstDestFrame_) {
            if (!frames_[d] && now - initiated_ < kFirstFrameWait) {
                start_ = now;
                weight_[s] = 1.0;
                weight_[d] = 0.0;
                return;
            }
            firstDestFrame_ = true;
            start_ = now;
        }
        const double t = now - start_;
        const double longest = std::max(duration_, fadeIn_);
        weight_[s] = frames_[s] && duration_ > 0.0 ? 1.0 - std::min(t / duration_, 1.0) : 0.0;
        weight_[d] = longest > 0.0 ? std::min(t / longest, 1.0) : 1.0;
        if (t >= longest) {
            active_ = false;
            weight_[d] = 1.0;
            weight_[s] = 0.0;
        }
    }

    [[nodiscard]] double weight(ActiveBuffer slot) const
    {
        const std::lock_guard lock(mutex_);
        return weight_[index(slot)];
    }
    [[nodiscard]] bool hasFrame(ActiveBuffer slot) const
    {
        const std::lock_guard lock(mutex_);
        return frames_[index(slot)] != nullptr;
    }
    [[nodiscard]] QStringList callLog() const
    {
        const std::lock_guard lock(mutex_);
        return calls;
    }
    void clearLog()
    {
        const std::lock_guard lock(mutex_);
        calls.clear();
    }

    std::function<double()> clock;
    int syncs = 0;
    int refusedFrames = 0;
    std::array<int, 2> framesAccepted{0, 0};

private:
    static size_t index(ActiveBuffer b) { return b == ActiveBuffer::a ? 0 : 1; }

    mutable std::mutex mutex_;
    QStringList calls;
    ActiveBuffer src_ = ActiveBuffer::a;
    ActiveBuffer dest_ = ActiveBuffer::b;
    double duration_ = 0.0;
    double fadeIn_ = 0.0;
    double initiated_ = 0.0;
    double start_ = 0.0;
    bool active_ = false;
    bool firstDestFrame_ = false;
    std::array<double, 2> weight_{1.0, 0.0};
    std::array<std::shared_ptr<media::PixelBuffer>, 2> frames_;
    std::array<std::uint64_t, 2> generation_{0, 0};
};

class RecordingCompositionPlayback final : public CompositionPlayback {
public:
    void start(const model::CompositionTimeline& timeline) override
    {
        calls << QStringLiteral("start %1").arg(timeline.name);
    }
    void stopAll() override { calls << QStringLiteral("stopAll"); }
    void pauseAll() override { calls << QStringLiteral("pauseAll"); }
    void previewSeek(const model::CompositionTimeline&, bool playing, double seconds) override
    {
        calls << QStringLiteral("previewSeek %1 %2").arg(playing).arg(seconds);
    }
    void syncToTime(const model::CompositionTimeline&, double) override { ++syncs; }

    QStringList calls;
    int syncs = 0;
};

// Renders nothing; answers `succeed` at once on the calling thread.
class RecordingSingleOutputRenderer final : public SingleOutputRenderer {
public:
    void render(std::shared_ptr<media::PixelBuffer>, const SingleOutputPlan& plan,
                std::shared_ptr<media::PixelBuffer>, Completion completion) override
    {
        {
            const std::lock_guard lock(mutex);
            plans.push_back(plan);
        }
        completion(succeed);
    }

    std::mutex mutex;
    std::vector<SingleOutputPlan> plans;
    std::atomic<bool> succeed{true};
};

class FakeCanvasRouting final : public CanvasRouting {
public:
    std::vector<model::CanvasDisplayConfig> canvasDisplays() override { return displays; }
    std::vector<model::CanvasDisplayConfig> displays;
};

class FakeSettings final : public PlayoutSettings {
public:
    QString transitionType() override { return type; }
    double transitionDuration() override { return duration; }
    bool defaultAutoPlayFiresImmediately() override { return autoPlayFiresImmediately; }
    QString type = QStringLiteral("cut");
    double duration = 0.0;
    bool autoPlayFiresImmediately = false;
};

class RecordingProjectFiles final : public ProjectFileService {
public:
    void scheduleRecoverySnapshot(double delaySeconds) override { snapshots.push_back(delaySeconds); }
    void batchRelinkFromShowFolder() override { ++relinks; }
    QString nextCueNumber() override { return scriptedCueNumber; }
    void clearCurrentProjectURL() override { ++projectURLClears; }
    void saveRecoverySnapshot() override { ++snapshotsNow; }
    void restoreRecoveredSession(const model::SessionRecoveryData& data) override { restored.push_back(data); }
    void openProject(const QUrl& url, const std::optional<QByteArray>&) override { opened.push_back(url); }
    void setRecentProjects(std::vector<model::RecentProject> projects) override { recent = std::move(projects); }
    std::vector<double> snapshots;
    int snapshotsNow = 0;
    std::vector<model::SessionRecoveryData> restored;
    std::vector<QUrl> opened;
    std::vector<model::RecentProject> recent;
    int relinks = 0;
    QString scriptedCueNumber = QStringLiteral("1");
    int projectURLClears = 0;
};

class RecordingStageSync final : public StageSyncLink {
public:
    void broadcastState() override { ++broadcasts; }
    model::SyncRedundancyRole role() override { return currentRole; }
    std::optional<model::StageSyncState> peerState() override { return peer; }
    void setCurrentStateProvider(StateProvider provider) override { stateProvider = std::move(provider); }
    void setOnTakeoverTriggered(TakeoverHandler handler) override { onTakeover = std::move(handler); }
    void setOnPeerStateReceived(PeerStateHandler handler) override { onPeerState = std::move(handler); }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    Subscription subscribeChanges(std::function<void()> onChange) override
    {
        changeListeners.push_back(std::move(onChange));
        const size_t index = changeListeners.size() - 1;
        return Subscription([this, index] { changeListeners[index] = nullptr; });
    }
    // Delivers a state from the peer as the engine does: stored, then handed on.
    void receive(const model::StageSyncState& state)
    {
        peer = state;
        if (onPeerState)
            onPeerState(state);
    }
    void notifyChanged()
    {
        for (const auto& listener : changeListeners)
            if (listener)
                listener();
    }

    int broadcasts = 0;
    int starts = 0;
    int stops = 0;
    model::SyncRedundancyRole currentRole = model::SyncRedundancyRole::standalone;
    std::optional<model::StageSyncState> peer;
    StateProvider stateProvider;
    TakeoverHandler onTakeover;
    PeerStateHandler onPeerState;
    std::vector<std::function<void()>> changeListeners;
};

class FakeCompositorEditing final : public CompositorEditing {
public:
    std::optional<QUuid> editingItemID() override { return editing; }
    bool isScrubPlaying() override { return scrubbing; }
    void stopScrubPlayback() override
    {
        scrubbing = false;
        ++scrubStops;
    }
    double scrubTime() override { return scrubSeconds; }
    bool isDirty() override { return dirty; }
    bool canUndo() override { return undoable; }
    bool hasLayers() override { return layers; }
    void openComposition(const QUrl& url, const std::optional<QByteArray>&) override { opened.push_back(url); }
    std::optional<QUuid> editing;
    bool scrubbing = false;
    int scrubStops = 0;
    double scrubSeconds = 0.0;
    bool dirty = false;
    bool undoable = false;
    bool layers = false;
    std::vector<QUrl> opened;
};

// The cue-list controller's selection: exactly the cue, loaded as preview.
class FakeCueSelection final : public CueSelection {
public:
    void selectItem(const model::PlaylistItem& cue) override
    {
        selected.push_back(cue.id);
        if (!hub)
            return;
        hub->setSelectedItemIds({cue.id});
        hub->playoutStateMachine().loadCue(cue);
    }
    std::optional<qsizetype> neighbourItemIndex(int step) override
    {
        if (!hub || hub->items().empty())
            return std::nullopt;
        const qsizetype count = qsizetype(hub->items().size());
        if (const auto& sel = hub->selectedItem()) {
            if (const auto i = hub->indexOf(sel->id)) {
                const qsizetype n = *i + step;
                return n >= 0 && n < count ? std::optional<qsizetype>(n) : std::nullopt;
            }
        }
        std::vector<qsizetype> positions;
        for (qsizetype i = 0; i < count; ++i) {
            if (hub->selectedItemIds().contains(hub->items()[size_t(i)].id))
                positions.push_back(i);
        }
        if (positions.empty())
            return step > 0 ? 0 : count - 1;
        const qsizetype n = step > 0 ? positions.back() + step : positions.front() + step;
        return std::clamp<qsizetype>(n, 0, count - 1);
    }

    QPointer<PlaylistManager> hub;
    std::vector<QUuid> selected;
};

// A published value as the external-control readers keep one: set()
// delivers to every live handler, subscribe() delivers the current value
// first. Handlers may end their own or other subscriptions while called.
template <typename T>
class FakePublisher {
public:
    explicit FakePublisher(T initial) : state_(std::make_shared<State>(State{std::move(initial), {}, 0})) {}

    Subscription subscribe(std::function<void(const T&)> handler)
    {
        const int id = state_->nextId++;
        state_->handlers.emplace(id, handler);
        handler(state_->value);
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (const auto state = weak.lock())
                state->handlers.erase(id);
        });
    }
    void set(T value)
    {
        state_->value = std::move(value);
        const auto handlers = state_->handlers;  // a handler may unsubscribe
        for (const auto& [id, handler] : handlers) {
            if (state_->handlers.contains(id))
                handler(state_->value);
        }
    }
    [[nodiscard]] const T& value() const { return state_->value; }
    [[nodiscard]] int subscribers() const { return int(state_->handlers.size()); }

private:
    struct State {
        T value;
        std::map<int, std::function<void(const T&)>> handlers;
        int nextId = 0;
    };
    std::shared_ptr<State> state_;
};

// The external-control manager: records the hub's calls in `calls` and
// publishes the timecode the test sets.
class FakeExternalControl final : public ExternalControl {
public:
    void attachHub(PlaylistManager* manager) override
    {
        hub = manager;
        calls << QStringLiteral("attachHub");
    }
    void observePlaylistState() override { calls << QStringLiteral("observePlaylistState"); }
    void stopAllEngines() override { calls << QStringLiteral("stopAllEngines"); }

    std::optional<model::SMPTETimecode> ltcTimecode() override { return ltc.value(); }
    bool isLTCSignalPresent() override { return ltcSignal.value(); }
    std::optional<model::SMPTETimecode> mtcTimecode() override { return mtc.value(); }
    bool isMTCSignalPresent() override { return mtcSignal.value(); }
    Subscription subscribeLTCTimecode(TimecodeHandler handler) override { return ltc.subscribe(std::move(handler)); }
    Subscription subscribeLTCSignal(SignalHandler handler) override { return ltcSignal.subscribe(std::move(handler)); }
    Subscription subscribeMTCTimecode(TimecodeHandler handler) override { return mtc.subscribe(std::move(handler)); }
    Subscription subscribeMTCSignal(SignalHandler handler) override { return mtcSignal.subscribe(std::move(handler)); }
    Subscription observeChanges(std::function<void()> handler) override
    {
        return changes.subscribe([handler = std::move(handler), first = std::make_shared<bool>(true)](const int&) {
            if (!std::exchange(*first, false))
                handler();
        });
    }

    // As a reader publishes: the value, then the flag it sets, then the
    // manager's change signal.
    void receiveLTC(const model::SMPTETimecode& timecode)
    {
        ltc.set(timecode);
        ltcSignal.set(true);
        changes.set(changes.value() + 1);
    }
    void receiveMTC(const model::SMPTETimecode& timecode)
    {
        mtc.set(timecode);
        mtcSignal.set(true);
        changes.set(changes.value() + 1);
    }
    void loseLTC()
    {
        ltcSignal.set(false);
        changes.set(changes.value() + 1);
    }
    void loseMTC()
    {
        mtcSignal.set(false);
        changes.set(changes.value() + 1);
    }

    FakePublisher<std::optional<model::SMPTETimecode>> ltc{std::nullopt};
    FakePublisher<bool> ltcSignal{false};
    FakePublisher<std::optional<model::SMPTETimecode>> mtc{std::nullopt};
    FakePublisher<bool> mtcSignal{false};
    FakePublisher<int> changes{0};
    QPointer<PlaylistManager> hub;
    QStringList calls;
};

class EmptyDeviceList final : public platform::AudioDeviceListSource {
public:
    model::Result<platform::AudioDeviceList> devices() override { return platform::AudioDeviceList{}; }
};

// Real players on a null audio backend, each with its own manual tick
// source; the host clock is the fixture's.
class PlayerFarm {
public:
    explicit PlayerFarm(std::function<double()> hostClock)
        : hostClock_(std::move(hostClock)), backend_(backendOptions()), engine_(backend_, engineOptions())
    {
    }
    ~PlayerFarm()
    {
        (void)tv::test::waitUntil([this] {
            return std::all_of(players_.begin(), players_.end(), [](const Entry& e) { return e.player.isNull(); });
        });
    }
    PlayerFarm(const PlayerFarm&) = delete;
    PlayerFarm& operator=(const PlayerFarm&) = delete;

    std::shared_ptr<media::MediaEnginePlayer> make()
    {
        auto ticks = std::make_shared<platform::ManualTickSource>();
        media::MediaEnginePlayer::Options options;
        options.audioEngine = &engine_;
        options.tickSource = ticks;
        options.errorManager = &errors_.manager();
        options.hostClock = hostClock_;
        auto player = media::MediaEnginePlayer::create(std::move(options));
        players_.push_back(Entry{QPointer<media::MediaEnginePlayer>(player.get()), ticks});
        return player;
    }

    // One display-link tick of every live, running player.
    void tickAll()
    {
        for (const Entry& e : players_) {
            if (!e.player.isNull())
                (void)e.ticks->tick();
        }
    }
    [[nodiscard]] int made() const { return int(players_.size()); }
    [[nodiscard]] int live() const
    {
        return int(std::count_if(players_.begin(), players_.end(), [](const Entry& e) { return !e.player.isNull(); }));
    }

private:
    struct Entry {
        QPointer<media::MediaEnginePlayer> player;
        std::shared_ptr<platform::ManualTickSource> ticks;
    };
    static platform::NullAudioBackend::Options backendOptions()
    {
        platform::NullAudioBackend::Options o;
        o.clocking = platform::NullAudioBackend::Clocking::manual;
        o.sampleRate = 48000;
        return o;
    }
    audio::MasterAudioEngine::Options engineOptions()
    {
        audio::MasterAudioEngine::Options o;
        o.errorManager = &errors_.manager();
        o.deviceListPollInterval = std::chrono::milliseconds(0);
        return o;
    }

    std::function<double()> hostClock_;
    tv::test::IsolatedErrorManager errors_;
    platform::NullAudioBackend backend_;
    audio::MasterAudioEngine engine_;
    std::vector<Entry> players_;
};

inline QUrl playerFixture(const char* name)
{
    return QUrl::fromLocalFile(QStringLiteral(TV_FIXTURE_DIR "/player/") + QString::fromUtf8(name));
}

inline model::PlaylistItem cue(const char* name, model::MediaType type, std::optional<double> duration = std::nullopt)
{
    model::PlaylistItem item(QUrl(), QString::fromUtf8(name), type);
    item.duration = duration;
    return item;
}

// The playlist manager on the doubles above. The host clock starts at
// 100 s and moves with the step scheduler.
class PlayoutFixture : public ::testing::Test {
protected:
    static constexpr double kHostStart = 100.0;  // seconds

    PlayoutFixture()
    {
        renderer.clock = hostClock();
        audioServices.deviceListSource = &deviceList;
        audioServices.deviceMonitor = &monitor;
        audioServices.defaults = defaults.get();
        audioServices.errorManager = &errors.manager();
    }

    std::function<double()> hostClock()
    {
        return [this] { return kHostStart + std::chrono::duration<double>(clock.now()).count(); };
    }

    PlayoutServices services()
    {
        PlayoutServices s;
        s.renderer = &renderer;
        s.compositionPlayback = &composition;
        s.singleOutputRenderer = &singleOutput;
        s.canvasRouting = &routing;
        s.settings = &settings;
        s.projectFiles = &projectFiles;
        s.stageSync = &stageSync;
        s.compositorEditing = &compositorEditing;
        s.cueSelection = fakeSelection ? &selection : nullptr;
        s.externalControl = &externalControl;
        s.scheduler = &clock;
        s.hostClock = hostClock();
        s.makePlayer = [this] { return farm.make(); };
        s.errorManager = &errors.manager();
        s.audio = audioServices;
        if (adjustServices)
            adjustServices(s);
        return s;
    }

    PlaylistManager& hub()
    {
        if (!hub_) {
            hub_ = std::make_unique<PlaylistManager>(services());
            selection.hub = hub_.get();
        }
        return *hub_;
    }
    // Destroys the hub made by hub(); the next hub() makes a new one.
    void destroyHub()
    {
        selection.hub = nullptr;
        hub_.reset();
    }
    PlaybackEngine& engine() { return hub().playbackEngine(); }
    PlayoutStateMachine& machine() { return hub().playoutStateMachine(); }

    // Sets the list and selects `selected` as the operator would.
    void show(const std::vector<model::PlaylistItem>& items, std::optional<size_t> selected = 0)
    {
        hub().setItems(items);
        if (selected)
            selection.selectItem(items[*selected]);
    }

    void advance(double seconds) { clock.advance(std::chrono::nanoseconds(std::llround(seconds * 1e9))); }

    tv::test::IsolatedErrorManager errors;
    FakeProgramRenderer renderer;
    RecordingCompositionPlayback composition;
    RecordingSingleOutputRenderer singleOutput;
    FakeCanvasRouting routing;
    FakeSettings settings;
    RecordingProjectFiles projectFiles;
    RecordingStageSync stageSync;
    FakeCompositorEditing compositorEditing;
    FakeCueSelection selection;
    FakeExternalControl externalControl;
    // False: the hub selects through its own cue-list controller.
    bool fakeSelection = true;
    // Changes what the next hub is made with.
    std::function<void(PlayoutServices&)> adjustServices;
    EmptyDeviceList deviceList;
    platform::AudioDeviceMonitor monitor{deviceList, std::chrono::hours(24)};
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    audio::AudioEngine::Services audioServices;
    PlayerFarm farm{hostClock()};
    // Declared after the farm: steps still pending when the test ends hold
    // players, which must go before the farm's audio engine.
    tv::test::ManualStepScheduler clock;

private:
    std::unique_ptr<PlaylistManager> hub_;
};

}  // namespace tv::playout::test
