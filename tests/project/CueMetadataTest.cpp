#include "project/CueMetadataLoader.h"
#include "project/CueMetadataProbe.h"

#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tv::project {
namespace {

using model::MediaType;
using model::PlaylistItem;
using namespace Qt::Literals::StringLiterals;

QString fixture(const QString& name) { return tv::test::fixtureFolder() + QStringLiteral("/metadata/") + name; }

model::ImageSequenceDescriptor sequence48()
{
    model::ImageSequenceDescriptor d;
    d.directoryURL = QUrl::fromLocalFile(fixture(u"sequence48"_s));
    d.pattern = u"frame_[0001-0048].png"_s;
    d.startFrame = 1;
    d.endFrame = 48;
    d.frameCount = 48;
    d.frameRate = 24.0;
    for (int i = 1; i <= 48; ++i)
        d.frameURLs.push_back(QUrl::fromLocalFile(fixture(u"sequence48/frame_%1.png"_s.arg(i, 4, 10, QLatin1Char('0')))));
    return d;
}

TEST(CueMetadataProbe, VideoThumbnailIsTheFirstProbeFrameThatIsNotDark)
{
    struct Case {
        const char* file;
        double thumbnailTime;
    };
    const Case cases[] = {
        {"black_2s.mp4", 1.5},  // all dark: the last probe time within the clip
        {"dark_then_white.mp4", 0.5},
    };
    for (const Case& c : cases) {
        const CueMetadata metadata =
            probeCueMetadata(QUrl::fromLocalFile(fixture(QString::fromLatin1(c.file))), MediaType::video, std::nullopt);
        ASSERT_TRUE(metadata.duration.has_value()) << c.file;
        EXPECT_NEAR(*metadata.duration, 2.0, 0.05) << c.file;
        ASSERT_TRUE(metadata.thumbnail) << c.file;
        EXPECT_EQ(metadata.thumbnail->size(), QSize(480, 270));
        EXPECT_EQ(metadata.thumbnailTime, c.thumbnailTime) << c.file;
        EXPECT_FALSE(metadata.durationError.has_value());
    }
}

TEST(CueMetadataProbe, SequenceTakesItsDurationAndMiddleFrame)
{
    const model::ImageSequenceDescriptor sequence = sequence48();
    const CueMetadata metadata = probeCueMetadata(sequence.frameURLs.front(), MediaType::imageSequence, sequence);
    EXPECT_EQ(metadata.duration, 2.0);
    ASSERT_TRUE(metadata.thumbnail);
    const auto middle = stillThumbnail(fixture(u"sequence48/frame_0025.png"_s));
    ASSERT_TRUE(middle);
    EXPECT_EQ(*metadata.thumbnail, *middle);
    EXPECT_NE(*metadata.thumbnail, *stillThumbnail(fixture(u"sequence48/frame_0001.png"_s)));
}

TEST(CueMetadataProbe, StillIsStretchedAndLastsTenSeconds)
{
    const CueMetadata metadata =
        probeCueMetadata(QUrl::fromLocalFile(fixture(u"sequence48/frame_0001.png"_s)), MediaType::image, std::nullopt);
    EXPECT_EQ(metadata.duration, 10.0);
    ASSERT_TRUE(metadata.thumbnail);
    EXPECT_EQ(metadata.thumbnail->size(), QSize(480, 270));
    const CueMetadata unreadable =
        probeCueMetadata(QUrl::fromLocalFile(fixture(u"random_bytes.mov"_s)), MediaType::image, std::nullopt);
    EXPECT_EQ(unreadable.duration, 10.0);
    EXPECT_FALSE(unreadable.thumbnail);
}

TEST(CueMetadataProbe, RandomBytesGiveADurationErrorAndNothingElse)
{
    const CueMetadata metadata =
        probeCueMetadata(QUrl::fromLocalFile(fixture(u"random_bytes.mov"_s)), MediaType::video, std::nullopt);
    EXPECT_TRUE(metadata.durationError.has_value());
    EXPECT_FALSE(metadata.duration.has_value());
    EXPECT_FALSE(metadata.thumbnail);
}

class RecordingCueList : public CueMetadataHost {
public:
    std::optional<PlaylistItem> item(const QUuid& id) const override
    {
        for (const PlaylistItem& cue : cues) {
            if (cue.id == id)
                return cue;
        }
        return std::nullopt;
    }
    void writeItem(const PlaylistItem& changed) override
    {
        for (PlaylistItem& cue : cues) {
            if (cue.id == changed.id)
                cue = changed;
        }
        ++writes;
    }
    void logStatus(const QString& text) override { statuses.push_back(text); }
    void batchRelinkFromShowFolder() override { ++relinkRequests; }

    std::vector<PlaylistItem> cues;
    std::vector<QString> statuses;
    int writes = 0;
    int relinkRequests = 0;
};

class CueMetadataLoaderTest : public ::testing::Test {
protected:
    PlaylistItem& add(const QString& file, MediaType type)
    {
        list.cues.emplace_back(QUrl::fromLocalFile(fixture(file)), file, type);
        return list.cues.back();
    }
    std::vector<diagnostics::ErrorLogEntry> mediaErrors() const
    {
        std::vector<diagnostics::ErrorLogEntry> found;
        for (const auto& entry : errors.history()) {
            if (entry.title == u"Media File Error"_s)
                found.push_back(entry);
        }
        return found;
    }

    test::IsolatedErrorManager errors;
    RecordingCueList list;
    QThreadPool pool;
    CueMetadataLoader loader{list, {&errors.manager(), &pool, nullptr}};
};

TEST_F(CueMetadataLoaderTest, WritesDurationThumbnailAndOutPoint)
{
    PlaylistItem& cue = add(u"black_2s.mp4"_s, MediaType::video);
    const QUuid id = cue.id;
    loader.loadCueMetadata(id, cue.url, cue.mediaType, cue.name);
    EXPECT_EQ(list.statuses.front(), u"Spawning metadata loading task for black_2s.mp4 (Type: video)"_s);
    ASSERT_TRUE(test::waitUntil([&] { return list.item(id)->thumbnail != nullptr; }, std::chrono::seconds(30)));
    const PlaylistItem loaded = *list.item(id);
    EXPECT_NEAR(loaded.duration.value_or(0), 2.0, 0.05);
    EXPECT_EQ(loaded.outPoint, loaded.duration);
}

TEST_F(CueMetadataLoaderTest, KeepsAnOutPointSetBefore)
{
    PlaylistItem& cue = add(u"sequence48/frame_0001.png"_s, MediaType::image);
    cue.outPoint = 4.0;
    const QUuid id = cue.id;
    loader.loadCueMetadata(id, cue.url, cue.mediaType, cue.name);
    ASSERT_TRUE(test::waitUntil([&] { return list.item(id)->duration.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(list.item(id)->outPoint, 4.0);
}

TEST_F(CueMetadataLoaderTest, UnreadableFileLogsAMediaFileErrorWithTheRelinkAction)
{
    PlaylistItem& cue = add(u"random_bytes.mov"_s, MediaType::video);
    cue.duration = 5.0;
    const QUuid id = cue.id;
    loader.loadCueMetadata(id, cue.url, cue.mediaType, cue.name);
    ASSERT_TRUE(test::waitUntil([&] { return !mediaErrors().empty(); }, std::chrono::seconds(30)));
    const auto entries = mediaErrors();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().severity, diagnostics::ErrorSeverity::error);
    EXPECT_EQ(entries.front().category, diagnostics::KnownErrorCategory::mediaFileNotFound);
    EXPECT_TRUE(entries.front().message.startsWith(u"Cannot access media file 'random_bytes.mov': "_s));
    EXPECT_EQ(entries.front().actionTitle, u"Locate Show Folder"_s);
    entries.front().actionHandler();
    EXPECT_EQ(list.relinkRequests, 1);
    EXPECT_FALSE(list.item(id)->duration.has_value());
}

TEST_F(CueMetadataLoaderTest, WaitAndGroupCuesLoadNothing)
{
    for (MediaType type : {MediaType::wait, MediaType::group}) {
        PlaylistItem& cue = add(u"none"_s, type);
        loader.loadCueMetadata(cue.id, cue.url, cue.mediaType, cue.name);
    }
    EXPECT_TRUE(list.statuses.empty());
}

// Regression: after a relink, the old file's result arrived last and
// overwrote the new file's duration and thumbnail.
TEST_F(CueMetadataLoaderTest, ResultOfTheFileRelinkedAwayFromIsDropped)
{
    test::TempFolder folder;
    const QString fifo = folder.filePath(u"old.png"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PlaylistItem& cue = add(u"black_2s.mp4"_s, MediaType::video);
    const QUuid id = cue.id;
    const QUrl newURL = cue.url;
    cue.url = QUrl::fromLocalFile(fifo);
    // The old file's still reader blocks in the FIFO until the test feeds
    // it (the container probe refuses anything but regular files at once).
    // Its result would be a still's: 10 s and no thumbnail.
    loader.loadCueMetadata(id, cue.url, MediaType::image, cue.name);
    cue.url = newURL;
    loader.loadCueMetadata(id, newURL, MediaType::video, cue.name);
    ASSERT_TRUE(test::waitUntil([&] { return list.item(id)->thumbnail != nullptr; }, std::chrono::seconds(30)));

    {
        QFile feed(fifo);
        ASSERT_TRUE(feed.open(QIODevice::WriteOnly));
        QFile garbage(fixture(u"random_bytes.mov"_s));
        ASSERT_TRUE(garbage.open(QIODevice::ReadOnly));
        feed.write(garbage.readAll());
    }
    pool.waitForDone();
    test::pumpEvents(std::chrono::milliseconds(50));
    EXPECT_TRUE(mediaErrors().empty());
    EXPECT_NEAR(list.item(id)->duration.value_or(0), 2.0, 0.05);
    EXPECT_NE(list.item(id)->thumbnail, nullptr);
}

}  // namespace
}  // namespace tv::project
