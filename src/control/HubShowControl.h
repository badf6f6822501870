/*
 * Declares HubShowControl, the ShowControl implementation over a PlaylistManager, whose only state
 * is a guarded pointer to it. The null tests in each method give the detached behaviour, and
 * isAttached lets a caller ask for it directly.
 */
#pragma once
// ShowControl on the playout hub: its engine, state machine, cue-list
// controller, audio engine, settings, interface state and output windows.
// Holds the hub weakly; once it is gone every operation does nothing and
// every reading is empty. Main thread only.

#include "control/ShowControl.h"

#include <QPointer>

namespace tv::playout {
// Only forward-declared here: the header holds just a pointer, and the implementation includes the
// full type.
class PlaylistManager;
}

namespace tv::control {

// Marked final, so no subclass can change how the hub is reached.
class HubShowControl final : public ShowControl {
public:
    explicit HubShowControl(playout::PlaylistManager* hub);
    ~HubShowControl() override;

    // True while the hub QObject still exists. Once false it never turns true again, because hub_
    // is set only in the constructor.
    [[nodiscard]] bool isAttached() const { return !hub_.isNull(); }

    const std::vector<model::PlaylistItem>& items() override;
    std::optional<model::PlaylistItem> selectedItem() override;
    QSet<QUuid> selectedItemIds() override;
    void selectItem(const model::PlaylistItem& cue) override;
    void selectNextItem() override;
    void selectPreviousItem() override;
    void updateItem(const model::PlaylistItem& cue) override;
    void editSelectedCues(const SelectedCueEdit& edit) override;
    void take() override;
    void endAll() override;
    void stopCue(const model::PlaylistItem& cue) override;
    void pauseProgram() override;
    void resumeProgram() override;
    void seekProgram(double seconds) override;
    void seekProgramToEnd(double secondsBeforeEnd) override;
    void stopProgramPlayerRates() override;
    void restartStoppedProgramPlayers() override;
    void toggle(ShowToggle which) override;
    void pausePreview() override;
    void clearPreview() override;
    void togglePreviewMute() override;
    void startPreviewPlayback() override;
    void toggleShowModeLock() override;
    void openOutputWindows() override;
    void closeAllWindows() override;
    void setMasterVolume(float level) override;
    void setTransitionType(const QString& type) override;
    void setTransitionDuration(double seconds) override;
    std::optional<model::PlaylistItem> onAirCue() override;
    std::vector<QUuid> programCueIDs() override;
    double programTime() override;
    bool isProgramPlaying() override;
    bool isProgramPaused() override;
    bool isOn(ShowToggle which) override;
    bool isPreviewPlaying() override;
    bool isShowModeLocked() override;
    bool isProjectOutputActive() override;
    bool isCompositorMode() override;
    float masterVolume() override;
    bool isVisualMappingMode() override;
    std::optional<model::MIDIActionType> activeMappingAction() override;
    std::optional<QString> activeMappingTargetID() override;
    void clearActiveMapping() override;
    playout::Subscription observePlayoutChanges(std::function<void()> onChange) override;

private:
    // Non-owning guarded pointer that reads as null after the hub is destroyed; every method tests
    // it before use.
    QPointer<playout::PlaylistManager> hub_;
};

}  // namespace tv::control
