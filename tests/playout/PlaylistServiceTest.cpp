#include "playout/PlaylistService.h"

#include "model/CompositionProjectData.h"
#include "model/PlaylistItem.h"
#include "model/ProjectData.h"
#include "model/RecentProject.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace tv::playout {
namespace {

using model::ProjectData;
using model::Result;

// Waits on the main thread for a background coding's completion.
template <typename T>
std::optional<Result<T>> awaitResult(const std::function<void(QObject*, PlaylistService::Completion<T>)>& start)
{
    QObject receiver;
    std::optional<Result<T>> result;
    start(&receiver, [&result](Result<T> r) { result = std::move(r); });
    EXPECT_FALSE(result.has_value()) << "delivered before the call returned";
    EXPECT_TRUE(tv::test::waitUntil([&] { return result.has_value(); }));
    return result;
}

ProjectData projectWith(std::vector<model::PlaylistItem> items, qint64 version = ProjectData::kCurrentVersion)
{
    return ProjectData(version, std::move(items), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt);
}

model::PlaylistItem videoCue(const char* name)
{
    return model::PlaylistItem(QUrl::fromLocalFile(QStringLiteral("/media/clip.mov")), QString::fromUtf8(name),
                               model::MediaType::video);
}

Result<QByteArray> encode(ProjectData project)
{
    return *awaitResult<QByteArray>([&](QObject* receiver, PlaylistService::Completion<QByteArray> done) {
        PlaylistService::encodeProject(project, receiver, std::move(done));
    });
}

Result<ProjectData> decode(QByteArray bytes)
{
    return *awaitResult<ProjectData>([&](QObject* receiver, PlaylistService::Completion<ProjectData> done) {
        PlaylistService::decodeProject(bytes, receiver, std::move(done));
    });
}

TEST(ProjectDocumentCoding, EncodedProjectDecodesToTheSameShow)
{
    const ProjectData project = projectWith({videoCue("Opening"), videoCue("Second")});

    const Result<QByteArray> bytes = encode(project);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    const Result<ProjectData> decoded = decode(*bytes);

    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, project);
}

TEST(ProjectDocumentCoding, WritesCompactJsonWithVersionOneWhateverTheOpenedVersion)
{
    const Result<QByteArray> bytes = encode(projectWith({videoCue("Opening")}, 7));

    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    EXPECT_FALSE(bytes->contains('\n'));
    EXPECT_FALSE(bytes->contains(": "));
    EXPECT_EQ(QJsonDocument::fromJson(*bytes).object().value("version"), QJsonValue(1));
}

TEST(ProjectDocumentCoding, EncodingFailurePassesToTheCaller)
{
    model::PlaylistItem broken = videoCue("Broken");
    broken.duration = std::numeric_limits<double>::quiet_NaN();

    const Result<QByteArray> bytes = encode(projectWith({broken}));

    ASSERT_FALSE(bytes.ok());
    EXPECT_TRUE(bytes.error().contains("items[0].duration")) << bytes.error().toStdString();
}

TEST(ProjectDocumentCoding, UnreadableDocumentsFailWithTheirReason)
{
    const struct {
        const char* what;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"not JSON", "{\"version\":1,", "not valid JSON"},
        {"a list", "[1,2]", "not a JSON object"},
        {"no cues", "{\"version\":1}", "items"},
    };
    for (const auto& c : cases) {
        const Result<ProjectData> decoded = decode(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.what;
        EXPECT_TRUE(decoded.error().contains(QLatin1String(c.expected))) << c.what << ": "
                                                                           << decoded.error().toStdString();
    }
}

TEST(ProjectDocumentCoding, CompositionDocumentDecodesInTheBackground)
{
    model::CompositionProjectData composition;
    composition.timeline.name = QStringLiteral("Main stage");
    composition.canvasWidth = 3840;
    composition.canvasHeight = 1080;
    const Result<QJsonObject> object = composition.toJson();
    ASSERT_TRUE(object.ok());
    const QByteArray bytes = QJsonDocument(*object).toJson(QJsonDocument::Compact);

    const auto decoded = awaitResult<model::CompositionProjectData>(
        [&](QObject* receiver, PlaylistService::Completion<model::CompositionProjectData> done) {
            PlaylistService::decodeComposition(bytes, receiver, std::move(done));
        });

    ASSERT_TRUE(decoded->ok()) << decoded->error().toStdString();
    EXPECT_EQ(**decoded, composition);
}

TEST(ProjectDocumentCoding, NoCompletionAfterTheReceiverIsGone)
{
    bool called = false;
    auto receiver = std::make_unique<QObject>();
    PlaylistService::decodeProject("{\"version\":1,\"items\":[]}", receiver.get(),
                                   [&called](Result<ProjectData>) { called = true; });
    receiver.reset();
    // A second request on a live receiver; once it is delivered the first had its turn too.
    const Result<ProjectData> later = decode("{\"version\":1,\"items\":[]}");

    EXPECT_TRUE(later.ok());
    tv::test::pumpEvents();
    EXPECT_FALSE(called);
}

// ---- recent lists ----

class RecentDocuments : public ::testing::Test {
protected:
    QString makeFile(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        return path;
    }
    QStringList storedPaths(const char* key = PlaylistService::kRecentProjectsKey) const
    {
        QStringList paths;
        for (const QJsonValue& v : defaults->listValue(QString::fromLatin1(key)).value_or(QJsonArray()))
            paths << (v.toObject().value("path").isString() ? v.toObject().value("path").toString()
                                                            : QStringLiteral("<not text>"));
        return paths;
    }
    QStringList loadedPaths() const
    {
        QStringList paths;
        for (const model::RecentProject& entry : service.loadRecentProjects())
            paths << entry.id;
        return paths;
    }
    void store(const QJsonArray& list)
    {
        ASSERT_TRUE(defaults->setList(QString::fromLatin1(PlaylistService::kRecentProjectsKey), list).ok());
    }

    tv::test::TempFolder folder;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    PlaylistService service{*defaults};
};

TEST_F(RecentDocuments, AddingAListedProjectMovesItToTheFront)
{
    const QString a = makeFile("a.tsvq");
    const QString b = makeFile("b.tsvq");
    ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(a)).ok());
    ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(b)).ok());
    ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(a)).ok());

    EXPECT_EQ(loadedPaths(), (QStringList{a, b}));
}

TEST_F(RecentDocuments, SixthDistinctProjectDropsTheOldest)
{
    QStringList added;
    for (int i = 1; i <= 6; ++i) {
        added.prepend(makeFile(QStringLiteral("show %1.tsvq").arg(i)));
        ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(added.front())).ok());
    }

    EXPECT_EQ(loadedPaths(), added.mid(0, PlaylistService::kMaxRecentEntries));
}

TEST_F(RecentDocuments, EntryCarriesABookmarkOfTheFileAndItsNameWithoutTheLastExtension)
{
    const QString path = makeFile("Show.v2.tsvq");
    ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(path)).ok());

    const std::vector<model::RecentProject> list = service.loadRecentProjects();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Show.v2");
    EXPECT_EQ(list[0].url, QUrl::fromLocalFile(path));
    ASSERT_TRUE(list[0].bookmark.has_value());
    const Result<platform::Bookmark::Resolved> resolved = platform::Bookmark::resolve(*list[0].bookmark);
    ASSERT_TRUE(resolved.ok()) << resolved.error().toStdString();
    EXPECT_EQ(resolved->path, path);
}

TEST_F(RecentDocuments, MissingFileIsListedWithoutABookmark)
{
    const QString path = folder.filePath("gone.tsvq");
    ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(path)).ok());

    const QJsonArray stored = *defaults->listValue(QString::fromLatin1(PlaylistService::kRecentProjectsKey));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored[0].toObject().contains("bookmark"));
    EXPECT_EQ(service.loadRecentProjects().at(0).bookmark, std::nullopt);
}

TEST_F(RecentDocuments, ListWithOneElementThatIsNotARecordReadsEmptyAndIsReplacedOnTheNextAddition)
{
    store(QJsonArray{QJsonObject{{"path", "/shows/a.tsvq"}}, QJsonValue("stray text")});
    EXPECT_TRUE(service.loadRecentProjects().empty());

    const QString b = makeFile("b.tsvq");
    ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(b)).ok());

    EXPECT_EQ(storedPaths(), QStringList{b});
}

TEST_F(RecentDocuments, ValueOfAnotherKindReadsEmpty)
{
    ASSERT_TRUE(defaults->setString(QString::fromLatin1(PlaylistService::kRecentProjectsKey), "a.tsvq").ok());
    EXPECT_TRUE(service.loadRecentProjects().empty());

    const QString b = makeFile("b.tsvq");
    ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(b)).ok());
    EXPECT_EQ(storedPaths(), QStringList{b});
}

TEST_F(RecentDocuments, EntryWithoutATextPathIsSkippedOnLoadAndSurvivesAdditions)
{
    store(QJsonArray{QJsonObject{{"path", 42}}, QJsonObject{{"path", "/shows/a.tsvq"}}});
    EXPECT_EQ(loadedPaths(), QStringList{"/shows/a.tsvq"});

    const QString b = makeFile("b.tsvq");
    ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(b)).ok());

    EXPECT_EQ(storedPaths(), (QStringList{b, "<not text>", "/shows/a.tsvq"}));
}

TEST_F(RecentDocuments, BookmarkTextThatIsNotBase64ReadsAsNone)
{
    const QByteArray bytes("\x01\x02stored bookmark", 17);
    store(QJsonArray{
        QJsonObject{{"path", "/shows/a.tsvq"}, {"bookmark", QString::fromLatin1(bytes.toBase64())}},
        QJsonObject{{"path", "/shows/b.tsvq"}, {"bookmark", "not base64 !"}},
        QJsonObject{{"path", "/shows/c.tsvq"}, {"bookmark", 17}},
        QJsonObject{{"path", "/shows/d.tsvq"}},
    });

    const std::vector<model::RecentProject> list = service.loadRecentProjects();

    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].bookmark, bytes);
    EXPECT_EQ(list[1].bookmark, std::nullopt);
    EXPECT_EQ(list[2].bookmark, std::nullopt);
    EXPECT_EQ(list[3].bookmark, std::nullopt);
}

TEST_F(RecentDocuments, ProjectsAndCompositionsKeepSeparateLists)
{
    const QString show = makeFile("show.tsvq");
    const QString look = makeFile("look.tsvqc");
    ASSERT_TRUE(service.addRecentProject(QUrl::fromLocalFile(show)).ok());
    ASSERT_TRUE(service.addRecentComposition(QUrl::fromLocalFile(look)).ok());

    EXPECT_EQ(storedPaths(PlaylistService::kRecentProjectsKey), QStringList{show});
    EXPECT_EQ(storedPaths(PlaylistService::kRecentCompositionsKey), QStringList{look});
    ASSERT_EQ(service.loadRecentCompositions().size(), 1u);
    EXPECT_EQ(service.loadRecentCompositions()[0].name, "look");
}

}  // namespace
}  // namespace tv::playout
