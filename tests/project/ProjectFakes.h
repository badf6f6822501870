#pragma once
// Recording fakes of the project file manager's neighbours. Every call that
// changes something appends a line to one shared journal, so tests can check
// the order of steps across neighbours. Main thread.

#include "model/CompositionTimeline.h"
#include "playout/SessionRecovery.h"
#include "project/ExternalControlTarget.h"
#include "project/OutputRoutingTarget.h"
#include "project/ProjectBookmarks.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectHub.h"
#include "project/ProjectPanels.h"
#include "project/ProjectSettingsTarget.h"
#include "project/RecentProjectsStore.h"
#include "project/StageCompositorTarget.h"
#include "project/StageSyncTarget.h"
#include "project/WatchFolderTarget.h"
#include "support/ManualStepScheduler.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tv::test {

using Journal = QStringList;

// Keeps the cue list behind a shared pointer and copies it on write. sharedItems hands out the
// current list, and any later edit goes to a fresh list, so a list a caller already holds never
// changes under it.
class RecordingHub final : public project::ProjectHub {
public:
    explicit RecordingHub(Journal& journal) : journal_(journal) {}
    // No journal line; a caller that keeps this pointer raises its use count, and that is what
    // makes editItems copy.
    std::shared_ptr<const CueList> sharedItems() override { return items_; }
    [[nodiscard]] const CueList& items() const { return *items_; }
    void setItems(std::vector<model::PlaylistItem> items) override
    {
        // Always a new allocation, so lists handed out earlier by sharedItems keep their old
        // contents.
        items_ = std::make_shared<CueList>(std::move(items));
        journal_ << QStringLiteral("hub.setItems(%1)").arg(items_->size());
    }
    // A store like setItems, journalled the same way; copies like the hub.
    void editItems(const std::function<void(CueList&)>& edit) override
    {
        // A count above one means another holder, for example a snapshot taken through
        // sharedItems, still reads this list. The edit therefore goes to a private copy, and the
        // holder keeps the unedited cues.
        if (items_.use_count() > 1)
            items_ = std::make_shared<CueList>(*items_);
        edit(*items_);
        // The count is taken after the edit: an edit that appends one cue to a list of two
        // journals "hub.setItems(3)".
        journal_ << QStringLiteral("hub.setItems(%1)").arg(items_->size());
    }
    // Clearing the selection, loading, ending and clearing preview or undo history only add
    // journal lines; no state here changes.
    void clearSelection() override { journal_ << QStringLiteral("hub.clearSelection"); }
    void selectAndLoad(const model::PlaylistItem& cue) override { journal_ << "hub.selectAndLoad(" + cue.name + ")"; }
    void endAll() override { journal_ << QStringLiteral("hub.endAll"); }
    void clearPreview() override { journal_ << QStringLiteral("hub.clearPreview"); }
    void clearUndoHistory() override { journal_ << QStringLiteral("hub.clearUndoHistory"); }
    // Reads the public flag with no journal line, so tests can read or preset dirtiness directly.
    bool isDirty() override { return dirty; }
    void setIsDirty(bool value) override
    {
        dirty = value;
        journal_ << QStringLiteral("hub.setIsDirty(%1)").arg(value);
    }
    bool isCompositorMode() override { return compositorMode; }
    void setIsCompositorMode(bool on) override
    {
        compositorMode = on;
        journal_ << QStringLiteral("hub.setIsCompositorMode(%1)").arg(on);
    }
    // Clears the same flag as setIsCompositorMode(false) but under its own journal name, so a test
    // can tell which path the manager took.
    void leaveCompositorMode() override
    {
        compositorMode = false;
        journal_ << QStringLiteral("hub.leaveCompositorMode");
    }

    // Sets the list without a journal line.
    void preset(std::vector<model::PlaylistItem> items) { items_ = std::make_shared<CueList>(std::move(items)); }

    // Public so tests can preset or inspect them; a write here leaves no journal line.
    bool dirty = false;
    bool compositorMode = false;

private:
    Journal& journal_;
    // Starts as an empty list rather than null, so items() and sharedItems() can be used before
    // any store.
    std::shared_ptr<CueList> items_ = std::make_shared<CueList>();
};

// Every setter writes into settings, the same config that currentSettings returns, so a value the
// manager sets shows up when it next reads. Enum setters store and journal the text form from
// toString.
class RecordingRouting final : public project::OutputRoutingTarget {
public:
    explicit RecordingRouting(Journal& journal) : journal_(journal) {}
    // Returns by value, so the caller's changes to the config never reach the fake.
    model::OutputRoutingConfig currentSettings() override { return settings; }
    std::vector<model::CanvasDisplayConfig> canvasDisplays() override { return displays; }
    void setCanvasDisplays(std::vector<model::CanvasDisplayConfig> value) override
    {
        displays = std::move(value);
        note(QStringLiteral("setCanvasDisplays(%1)").arg(displays.size()));
    }
    bool isRestoringProject() override { return restoring; }
    // Journalled with its value, so the journal shows both the start and the end of a restore.
    void setRestoringProject(bool value) override
    {
        restoring = value;
        note(QStringLiteral("setRestoringProject(%1)").arg(value));
    }
    // This and the next two change no state; resetRouting in particular leaves settings and
    // displays as they were.
    void autoAssignPhysicalDisplays() override { note(QStringLiteral("autoAssignPhysicalDisplays")); }
    void recomputeEffectiveCanvasSize() override { note(QStringLiteral("recomputeEffectiveCanvasSize")); }
    void resetRouting() override { note(QStringLiteral("resetRouting")); }
    // The three bound-output setters accept an empty optional and journal it as "none".
    void setSyphonBoundOutputIndex(std::optional<qint64> i) override
    {
        settings.syphonBoundOutputIndex = i;
        note(QStringLiteral("setSyphonBoundOutputIndex(%1)").arg(index(i)));
    }
    void setDeckLinkBoundOutputIndex(std::optional<qint64> i) override
    {
        settings.deckLinkBoundOutputIndex = i;
        note(QStringLiteral("setDeckLinkBoundOutputIndex(%1)").arg(index(i)));
    }
    void setNdiBoundOutputIndex(std::optional<qint64> i) override
    {
        settings.ndiBoundOutputIndex = i;
        note(QStringLiteral("setNdiBoundOutputIndex(%1)").arg(index(i)));
    }
    void setSelectedScreenIndex(qint64 i) override
    {
        settings.selectedScreenIndex = i;
        note(QStringLiteral("setSelectedScreenIndex(%1)").arg(i));
    }
    void applyToneGeneratorSettings() override { note(QStringLiteral("applyToneGeneratorSettings")); }
    // The mode is stored in the config as its toString text, and that same text goes into the
    // journal line.
    void setCanvasDistributionMode(model::CanvasDistributionMode m) override
    {
        settings.canvasDistributionMode = toString(m);
        note("setCanvasDistributionMode(" + toString(m) + ")");
    }
    void setCanvasResolutionPreset(model::CanvasResolutionPreset p) override
    {
        settings.canvasResolutionPreset = toString(p);
        note("setCanvasResolutionPreset(" + toString(p) + ")");
    }
    void setCustomCanvasWidth(qint64 v) override { settings.customCanvasWidth = v; note(QStringLiteral("setCustomCanvasWidth(%1)").arg(v)); }
    void setCustomCanvasHeight(qint64 v) override { settings.customCanvasHeight = v; note(QStringLiteral("setCustomCanvasHeight(%1)").arg(v)); }
    void setCanvasGridColumns(qint64 v) override { settings.canvasGridColumns = v; note(QStringLiteral("setCanvasGridColumns(%1)").arg(v)); }
    void setCanvasGridRows(qint64 v) override { settings.canvasGridRows = v; note(QStringLiteral("setCanvasGridRows(%1)").arg(v)); }
    void setEnableEdgeBlending(bool v) override { settings.enableEdgeBlending = v; note(QStringLiteral("setEnableEdgeBlending(%1)").arg(v)); }
    void setKeystoneEnabled(bool v) override { settings.isKeystoneEnabled = v; note(QStringLiteral("setKeystoneEnabled(%1)").arg(v)); }
    void setWarpMode(model::WarpMode m) override { settings.warpMode = toString(m); note("setWarpMode(" + toString(m) + ")"); }
    void setShowColorMatte(bool v) override { settings.showColorMatte = v; note(QStringLiteral("setShowColorMatte(%1)").arg(v)); }
    void setVideoWallGravity(model::VideoWallGravity g) override { settings.videoWallGravity = toString(g); note("setVideoWallGravity(" + toString(g) + ")"); }
    void setVideoWallCustomScaleX(double v) override { settings.videoWallCustomScaleX = v; note(QStringLiteral("setVideoWallCustomScaleX(%1)").arg(v)); }
    void setVideoWallCustomScaleY(double v) override { settings.videoWallCustomScaleY = v; note(QStringLiteral("setVideoWallCustomScaleY(%1)").arg(v)); }
    void setEdgeBlendLeftWidth(qint64 v) override { settings.edgeBlendLeftWidth = v; note(QStringLiteral("setEdgeBlendLeftWidth(%1)").arg(v)); }
    void setEdgeBlendRightWidth(qint64 v) override { settings.edgeBlendRightWidth = v; note(QStringLiteral("setEdgeBlendRightWidth(%1)").arg(v)); }
    void setEdgeBlendTopWidth(qint64 v) override { settings.edgeBlendTopWidth = v; note(QStringLiteral("setEdgeBlendTopWidth(%1)").arg(v)); }
    void setEdgeBlendBottomWidth(qint64 v) override { settings.edgeBlendBottomWidth = v; note(QStringLiteral("setEdgeBlendBottomWidth(%1)").arg(v)); }
    void setEdgeBlendPower(double v) override { settings.edgeBlendPower = v; note(QStringLiteral("setEdgeBlendPower(%1)").arg(v)); }

    // Public so a test can preset what the manager reads back; direct writes leave no journal
    // line.
    model::OutputRoutingConfig settings;
    std::vector<model::CanvasDisplayConfig> displays;
    bool restoring = false;

private:
    // Formats an optional index for the journal: 2 gives "2", an empty optional gives "none".
    static QString index(std::optional<qint64> i) { return i ? QString::number(*i) : QStringLiteral("none"); }
    // Adds the "routing." prefix so every line from this fake can be told apart in the shared
    // journal.
    void note(const QString& line) { journal_ << "routing." + line; }
    Journal& journal_;
};

// Keeps the timeline and the state config in public fields. newComposition empties the timeline
// but leaves the state config unchanged, and beginEditingItem journals without keeping the id.
class RecordingCompositor final : public project::StageCompositorTarget {
public:
    explicit RecordingCompositor(Journal& journal) : journal_(journal) {}
    // Returns a copy; a test changes what the manager sees by assigning current.
    model::CompositionTimeline timeline() override { return current; }
    void setTimeline(model::CompositionTimeline value) override
    {
        current = std::move(value);
        journal_ << QStringLiteral("compositor.setTimeline");
    }
    model::StageCompositorStateConfig makeStateConfig() override { return state; }
    void applyStateConfig(const model::StageCompositorStateConfig& value) override
    {
        state = value;
        journal_ << QStringLiteral("compositor.applyStateConfig");
    }
    void newComposition() override
    {
        // Resets the timeline to a default-built one; state is untouched.
        current = {};
        journal_ << QStringLiteral("compositor.newComposition");
    }
    void beginEditingItem(const QUuid&) override { journal_ << QStringLiteral("compositor.beginEditingItem"); }
    void preparePreview() override { journal_ << QStringLiteral("compositor.preparePreview"); }
    void clearEditHistory() override { journal_ << QStringLiteral("compositor.clearEditHistory"); }

    model::CompositionTimeline current;
    model::StageCompositorStateConfig state;

private:
    Journal& journal_;
};

// Getters read from values, except the theme, which has its own field. Setters journal only their
// name, except setAppTheme and setAutoSaveInterval, which also journal the value.
class RecordingSettings final : public project::ProjectSettingsTarget {
public:
    explicit RecordingSettings(Journal& journal) : journal_(journal) {}
    model::AppTheme appTheme() override { return theme; }
    double themeBrightness() override { return values.themeBrightness; }
    double transitionDuration() override { return values.transitionDuration; }
    QString transitionType() override { return values.transitionType; }
    bool isProjectOutputAlwaysOnTop() override { return values.isProjectOutputAlwaysOnTop; }
    bool enable10BitRendering() override { return values.enable10BitRendering; }
    std::vector<double> gotoPresets() override { return values.gotoPresets; }
    double defaultFadeInDuration() override { return values.defaultFadeInDuration; }
    double defaultFadeOutDuration() override { return values.defaultFadeOutDuration; }
    bool defaultIsLooping() override { return values.defaultIsLooping; }
    bool defaultAutoPlayFiresImmediately() override { return values.defaultAutoPlayFiresImmediately; }
    QString defaultVideoGravity() override { return values.defaultVideoGravity; }
    // Read again on each call, so a test that changes values.autoSaveInterval affects the manager
    // the next time it asks.
    std::int64_t autoSaveInterval() override { return values.autoSaveInterval; }

    void setAppTheme(model::AppTheme v) override { theme = v; note("setAppTheme(" + toString(v) + ")"); }
    void setThemeBrightness(double v) override { values.themeBrightness = v; note(QStringLiteral("setThemeBrightness")); }
    void setTransitionDuration(double v) override { values.transitionDuration = v; note(QStringLiteral("setTransitionDuration")); }
    void setTransitionType(const QString& v) override { values.transitionType = v; note(QStringLiteral("setTransitionType")); }
    void setIsProjectOutputAlwaysOnTop(bool v) override { values.isProjectOutputAlwaysOnTop = v; note(QStringLiteral("setIsProjectOutputAlwaysOnTop")); }
    void setEnable10BitRendering(bool v) override { values.enable10BitRendering = v; note(QStringLiteral("setEnable10BitRendering")); }
    void setGotoPresets(std::vector<double> v) override { values.gotoPresets = std::move(v); note(QStringLiteral("setGotoPresets")); }
    void setDefaultFadeInDuration(double v) override { values.defaultFadeInDuration = v; note(QStringLiteral("setDefaultFadeInDuration")); }
    void setDefaultFadeOutDuration(double v) override { values.defaultFadeOutDuration = v; note(QStringLiteral("setDefaultFadeOutDuration")); }
    void setDefaultIsLooping(bool v) override { values.defaultIsLooping = v; note(QStringLiteral("setDefaultIsLooping")); }
    void setDefaultAutoPlayFiresImmediately(bool v) override { values.defaultAutoPlayFiresImmediately = v; note(QStringLiteral("setDefaultAutoPlayFiresImmediately")); }
    void setDefaultVideoGravity(const QString& v) override { values.defaultVideoGravity = v; note(QStringLiteral("setDefaultVideoGravity")); }
    // The one non-theme setter whose value appears in the journal, so tests can check which
    // interval was applied.
    void setAutoSaveInterval(std::int64_t v) override { values.autoSaveInterval = v; note(QStringLiteral("setAutoSaveInterval(%1)").arg(v)); }

    // Starts in dark mode until a test or a restore changes it.
    model::AppTheme theme = model::AppTheme::darkMode;
    model::ProjectSettingsConfig values;  // every field but the theme

private:
    void note(const QString& line) { journal_ << "settings." + line; }
    Journal& journal_;
};

// The stop calls clear their running flag. stopArtNetServer only journals and leaves artNet as it
// is, which is a separate flag from the one setArtNetEngineEnabled sets. setOSCEnabled and
// stopOSCServer both write oscRunning.
class RecordingControl final : public project::ExternalControlTarget {
public:
    explicit RecordingControl(Journal& journal) : journal_(journal) {}
    quint16 oscServerPort() override { return oscPort; }
    bool isOSCServerRunning() override { return oscRunning; }
    bool isLTCEngineRunning() override { return ltcRunning; }
    bool isArtNetEngineEnabled() override { return artNet; }
    qint64 artNetUniverse() override { return universe; }
    std::vector<model::ArtNetDMXMapping> artNetMappings() override { return mappings; }
    bool isMIDIEnabled() override { return midi; }
    bool isTimecodeChaseEnabled() override { return chase; }
    void setOSCServerPort(quint16 v) override { oscPort = v; note(QStringLiteral("setOSCServerPort(%1)").arg(v)); }
    void setOSCEnabled(bool v) override { oscRunning = v; note(QStringLiteral("setOSCEnabled(%1)").arg(v)); }
    void setTimecodeChaseEnabled(bool v) override { chase = v; note(QStringLiteral("setTimecodeChaseEnabled(%1)").arg(v)); }
    void setLTCEnabled(bool v) override { ltcRunning = v; note(QStringLiteral("setLTCEnabled(%1)").arg(v)); }
    void setArtNetEnabled(bool v) override { artNet = v; note(QStringLiteral("setArtNetEnabled(%1)").arg(v)); }
    void setArtNetUniverse(qint64 v) override { universe = v; note(QStringLiteral("setArtNetUniverse(%1)").arg(v)); }
    // Journals the number of mappings, not their contents.
    void setArtNetMappings(std::vector<model::ArtNetDMXMapping> v) override { mappings = std::move(v); note(QStringLiteral("setArtNetMappings(%1)").arg(mappings.size())); }
    void setMIDIEnabled(bool v) override { midi = v; note(QStringLiteral("setMIDIEnabled(%1)").arg(v)); }
    void stopOSCServer() override { oscRunning = false; note(QStringLiteral("stopOSCServer")); }
    void stopLTCEngine() override { ltcRunning = false; note(QStringLiteral("stopLTCEngine")); }
    void setArtNetEngineEnabled(bool v) override { artNet = v; note(QStringLiteral("setArtNetEngineEnabled(%1)").arg(v)); }
    // Changes no field, so isArtNetEngineEnabled reports the same before and after.
    void stopArtNetServer() override { note(QStringLiteral("stopArtNetServer")); }

    // Starting values the manager reads if a test sets nothing: port 8000 and every engine off.
    quint16 oscPort = 8000;
    bool oscRunning = false;
    bool ltcRunning = false;
    bool artNet = false;
    qint64 universe = 0;
    std::vector<model::ArtNetDMXMapping> mappings;
    bool midi = false;
    bool chase = false;

private:
    void note(const QString& line) { journal_ << "control." + line; }
    Journal& journal_;
};

// Starts standalone on port 9000 with no peer. The setters journal their value, and the peer
// address goes into the line as given.
class RecordingStageSync final : public project::StageSyncTarget {
public:
    explicit RecordingStageSync(Journal& journal) : journal_(journal) {}
    model::SyncRedundancyRole role() override { return currentRole; }
    QString peerIPAddress() override { return peer; }
    quint16 syncPort() override { return port; }
    bool isAutoTakeoverEnabled() override { return autoTakeover; }
    void setRole(model::SyncRedundancyRole v) override { currentRole = v; journal_ << "sync.setRole(" + toString(v) + ")"; }
    void setPeerIPAddress(const QString& v) override { peer = v; journal_ << "sync.setPeerIPAddress(" + v + ")"; }
    void setSyncPort(quint16 v) override { port = v; journal_ << QStringLiteral("sync.setSyncPort(%1)").arg(v); }
    void setAutoTakeoverEnabled(bool v) override { autoTakeover = v; journal_ << QStringLiteral("sync.setAutoTakeoverEnabled(%1)").arg(v); }

    model::SyncRedundancyRole currentRole = model::SyncRedundancyRole::standalone;
    QString peer;
    quint16 port = 9000;
    bool autoTakeover = false;

private:
    Journal& journal_;
};

// Stores the folder configs and journals their count. restartMonitoring only journals and leaves
// the configs as they are.
class RecordingWatchFolders final : public project::WatchFolderTarget {
public:
    explicit RecordingWatchFolders(Journal& journal) : journal_(journal) {}
    std::vector<model::WatchfolderConfig> watchfolders() override { return configs; }
    void setWatchfolders(std::vector<model::WatchfolderConfig> v) override
    {
        configs = std::move(v);
        journal_ << QStringLiteral("watch.setWatchfolders(%1)").arg(configs.size());
    }
    void restartMonitoring() override { journal_ << QStringLiteral("watch.restartMonitoring"); }

    std::vector<model::WatchfolderConfig> configs;

private:
    Journal& journal_;
};

// Answers each panel with the next scripted answer (none: cancelled).
class ScriptedPanels final : public project::ProjectPanels {
public:
    // Notes the suggested name, then calls the answer before returning, so the manager's
    // continuation runs inside this call. It adds nothing to asked, and neither does
    // chooseDocumentToOpen.
    void chooseSaveLocation(const QString& suggestedName, Answer answer) override
    {
        suggestedNames << suggestedName;
        answer(next());
    }
    void chooseDocumentToOpen(Answer answer) override { answer(next()); }
    void chooseShowFolder(Answer answer) override
    {
        asked << QStringLiteral("showFolder");
        answer(next());
    }
    void chooseRelinkFile(const QString& title, const QString& message, Answer answer) override
    {
        asked << QStringLiteral("relink");
        relinkTexts << title << message;
        answer(next());
    }
    // whileOpen runs before the answer, so a test can change the show while the add panel is up
    // and see how the manager copes.
    void chooseMediaToAdd(MultipleAnswer answer) override
    {
        asked << QStringLiteral("media");
        if (whileOpen)
            whileOpen();
        answer(nextMultiple());
    }
    void chooseSequenceToImport(MultipleAnswer answer) override
    {
        asked << QStringLiteral("sequence");
        if (whileOpen)
            whileOpen();
        answer(nextMultiple());
    }
    // Alerts are kept here rather than in the journal, as "title: text" or, when warningStyle is
    // set, "title (warning): text".
    void showAlert(const QString& title, const QString& text, bool warningStyle) override
    {
        alerts << title + (warningStyle ? QStringLiteral(" (warning): ") : QStringLiteral(": ")) + text;
    }

    // One queue serves every single-answer panel in call order, whichever panel asks; a queued
    // empty optional answers as a cancel.
    std::deque<std::optional<QUrl>> answers;
    // Answers for the two add panels; once the queue is empty they get an empty list.
    std::deque<std::vector<QUrl>> multipleAnswers;
    QStringList suggestedNames;
    QStringList asked;   // the panels shown, in order
    QStringList alerts;  // "title[ (warning)]: text"
    QStringList relinkTexts;  // the relink panel's title and message, in turn
    std::function<void()> whileOpen;  // runs while an add panel is open

private:
    // An empty queue answers as if the user cancelled, so a test that queues nothing sees every
    // panel cancelled.
    std::optional<QUrl> next()
    {
        if (answers.empty())
            return std::nullopt;
        // Copies the front entry before popping, because pop_front destroys it.
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<QUrl> nextMultiple()
    {
        if (multipleAnswers.empty())
            return {};
        auto a = multipleAnswers.front();
        multipleAnswers.pop_front();
        return a;
    }
};

// Always reports nothing to recover and no snapshot; clearing only journals. userDefaults aborts
// the process, so a test that reaches it stops the run rather than going on with bad state.
class RecordingSessionRecovery final : public playout::SessionRecovery {
public:
    explicit RecordingSessionRecovery(Journal& journal) : journal_(journal) {}
    bool hasRecoverableSession() override { return false; }
    std::optional<model::SessionRecoveryData> loadSnapshot() override { return std::nullopt; }
    void clearSnapshot() override { journal_ << QStringLiteral("recovery.clearSnapshot"); }
    platform::UserDefaults& userDefaults() override { std::abort(); }

private:
    Journal& journal_;
};

class MemoryRecentProjects final : public project::RecentProjectsStore {
public:
    explicit MemoryRecentProjects(Journal& journal) : journal_(journal) {}
    std::vector<model::RecentProject> loadRecentProjects() override { return stored; }
    // The journal line comes before the failAdd check, so a failed attempt still shows up in the
    // journal.
    model::Result<void> addRecentProject(const QUrl& url) override
    {
        journal_ << QStringLiteral("recent.add");
        if (failAdd)
            return model::fail(QStringLiteral("no store"));
        // Inserts at the front, newest first, with no duplicate check: adding the same file twice
        // leaves two entries.
        stored.insert(stored.begin(), model::RecentProject::fromPath(url.toLocalFile()));
        return {};
    }

    std::vector<model::RecentProject> stored;
    bool failAdd = false;

private:
    Journal& journal_;
};

// Bookmarks that are "bm:" + the path; "stale:" + path resolves stale;
// anything else fails.
class TextBookmarks final : public project::ProjectBookmarks {
public:
    // "bm:/shows/a.tsvq" gives the file URL for /shows/a.tsvq with stale false, and
    // "stale:/shows/a.tsvq" gives the same URL with stale true. mid(3) and mid(6) skip exactly the
    // two prefixes.
    model::Result<Resolved> resolve(const QByteArray& bookmark) override
    {
        if (bookmark.startsWith("bm:"))
            return Resolved{QUrl::fromLocalFile(QString::fromUtf8(bookmark.mid(3))), false};
        if (bookmark.startsWith("stale:"))
            return Resolved{QUrl::fromLocalFile(QString::fromUtf8(bookmark.mid(6))), true};
        return model::fail(QStringLiteral("foreign bookmark"));
    }
    // Writes the "bm:" form, so a bookmark this creates resolves back to the same file and is not
    // stale.
    model::Result<QByteArray> create(const QUrl& url) override
    {
        if (failCreate)
            return model::fail(QStringLiteral("cannot bookmark"));
        return "bm:" + url.toLocalFile().toUtf8();
    }

    bool failCreate = false;
};

// Every fake, wired into one manager's services.
struct ProjectWorld {
    // Declared first, so it is built before the fakes below bind references to it, since members
    // are built in declaration order.
    Journal journal;
    RecordingHub hub{journal};
    RecordingRouting routing{journal};
    RecordingCompositor compositor{journal};
    RecordingSettings settings{journal};
    RecordingControl control{journal};
    RecordingStageSync stageSync{journal};
    RecordingWatchFolders watchFolders{journal};
    ScriptedPanels panels;
    RecordingSessionRecovery recovery{journal};
    MemoryRecentProjects recent{journal};
    TextBookmarks bookmarks;
    ManualStepScheduler scheduler;
    // Filled in by the runSnapshotTask lambda below, in the order the manager starts the tasks.
    std::vector<project::RecoveryCapture> snapshots;  // the captures handed to the snapshot task

    // The error manager is passed in, not owned. Every other pointer refers into this world, so
    // each call gives a manager wired to the same fakes and journal.
    project::ProjectFileManager::Services services(diagnostics::ErrorManager& errors)
    {
        project::ProjectFileManager::Services s;
        s.hub = &hub;
        s.routing = &routing;
        s.compositor = &compositor;
        s.settings = &settings;
        s.externalControl = &control;
        s.stageSync = &stageSync;
        s.watchFolders = &watchFolders;
        s.panels = &panels;
        s.bookmarks = &bookmarks;
        s.recentProjects = &recent;
        s.sessionRecovery = &recovery;
        s.scheduler = &scheduler;
        s.errorManager = &errors;
        // Captures this and only stores the capture, so no snapshot is written anywhere; tests
        // inspect snapshots instead.
        s.runSnapshotTask = [this](project::RecoveryCapture capture) { snapshots.push_back(std::move(capture)); };
        return s;
    }
};

}  // namespace tv::test
