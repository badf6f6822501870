// Project bookmarks on the platform's bookmarks.

#include "project/PlatformProjectBookmarks.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tv::test {
namespace {

// A bookmark made for a file resolves to the same URL and is not stale. Once the file is renamed,
// the bookmark follows it to the new name and is flagged stale.
TEST(PlatformProjectBookmarks, ResolvesMovedFileAsStaleAndRefusesForeignBytes)
{
    TempFolder folder;
    const QString original = folder.filePath(QStringLiteral("clip.mov"));
    QFile file(original);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    project::PlatformProjectBookmarks bookmarks;
    // Creation may fail; the error text is printed when it does.
    const auto made = bookmarks.create(QUrl::fromLocalFile(original));
    ASSERT_TRUE(made) << made.error().toStdString();

    auto resolved = bookmarks.resolve(*made);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(original));
    EXPECT_FALSE(resolved->isStale);

    const QString renamed = folder.filePath(QStringLiteral("clip-final.mov"));
    ASSERT_TRUE(QFile::rename(original, renamed));
    resolved = bookmarks.resolve(*made);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(renamed));
    EXPECT_TRUE(resolved->isStale);

    // The length is given as 9 so the embedded NUL byte is kept. These bytes are not a bookmark
    // and must not resolve.
    EXPECT_FALSE(bookmarks.resolve(QByteArray("book\x00mark", 9)));
    // A URL that is not a local file cannot be bookmarked.
    EXPECT_FALSE(bookmarks.create(QUrl(QStringLiteral("ndi://camera"))));
}

}  // namespace
}  // namespace tv::test
