/*
 * Checks that buildMediaIndex walks a folder tree into a MediaIndex, and that matchMissingFile
 * uses that index to find a file for a missing media URL. The index lists every file in walk order
 * in allFiles and groups them by stem in byStem. Matching tries the exact name first, then a
 * normalised name, then a stem of the same media kind. Each fixture helper writes empty files
 * under a temporary root, and index() reads whatever is on disk at the moment it is called, so a
 * test must create its files before it builds the index.
 */
#include "project/MediaIndex.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace tv::project {
namespace {

using model::MediaType;

class MediaIndexTest : public ::testing::Test {
protected:
    // Creates an empty file at a path relative to root, making any missing parent folders first.
    // It returns the absolute path so the result can be compared with a match's toLocalFile(). It
    // uses EXPECT rather than ASSERT because ASSERT cannot return from a function that returns a
    // value.
    QString make(const QString& relative)
    {
        const QString path = root.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(path).absoluteFilePath();
    }
    // Builds a new index on each call, so a file made after a call does not appear in an index
    // built before it.
    MediaIndex index() const { return buildMediaIndex(root.path()); }
    // The folder part of this URL is not in any test tree, so a match can only come from the
    // index, found through the file name.
    static QUrl missing(const QString& name) { return QUrl::fromLocalFile("/Volumes/Show/Media/" + name); }

    test::TempFolder root;
};

// Each case builds a tree holding a single file, so only the rule under test can produce a match.
TEST_F(MediaIndexTest, MatchesNamesThroughTheirRulesInOrder)
{
    struct Case {
        const char* file;     // the only file in the tree
        const char* missing;  // the missing name
        MediaType type;
        bool found;
    };
    // Traced examples: "intro_clip.MOV" and "Intro-Clip.mov" both normalise to "intro clip.mov",
    // so they match "Intro Clip.mov". "intro__clip" becomes "intro  clip" with two spaces, which
    // does not equal one space. "intro.mp4" matches "Intro.mov" as video only by its stem. An
    // image sequence or a composition never matches by stem. A file that is hidden, or sits in a
    // hidden folder, is never found.
    const Case cases[] = {
        {"sub/intro_clip.MOV", "Intro Clip.mov", MediaType::video, true},
        {"sub/Intro-Clip.mov", "Intro Clip.mov", MediaType::video, true},
        {"sub/Intro  Clip.mov", "Intro Clip.mov", MediaType::video, false},  // two spaces
        {"sub/intro__clip.mov", "Intro Clip.mov", MediaType::video, false},
        {"Intro Clip.mov", "Intro%20Clip.mov", MediaType::video, true},  // escapes saved in the name
        {"deep/a/b/c/INTRO.MOV", "intro.mov", MediaType::video, true},
        {"intro.mp4", "Intro.mov", MediaType::video, true},  // stem of the same kind
        {"intro.mp4", "Intro.wav", MediaType::audio, false},
        {"intro.flac", "Intro.wav", MediaType::audio, true},
        {"intro.png", "Intro.jpg", MediaType::image, true},
        {"shot_0001.png", "shot_0001.exr", MediaType::imageSequence, false},  // never by stem
        {"intro.mp4", "Intro.mov", MediaType::composition, false},
        {".hidden/Intro.mov", "Intro.mov", MediaType::video, false},
        {".Intro.mov", ".Intro.mov", MediaType::video, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " for " + c.missing);
        // A fresh temporary folder for each case keeps files from earlier cases out of this index.
        test::TempFolder tree;
        const QString path = tree.filePath(c.file);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const auto match = matchMissingFile(missing(c.missing), c.type, buildMediaIndex(tree.path()));
        EXPECT_EQ(match.has_value(), c.found);
        if (match) {
            // The match must name the created file itself, compared as an absolute path.
            EXPECT_EQ(match->toLocalFile(), QFileInfo(path).absoluteFilePath());
        }
    }
}

// Each of the three files fits a different rule. "a/intro-clip.mov" fits by normalised name,
// "b/intro clip.mp4" fits only by stem, and "c/Intro Clip.mov" fits exactly. The match must be c
// whatever order the walk visits them.
TEST_F(MediaIndexTest, ExactNameWinsOverNormalisedAndStemRules)
{
    make("a/intro-clip.mov");
    make("b/intro clip.mp4");
    const QString exact = make("c/Intro Clip.mov");
    EXPECT_EQ(matchMissingFile(missing("Intro Clip.mov"), MediaType::video, index())->toLocalFile(), exact);
}

// Three files share a name once case is ignored. The walk order is not fixed here, so the expected
// winner is read from allFiles rather than assumed to be "one/clip.mov".
TEST_F(MediaIndexTest, DuplicateNamesTakeTheFirstFileOfTheWalk)
{
    make("one/clip.mov");
    make("two/clip.mov");
    make("three/CLIP.mov");
    const MediaIndex built = index();
    ASSERT_EQ(built.allFiles.size(), 3u);
    // The name is compared in lower case so that "CLIP.mov" also counts as a candidate for the
    // first clip.
    const auto firstClip = std::find_if(built.allFiles.begin(), built.allFiles.end(), [](const QString& path) {
        return QFileInfo(path).fileName().toLower() == "clip.mov";
    });
    const auto match = matchMissingFile(missing("clip.mov"), MediaType::video, built);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->toLocalFile(), *firstClip);
    // Every file stays listed under its stem, in walk order.
    EXPECT_EQ(built.byStem.value("clip"), built.allFiles);
}

// A link to a folder outside the root must not be followed. A link to a file counts under the
// link's own name, and a dangling link counts as nothing.
TEST_F(MediaIndexTest, LinksToFilesCountAndLinksToFoldersAreNotEntered)
{
    const QString real = make("real/linked.mov");
    test::TempFolder outside;
    const QString away = outside.filePath("away.mov");
    (void)QFile(away).open(QIODevice::WriteOnly);
    // After this link, away.mov can be reached only through folderlink, so it must stay out of the
    // index.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(root.filePath("folderlink")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(root.filePath("filelink.mov")).constData()),
              0);
    // The target of this link does not exist, so dangling.mov is expected to be skipped rather
    // than listed.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(root.filePath("dangling.mov")).constData()), 0);

    const MediaIndex built = index();
    EXPECT_FALSE(matchMissingFile(missing("away.mov"), MediaType::video, built).has_value());
    EXPECT_FALSE(matchMissingFile(missing("dangling.mov"), MediaType::video, built).has_value());
    EXPECT_TRUE(matchMissingFile(missing("filelink.mov"), MediaType::video, built).has_value());
    // Exactly two files remain: real/linked.mov and filelink.mov.
    EXPECT_EQ(built.allFiles.size(), 2u);
}

// A root that does not exist, or one that is a plain file, gives an empty index rather than an
// error.
TEST_F(MediaIndexTest, FolderThatCannotBeWalkedGivesAnEmptyIndex)
{
    EXPECT_TRUE(buildMediaIndex(root.filePath("absent")).isEmpty());
    EXPECT_TRUE(buildMediaIndex(make("plain-file.mov")).isEmpty());
}

TEST_F(MediaIndexTest, UnreadableSubfolderIsSkippedAndTheRestIndexed)
{
    // The superuser can read a folder with no permissions, so the locked file would be indexed and
    // the test would fail for reasons that do not apply.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    make("locked/inside.mov");
    make("open/outside.mov");
    // Clearing every permission bit stops the walk from opening the "locked" folder.
    ASSERT_TRUE(QFile::setPermissions(root.filePath("locked"), QFileDevice::Permissions{}));
    const MediaIndex built = index();
    // Permissions are restored before any ASSERT can return early, so the temporary folder can
    // still be removed afterwards.
    QFile::setPermissions(root.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(built.allFiles.size(), 1u);
    // endsWith is used because the absolute path begins with the temporary root.
    EXPECT_TRUE(built.allFiles.front().endsWith("open/outside.mov"));
}

// Normalisation lower-cases the name, turns '_' and '-' into spaces and decodes "%20". It trims
// only the ends of the whole name, so "_Intro-Clip_.MOV" keeps a space before ".mov", and a run of
// two inner underscores stays as two spaces.
TEST(MediaNameNormalisation, KeepsInnerRunsAndTrimsTheEnds)
{
    EXPECT_EQ(normalizedMediaName("_Intro-Clip_.MOV"), "intro clip .mov");
    EXPECT_EQ(normalizedMediaName("a__b"), "a  b");
    EXPECT_EQ(normalizedMediaName("Intro%20Clip.mov"), "intro clip.mov");
}

}  // namespace
}  // namespace tv::project
