#include "playout/NullPlayoutServices.h"

#include "playout/CanvasRouting.h"
#include "playout/CompositionPlayback.h"
#include "playout/CompositorEditing.h"
#include "playout/CueSelection.h"
#include "playout/ExternalControl.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"
#include "playout/PlaybackController.h"
#include "playout/ProgramRenderer.h"
#include "playout/ProjectFileService.h"
#include "playout/SingleOutputRenderer.h"

#include <QPointer>

namespace tv::playout {

namespace {

class InertRenderer final : public ProgramRenderer {
public:
    void syncRenderState() override {}
    void beginTransition(model::ActiveBuffer, model::ActiveBuffer, double, double, const QString&, bool) override {}
    void completeTransition() override {}
    bool isTransitionActive() override { return false; }
    void submitProgramFrame(std::shared_ptr<media::PixelBuffer>, model::ActiveBuffer, double, std::uint64_t) override
    {
    }
    void clearProgramFrame(model::ActiveBuffer, std::uint64_t) override {}
};

class InertComposition final : public CompositionPlayback {
public:
    void start(const model::CompositionTimeline&) override {}
    void stopAll() override {}
    void pauseAll() override {}
    void previewSeek(const model::CompositionTimeline&, bool, double) override {}
    void syncToTime(const model::CompositionTimeline&, double) override {}
};

class InertSingleOutput final : public SingleOutputRenderer {
public:
    void render(std::shared_ptr<media::PixelBuffer>, const compositor::SingleOutputPlan&, std::shared_ptr<media::PixelBuffer>,
                Completion completion) override
    {
        completion(false);
    }
};

class InertRouting final : public CanvasRouting {
public:
    std::vector<model::CanvasDisplayConfig> canvasDisplays() override { return {}; }
};

class CutSettings final : public PlayoutSettings {
public:
    QString transitionType() override { return QString::fromLatin1(kCutTransitionType); }
    double transitionDuration() override { return 0.0; }
};

class InertProjectFiles final : public ProjectFileService {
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

class InertCompositorEditing final : public CompositorEditing {
public:
    std::optional<QUuid> editingItemID() override { return std::nullopt; }
    bool isScrubPlaying() override { return false; }
    void stopScrubPlayback() override {}
    double scrubTime() override { return 0.0; }
    bool isDirty() override { return false; }
    bool canUndo() override { return false; }
    bool hasLayers() override { return false; }
    void openComposition(const QUrl&, const std::optional<QByteArray>&) override {}
};

// No reader runs: no timecode, no signal, nothing ever changes. Each
// subscription still hands its handler the current (empty) value.
class InertExternalControl final : public ExternalControl {
public:
    void attachHub(PlaylistManager*) override {}
    void observePlaylistState() override {}
    void stopAllEngines() override {}
    std::optional<model::SMPTETimecode> ltcTimecode() override { return std::nullopt; }
    bool isLTCSignalPresent() override { return false; }
    std::optional<model::SMPTETimecode> mtcTimecode() override { return std::nullopt; }
    bool isMTCSignalPresent() override { return false; }
    Subscription subscribeLTCTimecode(TimecodeHandler handler) override { return deliver(handler, std::nullopt); }
    Subscription subscribeLTCSignal(SignalHandler handler) override { return deliver(handler, false); }
    Subscription subscribeMTCTimecode(TimecodeHandler handler) override { return deliver(handler, std::nullopt); }
    Subscription subscribeMTCSignal(SignalHandler handler) override { return deliver(handler, false); }
    Subscription observeChanges(std::function<void()>) override { return {}; }

private:
    template <typename Handler, typename Value>
    static Subscription deliver(const Handler& handler, const Value& value)
    {
        if (handler)
            handler(value);
        return {};
    }
};

// The hub's own cue-list controller, once the hub is attached.
class HubSelection final : public CueSelection {
public:
    void selectItem(const model::PlaylistItem& cue) override
    {
        if (manager)
            manager->playbackController().selectItem(cue);
    }
    std::optional<qsizetype> neighbourItemIndex(int step) override
    {
        return manager ? manager->playbackController().neighbourItemIndex(step) : std::nullopt;
    }

    QPointer<PlaylistManager> manager;
};

}  // namespace

struct NullPlayoutServices::StandIns {
    InertRenderer renderer;
    InertComposition composition;
    std::shared_ptr<InertSingleOutput> singleOutput = std::make_shared<InertSingleOutput>();
    InertRouting routing;
    CutSettings settings;
    InertProjectFiles projectFiles;
    InertCompositorEditing compositorEditing;
    HubSelection selection;
    InertExternalControl externalControl;
};

NullPlayoutServices::NullPlayoutServices() : standIns_(std::make_unique<StandIns>()) {}

NullPlayoutServices::~NullPlayoutServices() = default;

PlayoutServices NullPlayoutServices::services() const
{
    PlayoutServices s;
    s.renderer = &standIns_->renderer;
    s.compositionPlayback = &standIns_->composition;
    s.singleOutputRenderer = standIns_->singleOutput;
    s.canvasRouting = &standIns_->routing;
    s.settings = &standIns_->settings;
    s.projectFiles = &standIns_->projectFiles;
    s.compositorEditing = &standIns_->compositorEditing;
    s.cueSelection = &standIns_->selection;
    s.externalControl = &standIns_->externalControl;
    return s;
}

void NullPlayoutServices::attach(PlaylistManager* manager) { standIns_->selection.manager = manager; }

}  // namespace tv::playout
