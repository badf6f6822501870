/*
 * Checks the batch relink (applyBatchRelink) and the single-cue relink (relinkOneCue) against
 * RecordingHost. RecordingHost implements MediaRelinkHost over plain members and records every cue
 * write, alert and status line, so a test can read back what the relink did. The fixture connects
 * a MediaReachabilityCache to an isolated error manager and to a VolumeMonitor whose mountinfo
 * path does not exist. add() seeds that cache with each cue's reachability. Error log entries
 * arrive on a later event-loop turn, so they are read through entries(), which pumps events first.
 */
#include "project/MediaRelink.h"

#include "media/MediaReachabilityCache.h"
#include "platform/VolumeMonitor.h"
#include "project/MediaIndex.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tv::project {
namespace {

using model::MediaType;
using model::PlaylistItem;
using namespace Qt::Literals::StringLiterals;

// The playlist, the stage timeline, the alerts and the status lines live in public members, so a
// test can both seed them and inspect them.
class RecordingHost : public MediaRelinkHost {
public:
    std::vector<PlaylistItem> items() const override { return list; }
    void replaceItem(std::size_t position, const PlaylistItem& item) override
    {
        // at() throws when position is out of range, so a bad position fails the test instead of
        // writing past the list. listWrites counts every replacement.
        list.at(position) = item;
        ++listWrites;
    }
    // An empty optional means there is no stage timeline for the relink to look at.
    std::optional<model::CompositionTimeline> compositorTimeline() const override { return timeline; }
    void setCompositorTimeline(const model::CompositionTimeline& t) override { timeline = t; }
    void showAlert(const QString& title, const QString& text, bool warning) override
    {
        alerts.push_back({title, text, warning});
    }
    void logStatus(const QString& text) override { statuses.push_back(text); }

    struct Alert {
        QString title;
        QString text;
        bool warning;
    };
    std::vector<PlaylistItem> list;
    std::optional<model::CompositionTimeline> timeline;
    std::vector<Alert> alerts;
    std::vector<QString> statuses;
    int listWrites = 0;
};

class MediaRelinkTest : public ::testing::Test {
protected:
    // The cache member is built from this function. It reads errors and volumes, which are
    // declared before cache, so the order of the member declarations must be kept.
    media::MediaReachabilityCache::Options cacheOptions()
    {
        media::MediaReachabilityCache::Options o;
        o.errorManager = &errors.manager();
        o.volumeMonitor = &volumes;
        return o;
    }
    // Creates parent folders as needed, so names may include subfolders, as "sub/c.wav" does.
    QString makeFile(const QString& name)
    {
        QDir().mkpath(QFileInfo(show.filePath(name)).path());
        QFile file(show.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(file).absoluteFilePath();
    }
    // The cue points into /Volumes/Old/, which is outside the show folder, so only an index match
    // can relink it. A nullopt reachability leaves the cache with no record for the cue.
    PlaylistItem add(const QString& file, MediaType type, std::optional<bool> reachable)
    {
        PlaylistItem item(QUrl::fromLocalFile("/Volumes/Old/" + file), file, type);
        if (reachable)
            cache.markReachability(item.id, item.url, *reachable);
        host.list.push_back(item);
        return item;
    }
    RelinkContext context()
    {
        RelinkContext c;
        c.reachability = &cache;
        // Records the id of each cue whose metadata is loaded, so a test can check that only the
        // relinked cue was loaded.
        c.loadMetadata = [this](const PlaylistItem& item) { metadataLoads.push_back(item.id); };
        return c;
    }
    std::vector<diagnostics::ErrorLogEntry> entries()
    {
        test::pumpEvents();  // reports land on a later turn of the event loop
        return {errors.history().begin(), errors.history().end()};
    }

    test::TempFolder show;
    test::IsolatedErrorManager errors;
    platform::VolumeMonitor volumes{QStringLiteral("/nonexistent/mountinfo")};
    media::MediaReachabilityCache cache{{}, cacheOptions()};
    RecordingHost host;
    std::vector<QUuid> metadataLoads;
};

// Three cues have files in the tree, one is gone, and one is already reachable. A composition has
// one layer that is found and one that is gone, and a stage layer is found. That gives 5 relinked
// (a, b, c, l1, l2) and 2 still missing (gone1, gone2). here.mov appears in neither count.
TEST_F(MediaRelinkTest, BatchCountsFilesAndReportsWhatStaysMissing)
{
    for (const char* name : {"a.mov", "b.mov", "sub/c.wav", "l1.mov", "l2.png"})
        makeFile(name);
    add("a.mov", MediaType::video, false);
    add("b.mov", MediaType::video, false);
    // c.wav lies in a subfolder, so the batch has to search the whole tree, not only the top
    // level.
    add("c.wav", MediaType::audio, false);
    add("gone1.mov", MediaType::video, false);
    add("here.mov", MediaType::video, true);
    PlaylistItem composition(QUrl(), "Comp", MediaType::composition);
    model::CompositionTimeline layers;
    layers.tracks.emplace_back();
    for (const char* file : {"l1.mov", "gone2.mov"}) {
        model::Layer layer;
        layer.source = PlaylistItem(QUrl::fromLocalFile(u"/Volumes/Old/"_s + file), file, MediaType::video);
        cache.markReachability(layer.source.id, layer.source.url, false);
        layers.tracks.front().layers.push_back(layer);
    }
    // The composition's timeline is shared and const, so relinking its layer means writing a new
    // item through replaceItem.
    composition.compositionTimeline = std::make_shared<const model::CompositionTimeline>(layers);
    host.list.push_back(composition);
    model::Layer stageLayer;
    stageLayer.source = PlaylistItem(QUrl::fromLocalFile("/Volumes/Old/l2.png"), "l2", MediaType::image);
    cache.markReachability(stageLayer.source.id, stageLayer.source.url, false);
    // The stage timeline is separate from the playlist and reaches the host through
    // setCompositorTimeline.
    host.timeline = model::CompositionTimeline{};
    host.timeline->tracks.emplace_back();
    host.timeline->tracks.front().layers.push_back(stageLayer);

    const auto index = buildMediaIndex(show.path());
    const BatchRelinkTotals totals =
        applyBatchRelink(host, errors.manager(), show.path(), index, context(), /*showAlerts*/ true);
    EXPECT_EQ(totals.relinked, 5);  // three cues, one composition layer, one stage layer
    EXPECT_EQ(totals.stillMissing, 2);
    EXPECT_EQ(host.listWrites, 4);  // one assignment per relinked cue
    // The composition keeps its position and its id after its layer is relinked.
    EXPECT_EQ(host.list[5].id, composition.id);
    EXPECT_TRUE(host.timeline->tracks.front().layers.front().source.url.toLocalFile().endsWith("/l2.png"));

    // Both the log message and the alert name only the last part of the folder path.
    const QString folder = QFileInfo(show.path()).fileName();
    const auto log = entries();
    // The whole batch produces one summary entry, and its severity is warning because files are
    // still missing.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().severity, diagnostics::ErrorSeverity::warning);
    EXPECT_EQ(log.front().message,
              u"Batch relinked 5 media file(s) from '"_s + folder + u"'. 2 file(s) still missing."_s);
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts.front().title, u"Batch Relink Results"_s);
    EXPECT_EQ(host.alerts.front().text,
              u"Relinked 5 media file(s). 2 file(s) could not be found in '"_s + folder + u"'."_s);
    EXPECT_TRUE(host.alerts.front().warning);
}

// When nothing stays missing, the summary is logged at info severity. Passing showAlerts as false
// suppresses the alert.
TEST_F(MediaRelinkTest, BatchThatLeavesNothingMissingReportsInfo)
{
    makeFile("a.mov");
    add("a.mov", MediaType::video, false);
    const BatchRelinkTotals totals =
        applyBatchRelink(host, errors.manager(), show.path(), buildMediaIndex(show.path()), context(), false);
    EXPECT_EQ(totals.relinked, 1);
    const auto log = entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().severity, diagnostics::ErrorSeverity::info);
    EXPECT_TRUE(log.front().message.endsWith(u"'. All media is online."_s));
    EXPECT_TRUE(host.alerts.empty());  // no alerts asked for
}

// When the batch finds no match at all, the log entry and the alert each get their own title.
TEST_F(MediaRelinkTest, BatchThatFindsNothingLogsIncomplete)
{
    add("gone.mov", MediaType::video, false);
    applyBatchRelink(host, errors.manager(), show.path(), buildMediaIndex(show.path()), context(), true);
    const auto log = entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().title, u"Batch Relink Incomplete"_s);
    EXPECT_EQ(log.front().message, u"No matching missing media files were found in '"_s
                                       + QFileInfo(show.path()).fileName() + u"'."_s);
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts.front().title, u"No Matching Files Found"_s);
}

// The chosen file always relinks the target. The parent folder is scanned only when another cue is
// known to be missing and is not a wait or group cue. A cue that is unknown or reachable does not
// trigger a scan.
TEST_F(MediaRelinkTest, SingleRelinkScansOnlyForACueKnownMissing)
{
    const QString chosen = makeFile("new/intro.mov");
    struct Case {
        const char* other;
        MediaType type;
        std::optional<bool> reachable;
        bool scans;
    };
    const Case cases[] = {
        {"b.mov", MediaType::video, false, true},
        {"b.mov", MediaType::video, std::nullopt, false},  // not checked yet
        {"b.mov", MediaType::video, true, false},
        {"w", MediaType::wait, false, false},
        {"g", MediaType::group, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty host and an empty metadata list. The target is added
        // first, so it sits at list.front().
        host = RecordingHost{};
        metadataLoads.clear();
        const PlaylistItem target = add("intro.mov", MediaType::video, false);
        add(c.other, c.type, c.reachable);
        // The return value holds the folder to scan, or nothing when no scan is due.
        const auto folder = relinkOneCue(host, errors.manager(), cache, target.id, QUrl::fromLocalFile(chosen),
                                         context());
        EXPECT_EQ(folder.has_value(), c.scans) << c.other;
        EXPECT_EQ(host.list.front().url.toLocalFile(), chosen);
        EXPECT_EQ(host.list.front().id, target.id);
        // The cache now records the target as reachable.
        EXPECT_EQ(cache.cachedReachability(target.id), true);
        EXPECT_EQ(metadataLoads, std::vector<QUuid>{target.id});
        ASSERT_FALSE(host.statuses.empty());
        EXPECT_EQ(host.statuses.front(), u"Successfully relinked media file 'intro.mov' to "_s + chosen);
        if (folder) {
            // The folder to scan is the parent of the chosen file.
            EXPECT_EQ(*folder, QFileInfo(chosen).absolutePath());
            // The last status line announces the scan and names only the folder's last part,
            // 'new'.
            EXPECT_EQ(host.statuses.back(), u"Auto-scanning parent directory 'new' for other missing media..."_s);
        }
    }
}

}  // namespace
}  // namespace tv::project
