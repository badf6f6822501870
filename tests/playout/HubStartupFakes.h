/*
 * Each fake implements one of the hub's service interfaces with fixed answers or no-ops, and
 * appends a named line such as "routing.attachHub" to an EventLog held by reference, so a test can
 * compare the whole log against an expected sequence. The fakes that offer change observation
 * share a ChangeReports member, which logs the subscription and keeps the callback for a later
 * fire(). The log is borrowed, not owned, so it must outlive every fake that writes to it. Public
 * fields on the routing, renderer and tone fakes let a test set answers before start-up or read
 * state after it.
 */
#pragma once
// Recording stand-ins for the managers the hub makes through its factories.
// Every call that matters for the order of start-up and termination writes
// one line to a shared event log; change reports are kept so a test can
// fire them. Main thread only.

#include "audio/ToneGeneratorControl.h"
#include "platform/UserDefaults.h"
#include "playout/CanvasRouting.h"
#include "playout/CompositionPlayback.h"
#include "playout/ExternalControl.h"
#include "playout/OutputSinks.h"
#include "playout/OutputWindows.h"
#include "playout/PlayoutSettings.h"
#include "playout/ProgramRenderer.h"
#include "playout/ProjectFileService.h"
#include "playout/SessionRecovery.h"
#include "playout/StageSyncLink.h"
#include "playout/UiState.h"
#include "playout/WatchFolders.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv::playout::test {

using EventLog = QStringList;

// The change reports handed out by one fake; fire() plays one change.
class ChangeReports {
public:
    // Each call logs "<who>.observeChanges" and appends the callback. Nothing in this class ever
    // removes a stored callback. The returned Subscription is default-constructed.
    Subscription observe(EventLog& log, const QString& who, std::function<void()> onChange)
    {
        log << who + QStringLiteral(".observeChanges");
        callbacks_.push_back(std::move(onChange));
        return {};
    }
    void fire() const
    {
        // Callbacks run synchronously, in the order they were registered; with no subscriber,
        // fire() does nothing.
        for (const auto& callback : callbacks_)
            callback();
    }

private:
    std::vector<std::function<void()>> callbacks_;
};

// Renderer fake that logs the wiring and lifecycle calls the hub makes at start-up and
// termination. It also keeps the enabled flag, so a test can read the renderer's state once
// start-up is done.
class LogRenderer final : public ProgramRenderer {
public:
    explicit LogRenderer(EventLog& log) : log_(log) {}

    void syncRenderState() override { log_ << QStringLiteral("renderer.syncRenderState"); }
    void beginTransition(model::ActiveBuffer, model::ActiveBuffer, double, double, const QString&, bool) override {}
    void completeTransition() override {}
    bool isTransitionActive() override { return false; }
    void submitProgramFrame(std::shared_ptr<media::PixelBuffer>, model::ActiveBuffer, double, std::uint64_t) override
    {
    }
    void clearProgramFrame(model::ActiveBuffer, std::uint64_t) override {}

    void attachRoutingManager(CanvasRouting&) override { log_ << QStringLiteral("renderer.attachRoutingManager"); }
    void setCompositionPlaybackController(CompositionPlayback&) override
    {
        log_ << QStringLiteral("renderer.setCompositionPlaybackController");
    }
    // The flag starts false and changes only through setEnabled, so a start-up that never enables
    // the renderer reads false.
    bool isEnabled() override { return enabled; }
    void setEnabled(bool on) override
    {
        // The flag is stored before the line is logged, so anything reacting to the log line
        // already sees the new state.
        enabled = on;
        log_ << QStringLiteral("renderer.setEnabled(%1)").arg(on ? "true" : "false");
    }
    void shutdown() override { log_ << QStringLiteral("renderer.shutdown"); }
    // Logged so the start-up order shows when the tap is asked for; the returned weak pointer is
    // empty, and the test's masterAudio hook receives it as it is.
    std::weak_ptr<audio::MixerTapReceiver> audioTapReceiver() override
    {
        log_ << QStringLiteral("renderer.audioTapReceiver");
        return {};
    }
    Subscription observeChanges(std::function<void()> onChange) override
    {
        return changes.observe(log_, QStringLiteral("renderer"), std::move(onChange));
    }

    bool enabled = false;
    ChangeReports changes;

private:
    EventLog& log_;
};

// No logging: composition playback calls play no part in the start-up order the tests check.
class LogComposition final : public CompositionPlayback {
public:
    void start(const model::CompositionTimeline&) override {}
    void stopAll() override {}
    void pauseAll() override {}
    void previewSeek(const model::CompositionTimeline&, bool, double) override {}
    void syncToTime(const model::CompositionTimeline&, double) override {}
};

// Routing fake whose answers come from public fields; the test fixture sets them inside the
// factory, before the hub reads them. The layout calls are logged with their arguments, so with
// columns 3 and rows 2 the line reads "routing.rebuildCanvasLayout(3,2)".
class LogRouting final : public CanvasRouting {
public:
    explicit LogRouting(EventLog& log) : log_(log) {}

    std::vector<model::CanvasDisplayConfig> canvasDisplays() override { return displays; }
    std::optional<qint64> ndiBoundOutputIndex() override { return ndiBound; }
    qint64 canvasGridColumns() override { return columns; }
    qint64 canvasGridRows() override { return rows; }
    void rebuildCanvasLayout(qint64 c, qint64 r) override
    {
        log_ << QStringLiteral("routing.rebuildCanvasLayout(%1,%2)").arg(c).arg(r);
    }
    void recomputeEffectiveCanvasSize() override { log_ << QStringLiteral("routing.recomputeEffectiveCanvasSize"); }
    void attachHub(PlaylistManager&) override { log_ << QStringLiteral("routing.attachHub"); }
    // The snapshot source returned is an empty weak pointer; only the logged request matters to
    // the order test.
    std::weak_ptr<devices::RoutingSnapshotSource> routingSnapshotSource() override
    {
        log_ << QStringLiteral("routing.routingSnapshotSource");
        return {};
    }
    Subscription observeChanges(std::function<void()> onChange) override
    {
        return changes.observe(log_, QStringLiteral("routing"), std::move(onChange));
    }

    std::vector<model::CanvasDisplayConfig> displays;
    std::optional<qint64> ndiBound;
    qint64 columns = 1;
    qint64 rows = 1;
    ChangeReports changes;

private:
    EventLog& log_;
};

// Settings fake that always answers a cut of zero duration, and logs only its hub attachment and
// subscription.
class LogSettings final : public PlayoutSettings {
public:
    explicit LogSettings(EventLog& log) : log_(log) {}

    QString transitionType() override { return QString::fromLatin1(kCutTransitionType); }
    double transitionDuration() override { return 0.0; }
    void attachHub(PlaylistManager&) override { log_ << QStringLiteral("settings.attachHub"); }
    Subscription observeChanges(std::function<void()> onChange) override
    {
        return changes.observe(log_, QStringLiteral("settings"), std::move(onChange));
    }

    ChangeReports changes;

private:
    EventLog& log_;
};

class LogUiState final : public UiState {
public:
    explicit LogUiState(EventLog& log) : log_(log) {}

    void attachHub(PlaylistManager&) override { log_ << QStringLiteral("uiState.attachHub"); }
    Subscription observeChanges(std::function<void()> onChange) override
    {
        return changes.observe(log_, QStringLiteral("uiState"), std::move(onChange));
    }

    ChangeReports changes;

private:
    EventLog& log_;
};

// Logs attachment and the stop call that termination is expected to make.
class LogWatchFolders final : public WatchFolders {
public:
    explicit LogWatchFolders(EventLog& log) : log_(log) {}

    void attachHub(PlaylistManager&) override { log_ << QStringLiteral("watchFolders.attachHub"); }
    void stopAllMonitoring() override { log_ << QStringLiteral("watchFolders.stopAllMonitoring"); }
    Subscription observeChanges(std::function<void()> onChange) override
    {
        return changes.observe(log_, QStringLiteral("watchFolders"), std::move(onChange));
    }

    ChangeReports changes;

private:
    EventLog& log_;
};

// Logs the two window calls, so a screen change shows up as a close followed by an open.
class LogOutputWindows final : public OutputWindows {
public:
    explicit LogOutputWindows(EventLog& log) : log_(log) {}

    void openOutputWindows() override { log_ << QStringLiteral("windows.openOutputWindows"); }
    void closeAllWindows() override { log_ << QStringLiteral("windows.closeAllWindows"); }

private:
    EventLog& log_;
};

// Logs only the routing attachment, which start-up makes after it asks the routing for its
// snapshot source.
class LogOutputSinks final : public OutputSinks {
public:
    explicit LogOutputSinks(EventLog& log) : log_(log) {}

    void attachRouting(std::weak_ptr<devices::RoutingSnapshotSource>) override
    {
        log_ << QStringLiteral("sinks.attachRouting");
    }

private:
    EventLog& log_;
};

// Logs the clearing of the snapshot with what the stores hold at that
// moment, so a test sees the session marker and the lock written before it.
class LogSessionRecovery final : public SessionRecovery {
public:
    // hubDefaults is the store where the hub keeps the Show Mode lock, so clearSnapshot can report
    // it alongside the session marker held in its own store.
    LogSessionRecovery(EventLog& log, platform::UserDefaults& hubDefaults) : log_(log), hubDefaults_(hubDefaults) {}

    bool hasRecoverableSession() override { return false; }
    std::optional<model::SessionRecoveryData> loadSnapshot() override { return std::nullopt; }
    void clearSnapshot() override
    {
        // Maps a stored bool to "true" or "false" and a missing value to "none"; for example, a
        // marker stored as false and no lock key give
        // "recovery.clearSnapshot(marker=false,locked=none)".
        auto text = [](std::optional<bool> v) { return v ? QString::fromLatin1(*v ? "true" : "false") : QStringLiteral("none"); };
        // Both stores are read at the moment of clearing, so the line shows what had already been
        // written before the snapshot went.
        log_ << QStringLiteral("recovery.clearSnapshot(marker=%1,locked=%2)")
                    .arg(text(store->boolValue(QString::fromLatin1(kSessionActiveKey))),
                         text(hubDefaults_.boolValue(QStringLiteral("isShowModeLocked"))));
    }
    // Hands out the fake's own temporary store. The hub writes the session marker there, and tests
    // read it back through store.
    platform::UserDefaults& userDefaults() override { return *store; }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();

private:
    EventLog& log_;
    platform::UserDefaults& hubDefaults_;
};

// Project file fake: every call is a no-op, and the next cue number is always "1".
class LogProjectFiles final : public ProjectFileService {
public:
    void scheduleRecoverySnapshot(double) override {}
    void batchRelinkFromShowFolder() override {}
    QString nextCueNumber() override { return QStringLiteral("1"); }
    void clearCurrentProjectURL() override {}
    void saveRecoverySnapshot() override {}
    void restoreRecoveredSession(const model::SessionRecoveryData&) override {}
    void openProject(const QUrl&, const std::optional<QByteArray>&) override {}
    void setRecentProjects(std::vector<model::RecentProject>) override {}
    void showSettingsChanged() override {}
};

// External control fake that logs attachment, observation, stop and subscription. Its timecode and
// signal queries always answer none or false.
class LogExternalControl final : public ExternalControl {
public:
    explicit LogExternalControl(EventLog& log) : log_(log) {}

    void attachHub(PlaylistManager*) override { log_ << QStringLiteral("externalControl.attachHub"); }
    void observePlaylistState() override { log_ << QStringLiteral("externalControl.observePlaylistState"); }
    void stopAllEngines() override { log_ << QStringLiteral("externalControl.stopAllEngines"); }
    std::optional<model::SMPTETimecode> ltcTimecode() override { return std::nullopt; }
    bool isLTCSignalPresent() override { return false; }
    std::optional<model::SMPTETimecode> mtcTimecode() override { return std::nullopt; }
    bool isMTCSignalPresent() override { return false; }
    // Each subscribe call invokes its handler once, immediately, with no timecode (or false for
    // the signal calls), then returns an empty Subscription; the handler is not kept, so it is
    // never called again.
    Subscription subscribeLTCTimecode(TimecodeHandler handler) override
    {
        handler(std::nullopt);
        return {};
    }
    Subscription subscribeLTCSignal(SignalHandler handler) override
    {
        handler(false);
        return {};
    }
    Subscription subscribeMTCTimecode(TimecodeHandler handler) override
    {
        handler(std::nullopt);
        return {};
    }
    Subscription subscribeMTCSignal(SignalHandler handler) override
    {
        handler(false);
        return {};
    }
    Subscription observeChanges(std::function<void()> onChange) override
    {
        return changes.observe(log_, QStringLiteral("externalControl"), std::move(onChange));
    }

    ChangeReports changes;

private:
    EventLog& log_;
};

class LogStageSync final : public StageSyncLink {
public:
    explicit LogStageSync(EventLog& log) : log_(log) {}

    void broadcastState() override {}
    // Always standalone with no peer state, so nothing in the tests takes the redundancy path.
    model::SyncRedundancyRole role() override { return model::SyncRedundancyRole::standalone; }
    std::optional<model::StageSyncState> peerState() override { return std::nullopt; }
    void setCurrentStateProvider(StateProvider) override {}
    void setOnTakeoverTriggered(TakeoverHandler) override {}
    void setOnPeerStateReceived(PeerStateHandler) override {}
    void start() override { log_ << QStringLiteral("stageSync.start"); }
    void stop() override { log_ << QStringLiteral("stageSync.stop"); }
    // The subscription is logged as "stageSync.observeChanges", even though the method is named
    // subscribeChanges, so all sources share one line format.
    Subscription subscribeChanges(std::function<void()> onChange) override
    {
        return changes.observe(log_, QStringLiteral("stageSync"), std::move(onChange));
    }

    ChangeReports changes;

private:
    EventLog& log_;
};

// Tone fake that keeps the active flag set through setActive, and logs activation and shutdown;
// configuration calls are ignored.
class LogToneGenerator final : public audio::ToneGeneratorControl {
public:
    explicit LogToneGenerator(EventLog& log) : log_(log) {}

    void configure(const QString&, float, const QString&) override {}
    void syncToPreferredDevice(quint32) override {}
    void setActive(bool active) override
    {
        active_ = active;
        log_ << QStringLiteral("tone.setActive(%1)").arg(active ? "true" : "false");
    }
    bool isActive() const override { return active_; }
    void updateToneState() override {}
    void shutdown() override { log_ << QStringLiteral("tone.shutdown"); }

private:
    EventLog& log_;
    bool active_ = false;
};

}  // namespace tv::playout::test
