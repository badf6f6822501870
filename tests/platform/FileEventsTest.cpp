// File events from the kernel: each names its file and tells a write in
// progress from a finished one, folders made later are watched too, and a
// root that goes away says so.

#include "platform/FileEvents.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tv::platform {
namespace {

using Change = FileEvents::Change;

// Each test gets its own temporary folder and a log of every event the watcher delivers; the
// helpers below only read that log.
class FileEventsTest : public ::testing::Test {
protected:
    // Returns null after a failed open and records the error text as a nonfatal failure, so each
    // caller must still assert on the pointer.
    std::unique_ptr<FileEvents> open(const QString& root)
    {
        auto events = FileEvents::open(root, [this](const FileEvents::Event& event) { seen.push_back(event); });
        EXPECT_TRUE(events.ok()) << events.error().toStdString();
        return events.ok() ? std::move(*events) : nullptr;
    }
    bool waitFor(Change change, const QString& path)
    {
        // Polls the log through waitUntil until one event matches both the change and the path;
        // the path must equal the reported one exactly, so tests build it with folder.filePath.
        return tv::test::waitUntil([&] {
            for (const auto& event : seen) {
                if (event.change == change && event.path == path)
                    return true;
            }
            return false;
        });
    }
    // Looks once without waiting, so false only means that no such event has arrived yet.
    [[nodiscard]] bool sawAny(Change change, const QString& path) const
    {
        for (const auto& event : seen) {
            if (event.change == change && event.path == path)
                return true;
        }
        return false;
    }

    tv::test::TempFolder folder;
    std::vector<FileEvents::Event> seen;
};

TEST_F(FileEventsTest, AWriteInProgressAndItsEndAreTold)
{
    auto events = open(folder.path());
    ASSERT_TRUE(events);
    const QString path = folder.filePath(u"clip.mov"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is written only after its creation has been seen, so the modification that follows
    // is told apart from the creation.
    ASSERT_TRUE(waitFor(Change::created, path));
    file.write("0123456789");
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(waitFor(Change::modified, path));
    // Checked after the modification has been seen, so a close-of-write report sent for the flush
    // would already be in the log.
    EXPECT_FALSE(sawAny(Change::closedWrite, path)) << "still open for writing";
    file.close();
    EXPECT_TRUE(waitFor(Change::closedWrite, path));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(waitFor(Change::removed, path));
}

TEST_F(FileEventsTest, FoldersMadeLaterAndMovedInFilesAreSeen)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(u"old/deeper"_s));
    auto events = open(folder.path());
    ASSERT_TRUE(events);
    // Three folders: the root plus old and old/deeper, since folders that already exist at open
    // are watched too.
    EXPECT_EQ(events->watchedFolderCount(), 3);

    const QString existing = folder.filePath(u"old/deeper/a.wav"_s);
    QFile a(existing);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.close();
    EXPECT_TRUE(waitFor(Change::closedWrite, existing));

    ASSERT_TRUE(QDir(folder.path()).mkdir(u"new"_s));
    // The file inside new is made only after the folder's creation has been reported.
    ASSERT_TRUE(waitFor(Change::created, folder.filePath(u"new"_s)));
    const QString inNew = folder.filePath(u"new/b.wav"_s);
    QFile b(inNew);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.close();
    EXPECT_TRUE(waitFor(Change::closedWrite, inNew));

    // The file is written in a second folder outside the root, so only the rename brings it under
    // the watch.
    tv::test::TempFolder outside;
    const QString staged = outside.filePath(u"c.png"_s);
    QFile c(staged);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.close();
    const QString movedIn = folder.filePath(u"c.png"_s);
    ASSERT_TRUE(QFile::rename(staged, movedIn));
    EXPECT_TRUE(waitFor(Change::movedIn, movedIn));
}

TEST_F(FileEventsTest, ARootThatGoesAwaySaysSoOnce)
{
    const QString root = folder.filePath(u"watched"_s);
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"watched"_s));
    auto events = open(root);
    ASSERT_TRUE(events);
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(waitFor(Change::rootGone, root));
    // Gives a second rootGone report 50 ms to arrive before the reports are counted.
    tv::test::pumpEvents(std::chrono::milliseconds(50));
    int count = 0;
    for (const auto& event : seen)
        count += event.change == Change::rootGone ? 1 : 0;
    EXPECT_EQ(count, 1);
}

TEST_F(FileEventsTest, AMissingOrPlainFileRootFailsWithItsName)
{
    const QString plain = folder.filePath(u"file.mov"_s);
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Both a path that does not exist and one that names a plain file must fail, with the path in
    // the error text.
    for (const QString& root : {folder.filePath(u"missing"_s), plain}) {
        auto events = FileEvents::open(root, [](const FileEvents::Event&) {});
        ASSERT_FALSE(events.ok()) << root.toStdString();
        EXPECT_TRUE(events.error().contains(root)) << events.error().toStdString();
    }
}

}  // namespace
}  // namespace tv::platform
