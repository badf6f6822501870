#pragma once
// UIStateController: interface-wide state that is not a show preference:
// the program's overlay switches, the test card and its automatic cycling,
// the measured frame rates and the visual-mapping mode. The persistent
// switches live in the user defaults under their own names and are written
// on every assignment, also of the value already held; whatever the master
// renderer draws reaches it through the hub, which forwards every change
// and syncs the renderer on the next turn. Also the master renderer's host:
// it receives the measured render rate. Main thread only.

#include "app/PreferenceWriteReporter.h"
#include "devices/ProgramRendererHost.h"
#include "model/MIDIActionType.h"
#include "playout/UiState.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::app {

class UIStateController final : public QObject, public playout::UiState, public devices::ProgramRendererHost {
    Q_OBJECT

public:
    static constexpr const char* kShowCueTimesOverlayKey = "showCueTimesOverlay";
    static constexpr const char* kShowSubtitlesOverlayKey = "showSubtitlesOverlay";
    static constexpr const char* kShowCalibrationGridKey = "showCalibrationGrid";
    static constexpr const char* kShowResolutionHUDKey = "showResolutionHUD";
    static constexpr const char* kShowFPSKey = "showFPS";
    static constexpr const char* kSelectedTestPatternKey = "selectedTestPattern";
    static constexpr const char* kAnimateTestPatternKey = "animateTestPattern";
    static constexpr const char* kMonoscopeCustomTextKey = "monoscopeCustomText";
    static constexpr const char* kGlobalPatternOverlayKey = "globalPatternOverlay";

    static constexpr const char* kDefaultTestPattern = "ColorBars";
    static constexpr const char* kRandomTestPattern = "Random";
    static constexpr const char* kDefaultMonoscopeText = "MONOSCOPE PM5544";
    // One cycling step of the "Random" test card.
    static constexpr std::chrono::seconds kRandomPatternPeriod{5};

    // The accepted test cards, in menu order; "Random" cycles through the others.
    [[nodiscard]] static const QStringList& validTestPatterns();

    struct Options {
        platform::UserDefaults* defaults = nullptr;   // none: UserDefaults::standard()
        diagnostics::ErrorManager* errorManager = nullptr;  // none: ErrorManager::shared()
        platform::StepScheduler* scheduler = nullptr;  // none: QTimers on the main thread
        std::function<double()> hostClock;             // seconds, monotonic; none: steady_clock
        // An index in 0...count-1, uniformly drawn; none: the global generator.
        std::function<qsizetype(qsizetype count)> pickIndex;
    };

    explicit UIStateController(Options options);
    ~UIStateController() override;

    // What the master renderer holds weakly as its host: alive exactly as
    // long as this controller.
    [[nodiscard]] std::shared_ptr<devices::ProgramRendererHost> rendererHostHandle() const { return hostHandle_; }

    // ---- playout::UiState ----
    void attachHub(playout::PlaylistManager& hub) override;
    [[nodiscard]] playout::Subscription observeChanges(std::function<void()> onChange) override;
    bool showCueTimesOverlay() override { return showCueTimesOverlay_; }
    bool showSubtitlesOverlay() override { return showSubtitlesOverlay_; }
    bool globalPatternOverlay() override { return globalPatternOverlay_; }
    QString selectedTestPattern() override { return selectedTestPattern_; }
    QString currentRandomPattern() override { return currentRandomPattern_; }
    QString previousRandomPattern() override { return previousRandomPattern_; }
    double randomPatternTransitionStartTime() override { return randomPatternTransitionStartTime_; }
    bool animateTestPattern() override { return animateTestPattern_; }
    QString monoscopeCustomText() override { return monoscopeCustomText_; }
    void setMainOutputFPS(double framesPerSecond) override;
    void setDisplayRefreshRateHz(qint64 hertz) override;
    // Handed to the title sink, when one is set.
    void updatePatchBayTitle(qint64 width, qint64 height) override;

    // Where the patch-bay window's retitles go (width and height in
    // pixels); none: nowhere.
    void setPatchBayTitleSink(std::function<void(qint64 width, qint64 height)> sink)
    {
        patchBayTitleSink_ = std::move(sink);
    }

    // ---- devices::ProgramRendererHost ----
    void setRenderEngineFPS(double framesPerSecond) override;

    // ---- the rest of the published state ----
    [[nodiscard]] double mainOutputFPS() const { return mainOutputFPS_; }
    [[nodiscard]] double renderEngineFPS() const { return renderEngineFPS_; }
    [[nodiscard]] qint64 displayRefreshRateHz() const { return displayRefreshRateHz_; }
    // The visual mapping mode, as external control reads and ends it.
    bool isVisualMappingMode() override { return isVisualMappingMode_; }
    std::optional<model::MIDIActionType> activeMappingAction() override { return activeMappingAction_; }
    std::optional<QString> activeMappingTargetID() override { return activeMappingTargetID_; }
    void clearActiveMapping() override;
    void setIsVisualMappingMode(bool on);
    void setActiveMappingAction(std::optional<model::MIDIActionType> action);
    void setActiveMappingTargetID(std::optional<QString> id);
    [[nodiscard]] bool showCalibrationGrid() const { return showCalibrationGrid_; }
    [[nodiscard]] bool showResolutionHUD() const { return showResolutionHUD_; }
    [[nodiscard]] bool showFPS() const { return showFPS_; }

    void setShowCueTimesOverlay(bool on);
    void setShowSubtitlesOverlay(bool on);
    void setShowCalibrationGrid(bool on);
    void setShowResolutionHUD(bool on);
    void setShowFPS(bool on);
    // A name outside validTestPatterns() becomes "ColorBars".
    void setSelectedTestPattern(const QString& name);
    void setAnimateTestPattern(bool on);
    // A blank caption becomes the standard one; any other is kept as given.
    void setMonoscopeCustomText(const QString& text);
    void setGlobalPatternOverlay(bool on);

    // Starts the 5 s cycling while "Random" covers the program, else stops it.
    void updateRandomPatternCycling();
    // One cycling step: the current card becomes the previous one and a
    // card other than "Random" is drawn (it may repeat).
    void advanceRandomPattern();
    [[nodiscard]] bool isRandomPatternCycling() const { return cyclingGeneration_.has_value(); }

Q_SIGNALS:
    void changed();

private:
    void writeBool(const char* key, bool value);
    void scheduleCyclingStep(quint64 generation);
    // Tells the observers and the view models.
    void announce();

    Options options_;
    std::function<void(qint64, qint64)> patchBayTitleSink_;
    platform::UserDefaults& defaults_;
    PreferenceWriteReporter writeFailures_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    std::shared_ptr<devices::ProgramRendererHost> hostHandle_;
    QPointer<playout::PlaylistManager> manager_;
    std::map<quint64, std::function<void()>> observers_;
    quint64 nextObserver_ = 0;

    QString currentRandomPattern_;
    QString previousRandomPattern_;
    double randomPatternTransitionStartTime_ = 0;
    // The running cycle's generation; a step of another one does nothing.
    std::optional<quint64> cyclingGeneration_;
    quint64 nextCyclingGeneration_ = 0;
    double mainOutputFPS_ = 0;
    double renderEngineFPS_ = 0;
    qint64 displayRefreshRateHz_ = 0;
    bool isVisualMappingMode_ = false;
    std::optional<model::MIDIActionType> activeMappingAction_;
    std::optional<QString> activeMappingTargetID_;
    bool showCueTimesOverlay_ = false;
    bool showSubtitlesOverlay_ = false;
    bool showCalibrationGrid_ = false;
    bool showResolutionHUD_ = false;
    bool showFPS_ = false;
    QString selectedTestPattern_;
    bool animateTestPattern_ = false;
    QString monoscopeCustomText_;
    bool globalPatternOverlay_ = false;
};

}  // namespace tv::app
