/*
 * Checks relinkItem. It takes one cue, an optional MediaIndex and a RelinkContext, and returns a
 * RelinkResult holding an updated copy of the cue and a count of what was relinked. Cues that are
 * known missing but cannot be found are appended to a caller-owned list. Whether a cue is looked
 * at depends on its media type and on the cache's answer: only cues recorded as unreachable are
 * considered. A composition with a timeline is handled layer by layer. The fixture supplies the
 * bookmark and metadata callbacks and records what they receive.
 */
#include "project/MediaRelinker.h"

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

class MediaRelinkerTest : public ::testing::Test {
protected:
    media::MediaReachabilityCache::Options cacheOptions()
    {
        media::MediaReachabilityCache::Options o;
        o.errorManager = &errors.manager();
        o.volumeMonitor = &volumes;
        return o;
    }

    // Makes no folders, so the name must be a plain file name directly in the temporary folder.
    QString makeFile(const QString& name)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(file).absoluteFilePath();
    }

    PlaylistItem cue(const QString& file, MediaType type, std::optional<bool> reachable)
    {
        // A folder of its own per cue: the cache's records by file must not mix.
        PlaylistItem item(QUrl::fromLocalFile(u"/Volumes/Old/%1/"_s.arg(++cueCount) + file), file, type);
        // Gives each cue known bookmark bytes, so a test can tell whether the relink replaced
        // them.
        item.bookmarkData = QByteArray("old bookmark");
        if (reachable)
            cache.markReachability(item.id, item.url, *reachable);
        return item;
    }

    RelinkContext context()
    {
        RelinkContext c;
        c.reachability = &cache;
        // A new bookmark is the path in UTF-8, which a test can compare with the found file.
        // Setting refuseBookmarks makes bookmark creation fail.
        c.makeBookmark = [this](const QUrl& url) -> std::optional<QByteArray> {
            if (refuseBookmarks)
                return std::nullopt;
            return url.toLocalFile().toUtf8();
        };
        c.loadMetadata = [this](const PlaylistItem& item) { metadataLoads.push_back(item.url); };
        return c;
    }

    test::TempFolder folder;
    test::IsolatedErrorManager errors;
    platform::VolumeMonitor volumes{QStringLiteral("/nonexistent/mountinfo")};
    media::MediaReachabilityCache cache{{}, cacheOptions()};
    bool refuseBookmarks = false;
    std::vector<QUrl> metadataLoads;
    int cueCount = 0;
};

// "Intro.mov" finds "intro.mov" even though the case differs. The id is kept while the URL and the
// bookmark change, nothing is listed missing, and metadata is loaded once, for the new URL.
TEST_F(MediaRelinkerTest, MissingCueIsRelinkedKeepingItsIdentity)
{
    const QString found = makeFile("intro.mov");
    const PlaylistItem missingCue = cue("Intro.mov", MediaType::video, false);
    const MediaIndex index = buildMediaIndex(folder.path());
    std::vector<PlaylistItem> missing;
    const RelinkResult result = relinkItem(missingCue, &index, missing, context());
    EXPECT_EQ(result.relinkedCount, 1);
    EXPECT_EQ(result.item.id, missingCue.id);
    EXPECT_EQ(result.item.url.toLocalFile(), found);
    EXPECT_EQ(result.item.bookmarkData, found.toUtf8());
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(metadataLoads, std::vector<QUrl>{QUrl::fromLocalFile(found)});
}

// When makeBookmark gives nullopt, the relink still counts, and the cue keeps its old bookmark
// bytes.
TEST_F(MediaRelinkerTest, FailedBookmarkKeepsTheOldBytes)
{
    makeFile("intro.mov");
    refuseBookmarks = true;
    const MediaIndex index = buildMediaIndex(folder.path());
    std::vector<PlaylistItem> missing;
    const RelinkResult result = relinkItem(cue("Intro.mov", MediaType::video, false), &index, missing, context());
    ASSERT_EQ(result.relinkedCount, 1);
    EXPECT_EQ(result.item.bookmarkData, QByteArray("old bookmark"));
}

// A trackRouter cue relinks like a file. A cue that is unknown or reachable is neither relinked
// nor listed. Wait, group, NDI input and generator cues are never looked at. A cue whose file is
// absent from the index is listed as missing with a count of 0.
TEST_F(MediaRelinkerTest, SortsCuesByKindAndWhatTheCacheKnows)
{
    makeFile("clip.mov");
    const MediaIndex index = buildMediaIndex(folder.path());
    struct Case {
        MediaType type;
        std::optional<bool> reachable;
        const char* file;
        int relinked;
        bool listedMissing;
    };
    const Case cases[] = {
        {MediaType::video, false, "clip.mov", 1, false},
        {MediaType::trackRouter, false, "clip.mov", 1, false},
        {MediaType::video, false, "other.mov", 0, true},
        {MediaType::video, std::nullopt, "clip.mov", 0, false},  // not checked yet: neither
        {MediaType::video, true, "clip.mov", 0, false},
        {MediaType::wait, false, "clip.mov", 0, false},
        {MediaType::group, false, "clip.mov", 0, false},
        {MediaType::ndiInput, false, "clip.mov", 0, false},
        {MediaType::generator, false, "clip.mov", 0, false},
        {MediaType::composition, false, "clip.mov", 1, false},  // no timeline: relinked as a file
    };
    for (const Case& c : cases) {
        std::vector<PlaylistItem> missing;
        const PlaylistItem item = cue(c.file, c.type, c.reachable);
        const RelinkResult result = relinkItem(item, &index, missing, context());
        // The media type name is printed so a failure shows which row broke.
        EXPECT_EQ(result.relinkedCount, c.relinked) << model::toString(c.type).toStdString() << " " << c.file;
        EXPECT_EQ(missing.size(), c.listedMissing ? 1u : 0u) << model::toString(c.type).toStdString();
    }
}

// With no index, a missing cue is listed unchanged and nothing is relinked.
TEST_F(MediaRelinkerTest, WithoutAnIndexMissingCuesAreOnlyListed)
{
    std::vector<PlaylistItem> missing;
    const PlaylistItem item = cue("clip.mov", MediaType::audio, false);
    const RelinkResult result = relinkItem(item, nullptr, missing, context());
    EXPECT_EQ(result.relinkedCount, 0);
    EXPECT_EQ(result.item.url, item.url);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing.front().id, item.id);
}

// With no reachability cache, the cue is treated as reachable, so it is neither relinked nor
// listed, even though it was marked unreachable.
TEST_F(MediaRelinkerTest, GoneHubCountsEverythingReachable)
{
    RelinkContext noHub = context();
    noHub.reachability = nullptr;
    std::vector<PlaylistItem> missing;
    EXPECT_EQ(relinkItem(cue("clip.mov", MediaType::video, false), nullptr, missing, noHub).relinkedCount, 0);
    EXPECT_TRUE(missing.empty());
}

// Three layers are found and counted: the video a.mov, the image b.png and the group layer a.mov.
// c.wav is absent from the folder, so it is listed missing. The b.png layer with unknown
// reachability is left alone.
TEST_F(MediaRelinkerTest, CompositionCountsEveryLayerRelinked)
{
    makeFile("a.mov");
    makeFile("b.png");
    const MediaIndex index = buildMediaIndex(folder.path());
    model::CompositionTimeline timeline;
    model::CompositionTrack track;
    for (const auto& [file, type] : {std::pair{"a.mov", MediaType::video}, std::pair{"b.png", MediaType::image},
                                     std::pair{"c.wav", MediaType::audio}}) {
        model::Layer layer;
        layer.source = cue(file, type, false);
        track.layers.push_back(layer);
    }
    model::Layer group;
    // Unlike a group cue in the playlist, a group used as a layer source is checked and relinked.
    group.source = cue("a.mov", MediaType::group, false);  // a group as a layer source is looked at
    track.layers.push_back(group);
    model::Layer unknown;
    unknown.source = cue("b.png", MediaType::image, std::nullopt);
    track.layers.push_back(unknown);
    timeline.tracks.push_back(track);

    // The composition's own URL is empty and its reachability unknown, yet its layers are still
    // walked.
    PlaylistItem composition = cue("", MediaType::composition, std::nullopt);
    composition.compositionTimeline = std::make_shared<const model::CompositionTimeline>(timeline);
    std::vector<PlaylistItem> missing;
    const RelinkResult result = relinkItem(composition, &index, missing, context());
    EXPECT_EQ(result.relinkedCount, 3);
    EXPECT_EQ(result.item.id, composition.id);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing.front().name, "c.wav");
    // The result carries a new timeline. Index 3 is the group layer and index 4 is the layer with
    // unknown reachability.
    const auto& layers = result.item.compositionTimeline->tracks.front().layers;
    EXPECT_TRUE(layers[0].source.url.toLocalFile().endsWith("/a.mov"));
    EXPECT_TRUE(layers[3].source.url.toLocalFile().endsWith("/a.mov"));
    EXPECT_EQ(layers[4].source.url, unknown.source.url);
    EXPECT_TRUE(metadataLoads.empty());  // none for layers
    // The stored cue's timeline is untouched.
    EXPECT_EQ(composition.compositionTimeline->tracks.front().layers[0].source.url,
              timeline.tracks.front().layers[0].source.url);
}

}  // namespace
}  // namespace tv::project
