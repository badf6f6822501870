/*
 * Checks checkImportableFile, which takes a URL and returns success or an error holding a short
 * reason why it cannot be imported. The first test builds a temporary folder with several cases:
 * files whose extensions are accepted in either case, a PDF, a file without an extension, a folder
 * and a FIFO named like videos, and a symlink to a clip. It then compares each result and reason
 * with a table that also covers a device node, a missing file, network schemes and an empty URL.
 * The second test removes read permission to produce the unreadable case.
 */
#include "media/ImportableFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tv::media {
namespace importable_file_test {

// Writes one byte so the file exists with content. ASSERT_TRUE in a void helper returns only from
// the helper, so a failed open still lets the calling test go on.
void writeImportFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A PDF, a folder, a missing or a remote file became a 10 s video layer
// that failed only in preview or on air.
TEST(ImportableFile, RefusesWhatCannotPlayWithTheReason)
{
    test::TempFolder folder;
    const QString base = folder.path();
    writeImportFile(base + QStringLiteral("/clip.MOV"));
    writeImportFile(base + QStringLiteral("/song.flac"));
    writeImportFile(base + QStringLiteral("/frame.dpx"));
    writeImportFile(base + QStringLiteral("/notes.pdf"));
    writeImportFile(base + QStringLiteral("/noextension"));
    // A folder with a video extension checks that the folder test is not hidden by the type test.
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("folder.mp4")));
    // A FIFO named .mp4 passes the type check by name, so it reaches the "not a regular file"
    // reason.
    ASSERT_EQ(::mkfifo(QFile::encodeName(base + QStringLiteral("/pipe.mp4")).constData(), 0600), 0);
    // The link target is relative and resolves inside the same folder. The table expects the link
    // to be accepted like the clip it points to.
    ASSERT_EQ(::symlink("clip.MOV", QFile::encodeName(base + QStringLiteral("/link.mp4")).constData()), 0);

    struct Case {
        QUrl url;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(base + QStringLiteral("/clip.MOV")), std::nullopt},
        {QUrl::fromLocalFile(base + QStringLiteral("/song.flac")), std::nullopt},
        {QUrl::fromLocalFile(base + QStringLiteral("/frame.dpx")), std::nullopt},
        {QUrl::fromLocalFile(base + QStringLiteral("/link.mp4")), std::nullopt},
        {QUrl::fromLocalFile(base + QStringLiteral("/notes.pdf")), QStringLiteral("its type is not supported")},
        {QUrl::fromLocalFile(base + QStringLiteral("/noextension")), QStringLiteral("its type is not supported")},
        {QUrl::fromLocalFile(base + QStringLiteral("/folder.mp4")), QStringLiteral("it is a folder")},
        {QUrl::fromLocalFile(base + QStringLiteral("/pipe.mp4")), QStringLiteral("it is not a regular file")},
        {QUrl::fromLocalFile(QStringLiteral("/dev/null")), QStringLiteral("it is not a regular file")},
        {QUrl::fromLocalFile(base + QStringLiteral("/missing.mp4")), QStringLiteral("it cannot be found")},
        {QUrl(QStringLiteral("https://example.org/clip.mp4")), QStringLiteral("it is not a local file")},
        {QUrl(QStringLiteral("smb://server/share/clip.mp4")), QStringLiteral("it is not a local file")},
        {QUrl(), QStringLiteral("it is not a local file")},
    };
    for (const Case& c : cases) {
        const model::Result<void> checked = checkImportableFile(c.url);
        // ok() must be true exactly when the table gives no reason. The URL is streamed so a
        // failing case names itself.
        EXPECT_EQ(checked.ok(), !c.reason) << c.url.toString().toStdString();
        if (c.reason) {
            EXPECT_EQ(checked.error(), *c.reason) << c.url.toString().toStdString();
        }
    }
}

TEST(ImportableFile, RefusesAFileItCannotRead)
{
    // Root bypasses permission bits, so the unreadable file cannot be produced and the test is
    // skipped.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    test::TempFolder folder;
    const QString path = folder.path() + QStringLiteral("/locked.mp4");
    writeImportFile(path);
    // Leaves only the owner write bit, so the owner can no longer read the file while it still
    // exists.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const model::Result<void> checked = checkImportableFile(QUrl::fromLocalFile(path));
    EXPECT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), QStringLiteral("it cannot be read"));
}

}  // namespace importable_file_test
}  // namespace tv::media
