/*
 * Exercises Bookmark, which turns a file path into bytes and later resolves those bytes back to a
 * path and a stale flag. Each test writes real files in a TempFolder, takes a bookmark through
 * bookmarkOf, changes the file system, then checks what resolve returns. An untouched file gives
 * its path, not stale. A file replaced at the path, or renamed within its folder, gives a path
 * marked stale. A file moved to another folder gives an error naming the old path. The last test
 * damages good bytes in several ways and expects resolve to refuse each one with a message.
 */
#include "platform/Bookmark.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

namespace tv::platform {
namespace {

// Writes the bytes to path, replacing any old content. ASSERT macros in a void helper return only
// from the helper, so the calling test carries on after a failure here.
void writeFile(const QString& path, const QByteArray& bytes = "content")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// On failure it records a non-fatal test error and returns empty bytes, so a test that goes on
// sees resolve fail rather than crash on an empty optional.
QByteArray bookmarkOf(const QString& path)
{
    const std::optional<QByteArray> bytes = Bookmark::create(path);
    EXPECT_TRUE(bytes.has_value()) << path.toStdString();
    return bytes.value_or(QByteArray());
}

TEST(Bookmark, ResolvesAnUntouchedFileToItsPathNotStale)
{
    tv::test::TempFolder folder;
    const QString path = folder.filePath("show.tsvq");
    writeFile(path);

    const model::Result<Bookmark::Resolved> resolved = Bookmark::resolve(bookmarkOf(path));

    ASSERT_TRUE(resolved.ok()) << resolved.error().toStdString();
    // Resolved compares the path first and then the stale flag; false means the file was found
    // just as it was bookmarked.
    EXPECT_EQ(*resolved, (Bookmark::Resolved{path, false}));
}

TEST(Bookmark, SecurityScopeOptionMakesTheSameBookmark)
{
    tv::test::TempFolder folder;
    const QString path = folder.filePath("show.tsvq");
    writeFile(path);

    // Expects the security scope option to produce byte-for-byte the same bookmark, and starting
    // access on the file's local URL to succeed.
    EXPECT_EQ(Bookmark::create(path, Bookmark::CreationOption::withSecurityScope), Bookmark::create(path));
    const QUrl url = QUrl::fromLocalFile(path);
    EXPECT_TRUE(Bookmark::startAccessingSecurityScopedResource(url));
    Bookmark::stopAccessingSecurityScopedResource(url);
}

TEST(Bookmark, NoBookmarkForAFileThatCannotBeRead)
{
    tv::test::TempFolder folder;
    // A symbolic link to a name that never existed, so the link entry exists but its target cannot
    // be opened.
    ASSERT_TRUE(QFile::link(folder.filePath("gone"), folder.filePath("dangling")));

    // A missing file, a dangling link and an empty path are each expected to give no bookmark at
    // all.
    EXPECT_FALSE(Bookmark::create(folder.filePath("missing.tsvq")).has_value());
    EXPECT_FALSE(Bookmark::create(folder.filePath("dangling")).has_value());
    EXPECT_FALSE(Bookmark::create(QString()).has_value());
}

TEST(Bookmark, AnotherFileAtThePathResolvesThereButStale)
{
    tv::test::TempFolder folder;
    const QString path = folder.filePath("show.tsvq");
    writeFile(path);
    const QByteArray bookmark = bookmarkOf(path);
    // Written beside the old file first, so the replacement cannot reuse its inode.
    writeFile(folder.filePath("replacement"));
    // Removing first and then renaming leaves the same path holding a different file.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(folder.filePath("replacement"), path));

    const model::Result<Bookmark::Resolved> resolved = Bookmark::resolve(bookmark);

    ASSERT_TRUE(resolved.ok()) << resolved.error().toStdString();
    // The path is unchanged, but it is stale because the file there is not the one that was
    // bookmarked.
    EXPECT_EQ(*resolved, (Bookmark::Resolved{path, true}));
}

TEST(Bookmark, FileRenamedInItsFolderIsFoundByIdentityAndStale)
{
    tv::test::TempFolder folder;
    // A second file in the folder, so resolve cannot find the renamed file just by it being the
    // only entry.
    writeFile(folder.filePath("other.txt"));
    const QString path = folder.filePath("show.tsvq");
    writeFile(path);
    const QByteArray bookmark = bookmarkOf(path);
    const QString renamed = folder.filePath("show renamed.tsvq");
    ASSERT_TRUE(QFile::rename(path, renamed));

    const model::Result<Bookmark::Resolved> resolved = Bookmark::resolve(bookmark);

    ASSERT_TRUE(resolved.ok()) << resolved.error().toStdString();
    EXPECT_EQ(*resolved, (Bookmark::Resolved{renamed, true}));
}

TEST(Bookmark, FileMovedOutOfItsFolderFailsWithItsPath)
{
    tv::test::TempFolder folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("a"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("b"));
    const QString path = folder.filePath("a/show.tsvq");
    writeFile(path);
    const QByteArray bookmark = bookmarkOf(path);
    // Moved to a sibling folder; resolve is expected not to follow it there.
    ASSERT_TRUE(QFile::rename(path, folder.filePath("b/show.tsvq")));

    const model::Result<Bookmark::Resolved> resolved = Bookmark::resolve(bookmark);

    ASSERT_FALSE(resolved.ok());
    // The error text must contain the original path so a user can tell which file is lost.
    EXPECT_TRUE(resolved.error().contains(path)) << resolved.error().toStdString();
}

TEST(Bookmark, BytesNotMadeHereFailCleanlyWithAText)
{
    tv::test::TempFolder folder;
    const QString path = folder.filePath("show.tsvq");
    writeFile(path);
    const QByteArray good = bookmarkOf(path);

    QByteArray otherVersion = good;
    // The test treats byte 4 as the format version; one past kFormatVersion must be refused.
    otherVersion[4] = char(Bookmark::kFormatVersion + 1);
    QByteArray longerLength = good;
    // The four bytes at offset 21 are treated as a little-endian path length. Writing the whole
    // bookmark's size claims more bytes than actually follow.
    qToLittleEndian<quint32>(quint32(good.size()), longerLength.data() + 21);
    QByteArray hugeLength = good;
    // The largest 32-bit length, which no input of the allowed size can satisfy.
    qToLittleEndian<quint32>(0xFFFFFFFFu, hugeLength.data() + 21);
    QByteArray oversized = good;
    // Appending kMaxBytes pushes the total over the size limit, although the front is still a
    // valid bookmark.
    oversized.append(QByteArray(Bookmark::kMaxBytes, 'x'));

    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("not a bookmark at all")},
        {"foreign bookmark", QByteArray("book\0\0\0\0mark\0\0\0\0", 16) + QByteArray(200, '\x01')},
        {"header only", good.left(25)},
        {"truncated path", good.chopped(1)},
        {"other format version", otherVersion},
        {"length past the end", longerLength},
        {"length of 4 GiB", hugeLength},
        {"over 64 KiB", oversized},
    };
    // Every case must fail and must carry a non-empty error, so a caller always has text to show.
    // The "header only" case keeps 25 bytes, which is offset 21 plus the 4-byte length, with no
    // path bytes after it.
    for (const auto& c : cases) {
        const model::Result<Bookmark::Resolved> resolved = Bookmark::resolve(c.bytes);
        EXPECT_FALSE(resolved.ok()) << c.what;
        EXPECT_FALSE(resolved.error().isEmpty()) << c.what;
    }
}

}  // namespace
}  // namespace tv::platform
