/*
 * Each mutating override appends one line to calls, and several also change what the matching
 * query returns. selectItem sets selected and selectedIds, toggle flips flags, toggleShowModeLock
 * flips locked, setMasterVolume stores volume and seekProgram stores programSeconds. updateItem
 * only records, so list keeps the cues the test put there. observePlayoutChanges keeps one handler
 * that announceChange calls until its subscription ends. The engine fakes store what the manager
 * passes them.
 */
#pragma once
// The show as external control sees it, recording every operation as a
// line in `calls` ("take", "select 3", "volume 0.5", ...) and answering
// from state the test sets. Cues are named by their cue number in the
// lines. Main thread.

#include "control/ControlEngines.h"
#include "control/ShowControl.h"

#include <QStringList>

#include <cmath>
#include <map>

namespace tv::control::test {

// Each call gets a fresh id, so two cues with the same number stay distinct; the name defaults to
// Cue followed by the number, and every cue lasts 10 seconds.
inline model::PlaylistItem cueNumbered(const QString& number, const QString& name = {})
{
    model::PlaylistItem cue;
    cue.id = QUuid::createUuid();
    cue.cueID = number;
    cue.name = name.isEmpty() ? QStringLiteral("Cue ") + number : name;
    cue.duration = 10.0;
    return cue;
}

// An empty value prints as none; otherwise QString::number gives up to six significant digits, so
// 0.5 prints as 0.5.
inline QString numberText(std::optional<double> value)
{
    return value ? QString::number(*value) : QStringLiteral("none");
}

class RecordingShow final : public ShowControl {
public:
    const std::vector<model::PlaylistItem>& items() override { return list; }
    std::optional<model::PlaylistItem> selectedItem() override { return selected; }
    QSet<QUuid> selectedItemIds() override { return selectedIds; }
    // The whole selection becomes this one cue, dropping any earlier multiple selection.
    void selectItem(const model::PlaylistItem& cue) override
    {
        selected = cue;
        selectedIds = {cue.id};
        calls << QStringLiteral("select ") + cue.cueID;
    }
    void selectNextItem() override { calls << QStringLiteral("next"); }
    void selectPreviousItem() override { calls << QStringLiteral("previous"); }
    // Tests read the sent copies from updated in order; list itself is not changed.
    void updateItem(const model::PlaylistItem& cue) override
    {
        updated.push_back(cue);
        calls << QStringLiteral("update ") + cue.cueID;
    }
    void editSelectedCues(const SelectedCueEdit& edit) override
    {
        // Indexed by int(edit.kind), so the order of these names has to follow the order of the
        // edit kinds.
        static const char* kNames[] = {"mute",       "loop",       "volume",     "volumeBump", "rate",
                                       "rateBump",   "rateReset",  "gravity",    "scaleXBump", "scaleYBump",
                                       "scaleReset", "color",      "continueMode"};
        QString line = QStringLiteral("edit ") + QLatin1String(kNames[int(edit.kind)]);
        // Values are appended in the fixed order int, number, text; for example, loop with integer
        // 1 gives edit loop int 1, and with none present only the name remains.
        if (edit.integer)
            line += QStringLiteral(" int ") + QString::number(*edit.integer);
        if (edit.number)
            line += QStringLiteral(" number ") + QString::number(*edit.number);
        if (edit.text)
            line += QStringLiteral(" text ") + *edit.text;
        calls << line;
    }
    void take() override
    {
        // When onTake is set, it replaces the record, so take leaves no line.
        if (onTake)
            onTake();
        else
            calls << QStringLiteral("take");
    }
    void endAll() override { calls << QStringLiteral("endAll"); }
    void stopCue(const model::PlaylistItem& cue) override { calls << QStringLiteral("stop ") + cue.cueID; }
    void pauseProgram() override { calls << QStringLiteral("pause"); }
    void resumeProgram() override { calls << QStringLiteral("resume"); }
    void seekProgram(double seconds) override
    {
        programSeconds = seconds;
        calls << QStringLiteral("seek ") + QString::number(seconds);
    }
    void seekProgramToEnd(double seconds) override { calls << QStringLiteral("seekToEnd ") + QString::number(seconds); }
    void stopProgramPlayerRates() override { calls << QStringLiteral("playerRates 0"); }
    void restartStoppedProgramPlayers() override { calls << QStringLiteral("playerRates 1"); }
    void toggle(ShowToggle which) override
    {
        // Indexed by int(which) like the edit names; a toggle not yet in flags starts as false
        // through operator[], so its first toggle turns it on.
        static const char* kNames[] = {"blackout", "ftb", "freeze", "mute", "autoPlay"};
        flags[which] = !flags[which];
        calls << QStringLiteral("toggle ") + QLatin1String(kNames[int(which)]);
    }
    void pausePreview() override { calls << QStringLiteral("pausePreview"); }
    void clearPreview() override { calls << QStringLiteral("clearPreview"); }
    void togglePreviewMute() override { calls << QStringLiteral("previewMute"); }
    void startPreviewPlayback() override { calls << QStringLiteral("playPreview"); }
    void toggleShowModeLock() override
    {
        locked = !locked;
        calls << QStringLiteral("showLock");
    }
    void openOutputWindows() override { calls << QStringLiteral("openOutputs"); }
    void closeAllWindows() override { calls << QStringLiteral("closeOutputs"); }
    void setMasterVolume(float level) override
    {
        volume = level;
        // QString::number on a double prints six significant digits, so a stored 0.64f shows as
        // 0.64.
        calls << QStringLiteral("volume ") + QString::number(double(level));
    }
    void setTransitionType(const QString& type) override { calls << QStringLiteral("transition ") + type; }
    void setTransitionDuration(double seconds) override
    {
        calls << QStringLiteral("transitionDuration ") + QString::number(seconds);
    }
    std::optional<model::PlaylistItem> onAirCue() override { return onAir; }
    std::vector<QUuid> programCueIDs() override { return onProgram; }
    double programTime() override { return programSeconds; }
    bool isProgramPlaying() override { return playing; }
    bool isProgramPaused() override { return paused; }
    // operator[] inserts false for a toggle the test never set.
    bool isOn(ShowToggle which) override { return flags[which]; }
    bool isPreviewPlaying() override { return previewPlaying; }
    bool isShowModeLocked() override { return locked; }
    bool isProjectOutputActive() override { return projectOutput; }
    bool isCompositorMode() override { return compositorMode; }
    float masterVolume() override { return volume; }
    bool isVisualMappingMode() override { return mappingMode; }
    std::optional<model::MIDIActionType> activeMappingAction() override { return mappingAction; }
    std::optional<QString> activeMappingTargetID() override { return mappingTarget; }
    // Clears both the armed action and its target, which the learning test checks after one learn.
    void clearActiveMapping() override
    {
        mappingAction.reset();
        mappingTarget.reset();
    }
    playout::Subscription observePlayoutChanges(std::function<void()> onChange) override
    {
        changeHandler = std::move(onChange);
        // The subscription captures this; ending it removes the handler, and a later subscription
        // replaces the earlier handler.
        return playout::Subscription([this] { changeHandler = {}; });
    }
    void announceChange()
    {
        if (changeHandler)
            changeHandler();
    }

    QStringList calls;
    std::vector<model::PlaylistItem> list;
    std::optional<model::PlaylistItem> selected;
    QSet<QUuid> selectedIds;
    std::vector<model::PlaylistItem> updated;
    std::optional<model::PlaylistItem> onAir;
    std::vector<QUuid> onProgram;
    double programSeconds = 0.0;
    bool playing = false;
    bool paused = false;
    std::map<ShowToggle, bool> flags;
    bool previewPlaying = false;
    bool locked = false;
    bool projectOutput = false;
    bool compositorMode = false;
    float volume = 1.0f;
    bool mappingMode = false;
    std::optional<model::MIDIActionType> mappingAction;
    std::optional<QString> mappingTarget;
    std::function<void()> changeHandler;
    // Replaces the record of a GO (benchmarks time it).
    std::function<void()> onTake;
};

// A MIDI engine link that records what the manager asks and lets the test
// raise the engine's events.
class FakeMIDIEngine final : public MIDIEngineLink {
public:
    void setEvents(Events e) override { events = std::move(e); }
    bool isEnabled() override { return enabled; }
    void setEnabled(bool on) override { enabled = on; }
    void teardown() override { tornDown = true; }
    // Holds the list the manager last pushed; the learning test reads the mapped notes from here.
    void setNoteMappings(const std::vector<model::MIDINoteMapping>& m) override { notes = m; }
    void setCCMappings(const std::vector<model::MIDICCMapping>& m) override { controllers = m; }
    std::optional<model::SMPTETimecode> lastMTCTimecodeValue() override { return lastMTC; }

    Events events;
    bool enabled = false;
    bool tornDown = false;
    std::vector<model::MIDINoteMapping> notes;
    std::vector<model::MIDICCMapping> controllers;
    std::optional<model::SMPTETimecode> lastMTC;
};

class FakeLTCEngine final : public LTCEngineLink {
public:
    void setEvents(ControlEngineEvents e) override { events = std::move(e); }
    void start() override { running = true; }
    void stop() override { running = false; }
    bool isRunning() override { return running; }
    model::LTCFrameRate frameRate() override { return rate; }

    ControlEngineEvents events;
    bool running = false;
    // The frame rate the fake reports until a test changes it.
    model::LTCFrameRate rate = model::LTCFrameRate::fps25;
};

}  // namespace tv::control::test
