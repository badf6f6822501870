#pragma once
// What external control does to the show and reads of it: the hub's
// playout, cue-list and settings operations as the OSC, MIDI, Art-Net and
// timecode commands use them, and the state the OSC feedback reports.
// HubShowControl answers it on the playout hub; tests record the calls.
// Main thread only.

#include "model/MIDIActionType.h"
#include "model/PlaylistItem.h"
#include "playout/Subscription.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace tv::control {

// The output switches that toggle.
enum class ShowToggle { blackout, fadeToBlack, freeze, mute, autoPlay };

// One edit of the selected cues (the multiple selection, else the selected
// cue), its first argument already read: none when the message has none or
// it does not read as wanted (a number that is not finite counts as none).
struct SelectedCueEdit {
    enum class Kind { mute, loop, volume, volumeBump, rate, rateBump, rateReset, gravity, scaleXBump, scaleYBump,
                      scaleReset, color, continueMode };
    Kind kind = Kind::mute;
    std::optional<qint64> integer;  // mute, loop, continueMode
    std::optional<double> number;   // volume, rate and the bumps
    std::optional<QString> text;    // gravity, color
    friend bool operator==(const SelectedCueEdit&, const SelectedCueEdit&) = default;
};

class ShowControl {
public:
    virtual ~ShowControl() = default;

    // ---- the cue list ----
    [[nodiscard]] virtual const std::vector<model::PlaylistItem>& items() = 0;
    [[nodiscard]] virtual std::optional<model::PlaylistItem> selectedItem() = 0;
    [[nodiscard]] virtual QSet<QUuid> selectedItemIds() = 0;
    virtual void selectItem(const model::PlaylistItem& cue) = 0;
    virtual void selectNextItem() = 0;
    virtual void selectPreviousItem() = 0;
    // One undoable edit of the stored cue with the copy's id.
    virtual void updateItem(const model::PlaylistItem& cue) = 0;
    virtual void editSelectedCues(const SelectedCueEdit& edit) = 0;

    // ---- playout ----
    virtual void take() = 0;
    virtual void endAll() = 0;
    virtual void stopCue(const model::PlaylistItem& cue) = 0;
    virtual void pauseProgram() = 0;
    virtual void resumeProgram() = 0;
    virtual void seekProgram(double seconds) = 0;
    virtual void seekProgramToEnd(double secondsBeforeEnd) = 0;
    // Program players A then B to rate 0, each that exists.
    virtual void stopProgramPlayerRates() = 0;
    // Program players A then B back to rate 1, each that exists, is at rate
    // 0 and has a duration above 0.
    virtual void restartStoppedProgramPlayers() = 0;
    virtual void toggle(ShowToggle which) = 0;
    virtual void pausePreview() = 0;
    virtual void clearPreview() = 0;
    virtual void togglePreviewMute() = 0;
    virtual void startPreviewPlayback() = 0;
    virtual void toggleShowModeLock() = 0;
    virtual void openOutputWindows() = 0;
    virtual void closeAllWindows() = 0;
    virtual void setMasterVolume(float level) = 0;
    virtual void setTransitionType(const QString& type) = 0;
    virtual void setTransitionDuration(double seconds) = 0;

    // ---- what the commands and the feedback read ----
    // The cue on the active program buffer.
    [[nodiscard]] virtual std::optional<model::PlaylistItem> onAirCue() = 0;
    // The cues on program buffers A and B, on air or not.
    [[nodiscard]] virtual std::vector<QUuid> programCueIDs() = 0;
    [[nodiscard]] virtual double programTime() = 0;
    [[nodiscard]] virtual bool isProgramPlaying() = 0;
    [[nodiscard]] virtual bool isProgramPaused() = 0;
    [[nodiscard]] virtual bool isOn(ShowToggle which) = 0;
    [[nodiscard]] virtual bool isPreviewPlaying() = 0;
    [[nodiscard]] virtual bool isShowModeLocked() = 0;
    [[nodiscard]] virtual bool isProjectOutputActive() = 0;
    [[nodiscard]] virtual bool isCompositorMode() = 0;
    [[nodiscard]] virtual float masterVolume() = 0;

    // ---- the interface's visual mapping mode ----
    [[nodiscard]] virtual bool isVisualMappingMode() = 0;
    [[nodiscard]] virtual std::optional<model::MIDIActionType> activeMappingAction() = 0;
    [[nodiscard]] virtual std::optional<QString> activeMappingTargetID() = 0;
    virtual void clearActiveMapping() = 0;

    // Calls `onChange` after each change of a flag the feedback follows
    // (blackout, fade to black, freeze, mute, the active buffer, either
    // program cue, the Show Mode lock), until the subscription goes.
    [[nodiscard]] virtual playout::Subscription observePlayoutChanges(std::function<void()> onChange) = 0;
};

}  // namespace tv::control
