/*
 * Tests restoreRecoveredSession against a host that records the name of each call it receives, in
 * order, along with the values it was given. The snapshot helper builds recovery data either with
 * every optional section and a resolvable origin bookmark, or with cues and a time only. One test
 * pins the full call sequence for a complete snapshot. The others check that the restored show is
 * marked dirty, and what a minimal snapshot skips.
 */
#include "project/SessionRestore.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tv::project {
namespace {

using model::MediaType;
using model::PlaylistItem;
using namespace Qt::Literals::StringLiterals;

// Records every call by name, in order.
class RecordingRestoreHost : public SessionRestoreHost {
public:
    void endAll() override { calls << u"endAll"_s; }
    void clearPreview() override { calls << u"clearPreview"_s; }
    // Returns a copy of list; setItems replaces list with the vector it is passed.
    std::vector<PlaylistItem> items() const override { return list; }
    void setItems(std::vector<PlaylistItem> items) override
    {
        list = std::move(items);
        calls << u"setItems"_s;
    }
    // A store like setItems, recorded the same way.
    void setCueNumber(std::size_t position, const QString& number) override
    {
        // at() throws on a position outside the list, so a bad index ends the test instead of
        // writing past the end.
        list.at(position).cueID = number;
        calls << u"setItems"_s;
    }
    void clearUndoHistory() override { calls << u"clearUndoHistory"_s; }
    void selectItem(const QUuid& id) override
    {
        selected = id;
        calls << u"selectItem"_s;
    }
    void setDirty(bool d) override
    {
        dirty = d;
        calls << u"setDirty"_s;
    }
    // Only bookmarks starting with "moved:" resolve, to the path after those 6 characters:
    // "moved:/new/clip.mov" gives /new/clip.mov. Any other bookmark yields nullopt.
    std::optional<QUrl> resolveBookmark(const QByteArray& bookmark) override
    {
        calls << u"resolveBookmark"_s;
        if (bookmark.startsWith("moved:"))
            return QUrl::fromLocalFile(QString::fromUtf8(bookmark.mid(6)));
        return std::nullopt;
    }
    void resolveLayerBookmarks(model::CompositionTimeline&) override { calls << u"resolveLayerBookmarks"_s; }
    void loadCueMetadata(const PlaylistItem& item) override
    {
        metadata.push_back(item.id);
        calls << u"loadCueMetadata"_s;
    }
    void rebaseMediaPaths() override { calls << u"rebaseMediaPaths"_s; }
    void setRestoringProject(bool r) override { calls << (r ? u"restoring on"_s : u"restoring off"_s); }
    void setCanvasDisplays(std::vector<model::CanvasDisplayConfig>) override { calls << u"setCanvasDisplays"_s; }
    void autoAssignPhysicalDisplays() override { calls << u"autoAssignPhysicalDisplays"_s; }
    void applyOutputRoutingConfig(const model::OutputRoutingConfig&) override
    {
        calls << u"applyOutputRoutingConfig"_s;
    }
    void recomputeEffectiveCanvasSize() override { calls << u"recomputeEffectiveCanvasSize"_s; }
    void setWatchfolders(std::vector<model::WatchfolderConfig>) override { calls << u"setWatchfolders"_s; }
    void leaveCompositorMode() override { calls << u"leaveCompositorMode"_s; }
    void setCompositorTimeline(const model::CompositionTimeline&) override { calls << u"setCompositorTimeline"_s; }
    void newCompositorComposition() override { calls << u"newCompositorComposition"_s; }
    void applyCompositorState(const model::StageCompositorStateConfig&) override
    {
        calls << u"applyCompositorState"_s;
    }
    void beginEditingItem(const QUuid&) override { calls << u"beginEditingItem"_s; }
    void prepareCompositorPreview() override { calls << u"prepareCompositorPreview"_s; }
    void enterCompositorMode() override { calls << u"enterCompositorMode"_s; }
    void applyProjectSettingsConfig(const model::ProjectSettingsConfig&) override
    {
        calls << u"applyProjectSettingsConfig"_s;
    }
    void applyExternalControlConfig(const model::ExternalControlConfig&) override
    {
        calls << u"applyExternalControlConfig"_s;
    }
    void setCurrentProjectURL(const std::optional<QUrl>& url) override
    {
        projectURL = url;
        calls << u"setCurrentProjectURL"_s;
    }
    void addRecentProject(const QUrl&) override { calls << u"addRecentProject"_s; }
    void reportInformation(const QString& message) override
    {
        reports << message;
        calls << u"reportInformation"_s;
    }
    void logStatus(const QString& text) override
    {
        statuses << text;
        calls << u"logStatus"_s;
    }

    QStringList calls;
    QStringList reports;
    QStringList statuses;
    std::vector<PlaylistItem> list;
    std::vector<QUuid> metadata;
    std::optional<QUuid> selected;
    // Outer optional empty means setCurrentProjectURL was never called; an empty inner value means
    // it was called with no URL.
    std::optional<std::optional<QUrl>> projectURL;
    bool dirty = false;
};

// A cue with a fixed media URL, the name "c", and the given type and cue number.
PlaylistItem cueSessionRestore(const char* number, MediaType type)
{
    PlaylistItem item(QUrl::fromLocalFile("/media/old.mov"), "c", type);
    item.cueID = QString::fromLatin1(number);
    return item;
}

// With full set, every optional project section is present, the compositor state is in compositor
// mode, and the origin bookmark resolves to /archive/Gala.tsvq. Without it, only the cues and the
// time are set.
model::SessionRecoveryData snapshot(std::vector<PlaylistItem> cues, bool full)
{
    model::SessionRecoveryData data;
    data.timestamp = QDateTime(QDate(2024, 5, 1), QTime(18, 22, 5), Qt::UTC);
    std::optional<model::CompositionTimeline> timeline;
    std::optional<model::StageCompositorStateConfig> state;
    std::optional<model::OutputRoutingConfig> routing;
    std::optional<model::ProjectSettingsConfig> settings;
    std::optional<model::ExternalControlConfig> control;
    std::optional<std::vector<model::WatchfolderConfig>> folders;
    if (full) {
        timeline = model::CompositionTimeline{};
        state = model::StageCompositorStateConfig{};
        state->isCompositorMode = true;
        routing = model::OutputRoutingConfig{};
        settings = model::ProjectSettingsConfig{};
        control = model::ExternalControlConfig{};
        folders = std::vector<model::WatchfolderConfig>(1);
        data.originalProjectURL = QUrl::fromLocalFile("/shows/Gala.tsvq");
        data.originalProjectBookmark = QByteArray("moved:/archive/Gala.tsvq");
    }
    data.projectData = model::ProjectData(1, std::move(cues), std::nullopt, folders, timeline, state, settings,
                                          control, routing);
    return data;
}

TEST(SessionRestore, RunsItsStepsInOrder)
{
    RecordingRestoreHost host;
    std::vector<PlaylistItem> cues{cueSessionRestore("1", MediaType::video), cueSessionRestore("", MediaType::wait)};
    // Only the first cue carries a bookmark, and it resolves to a new path.
    cues[0].bookmarkData = QByteArray("moved:/new/clip.mov");
    restoreRecoveredSession(host, snapshot(cues, true));
    // Two bookmark lookups come before the first store. Display and routing work runs between the
    // restoring on and off calls. Routing is applied twice, and the dirty flag is set before the
    // user is told.
    const QStringList expected{
        u"endAll"_s, u"clearPreview"_s, u"resolveBookmark"_s, u"resolveBookmark"_s, u"setItems"_s,
        u"restoring on"_s, u"setCanvasDisplays"_s, u"autoAssignPhysicalDisplays"_s, u"applyOutputRoutingConfig"_s,
        u"recomputeEffectiveCanvasSize"_s, u"restoring off"_s, u"setWatchfolders"_s,
        u"setItems"_s,  // the blank number filled
        u"clearUndoHistory"_s, u"resolveLayerBookmarks"_s, u"setCompositorTimeline"_s, u"applyCompositorState"_s,
        u"prepareCompositorPreview"_s, u"enterCompositorMode"_s, u"applyProjectSettingsConfig"_s,
        u"applyExternalControlConfig"_s, u"applyOutputRoutingConfig"_s, u"loadCueMetadata"_s, u"selectItem"_s,
        u"setCurrentProjectURL"_s, u"addRecentProject"_s, u"rebaseMediaPaths"_s, u"setDirty"_s,
        u"reportInformation"_s, u"logStatus"_s};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(host.list[0].url, QUrl::fromLocalFile("/new/clip.mov"));
    // The cue gets the resolved URL but keeps its identity.
    EXPECT_EQ(host.list[0].id, cues[0].id);
    // The blank cue number is filled with "2", the next number after the first cue's "1".
    EXPECT_EQ(host.list[1].cueID, u"2"_s);
    EXPECT_EQ(host.selected, cues[0].id);
    // The project URL is the one the bookmark resolves to, not the stored original URL.
    EXPECT_EQ(host.projectURL, std::optional<QUrl>(QUrl::fromLocalFile("/archive/Gala.tsvq")));
    EXPECT_EQ(host.statuses, QStringList{u"[SessionRecovery] Restored 2 cue(s) from session crash recovery."_s});
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_TRUE(host.reports.front().startsWith(u"Session crash recovery restored 2 cue(s) from autosaved session ("_s));
}

// Regression: the restore left the show clean, so quitting asked nothing
// and deleted the snapshot: the recovered show was lost.
TEST(SessionRestore, MarksTheRestoredShowDirty)
{
    RecordingRestoreHost host;
    restoreRecoveredSession(host, snapshot({cueSessionRestore("1", MediaType::audio)}, false));
    // Even a minimal snapshot leaves the show dirty, so quitting will ask about saving.
    EXPECT_TRUE(host.dirty);
}

TEST(SessionRestore, UnsavedShowWithoutBlocksLeavesWatchFoldersAndCompositor)
{
    RecordingRestoreHost host;
    std::vector<PlaylistItem> cues{cueSessionRestore("1", MediaType::group), cueSessionRestore("2", MediaType::image)};
    cues[1].bookmarkData = QByteArray("stale");  // fails: the cue stays as stored
    restoreRecoveredSession(host, snapshot(cues, false));
    // Without watch folders, routing or an origin, those steps are left out and no recent project
    // is added. A snapshot with no compositor state leaves compositor mode.
    EXPECT_FALSE(host.calls.contains(u"setWatchfolders"_s));
    EXPECT_FALSE(host.calls.contains(u"applyOutputRoutingConfig"_s));
    EXPECT_FALSE(host.calls.contains(u"addRecentProject"_s));
    EXPECT_TRUE(host.calls.contains(u"leaveCompositorMode"_s));
    ASSERT_TRUE(host.projectURL.has_value());  // set, to none
    EXPECT_FALSE(host.projectURL->has_value());
    // A bookmark that fails to resolve keeps the stored URL.
    EXPECT_EQ(host.list[1].url, cues[1].url);
    EXPECT_EQ(host.metadata, std::vector<QUuid>{cues[1].id});  // not for the group
}

}  // namespace
}  // namespace tv::project
