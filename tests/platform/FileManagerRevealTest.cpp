/*
 * Checks that revealInFileManager asks an org.freedesktop.FileManager1 service on the session bus
 * to ShowItems with file URIs, and that the files' folder is opened through the recording
 * workspace when no service shows them. A fake file manager is exported on a separately named bus
 * connection, so the calls reach it through the bus as they would reach a real one. TearDown takes
 * the fake's service and object off that connection and disconnects it. Before a test checks that
 * no folder opened, waitForAnswers sends Sync, so every earlier ShowItems answer has been
 * delivered and its handlers have run.
 */
#include "platform/FileManagerReveal.h"

#include "support/RecordingWorkspace.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QUrl>

#include <memory>

#include <gtest/gtest.h>

using tv::platform::revealInFileManager;

namespace {

constexpr auto kFileManagerService = "org.freedesktop.FileManager1";
constexpr auto kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr auto kFakeConnectionName = "tv-fake-file-manager";

// shows answers with an empty reply, fails answers with a Failed error, and staysSilent marks the
// reply delayed and never sends it, so the caller only gets its own time limit.
enum class FakeAnswer { shows, fails, staysSilent };

// A file manager on its own bus connection, so that the calls reach it
// through the bus as they would reach a real one.
class FakeFileManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FakeFileManager(FakeAnswer answer) : answer_(answer) {}

    // One entry per ShowItems call, holding that call's URIs in the order they were sent.
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        // Recorded before the answer is chosen, so failing and silent calls are logged as well.
        shown << uris;
        startupIds << startupId;
        if (answer_ == FakeAnswer::fails)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
        else if (answer_ == FakeAnswer::staysSilent)
            setDelayedReply(true);  // and never answers
    }
    // Answered after every ShowItems before it: waiting for it waits for their answers.
    Q_SCRIPTABLE void Sync() {}

private:
    FakeAnswer answer_;
};

class FileManagerReveal : public ::testing::Test {
protected:
    // Also run by hand between the cases of the fallback test; the bus connection is dropped
    // whether or not a fake was started.
    void TearDown() override
    {
        if (fake_) {
            QDBusConnection connection(QString::fromLatin1(kFakeConnectionName));
            connection.unregisterService(QString::fromLatin1(kFileManagerService));
            connection.unregisterObject(QString::fromLatin1(kFileManagerPath));
        }
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kFakeConnectionName));
    }

    // Replaces any earlier fake; the expectations here are nonfatal, so a missing session bus is
    // reported while the test goes on.
    FakeFileManager& startFileManager(FakeAnswer answer)
    {
        fake_ = std::make_unique<FakeFileManager>(answer);
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kFakeConnectionName));
        EXPECT_TRUE(connection.isConnected()) << "no session bus: run under scripts/test-env.sh";
        EXPECT_TRUE(connection.registerObject(QString::fromLatin1(kFileManagerPath), fake_.get(),
                                              QDBusConnection::ExportScriptableSlots));
        EXPECT_TRUE(connection.registerService(QString::fromLatin1(kFileManagerService)));
        return *fake_;
    }

    // Waits until every answer the fake gave so far has reached this process.
    void waitForAnswers()
    {
        // The interface name is the same string as the service name.
        QDBusMessage sync = QDBusMessage::createMethodCall(
            QString::fromLatin1(kFileManagerService), QString::fromLatin1(kFileManagerPath),
            QString::fromLatin1(kFileManagerService), QStringLiteral("Sync"));
        QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(sync));
        ASSERT_TRUE(tv::test::waitUntil([&] { return watcher.isFinished(); }));
        ASSERT_FALSE(watcher.isError()) << watcher.error().message().toStdString();
        // Lets queued handlers run, such as a folder opening that would follow an answer.
        tv::test::pumpEvents();
    }

    tv::test::TempFolder folder_;
    tv::test::RecordingWorkspace workspace_;

private:
    std::unique_ptr<FakeFileManager> fake_;
};

TEST_F(FileManagerReveal, FileManagerIsAskedToShowTheFilesAsUris)
{
    FakeFileManager& fileManager = startFileManager(FakeAnswer::shows);
    // The space and é in the name check the percent-encoding: the space becomes %20 and é its two
    // UTF-8 bytes %C3%A9.
    const QString clip = folder_.filePath(QStringLiteral("show clip \u00e9.mov"));
    const QString still = folder_.filePath(QStringLiteral("still.png"));

    revealInFileManager({clip, still}, workspace_);

    ASSERT_TRUE(tv::test::waitUntil([&] { return !fileManager.shown.isEmpty(); })) << "the file manager was not asked";
    ASSERT_EQ(fileManager.shown.size(), 1);
    const QStringList uris = fileManager.shown.front();
    ASSERT_EQ(uris.size(), 2);
    EXPECT_TRUE(uris[0].startsWith(QStringLiteral("file:///"))) << uris[0].toStdString();
    EXPECT_TRUE(uris[0].endsWith(QStringLiteral("/show%20clip%20%C3%A9.mov"))) << uris[0].toStdString();
    EXPECT_EQ(QUrl(uris[0]).toLocalFile(), clip);
    EXPECT_EQ(QUrl(uris[1]).toLocalFile(), still);
    // A single call, carrying an empty startup id.
    EXPECT_EQ(fileManager.startupIds, QStringList{QString()});

    // A fallback would come after the file manager's answer, so that answer must have arrived
    // before the workspace is checked.
    waitForAnswers();
    EXPECT_TRUE(workspace_.opened.isEmpty()) << "the folder opened although the file manager showed the files";
}

// Where no file manager shows the files, their folder opens instead: none
// on the bus, one that fails, one that does not answer in time.
TEST_F(FileManagerReveal, FolderOpensWhenNoFileManagerShowsTheFiles)
{
    enum class Bus { noFileManager, failingFileManager, silentFileManager };
    for (const Bus bus : {Bus::noFileManager, Bus::failingFileManager, Bus::silentFileManager}) {
        SCOPED_TRACE(static_cast<int>(bus));
        // Drops the previous case's fake and bus connection before this case starts; the case with
        // no file manager asserts that no other service holds the name.
        TearDown();
        workspace_.opened.clear();
        if (bus == Bus::failingFileManager)
            startFileManager(FakeAnswer::fails);
        else if (bus == Bus::silentFileManager)
            startFileManager(FakeAnswer::staysSilent);
        else
            ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QString::fromLatin1(kFileManagerService)));

        // The 200 ms time limit is what ends the silent case.
        revealInFileManager({folder_.filePath(QStringLiteral("a.mov")), folder_.filePath(QStringLiteral("b.mov"))},
                            workspace_, std::chrono::milliseconds(200));

        ASSERT_TRUE(tv::test::waitUntil([&] { return !workspace_.opened.isEmpty(); })) << "no folder opened";
        tv::test::pumpEvents();
        // Two files in one folder give a single open of that folder; the pump before this check
        // leaves room for a second open to show up.
        EXPECT_EQ(workspace_.opened, QList<QUrl>{QUrl::fromLocalFile(folder_.path())}) << "the folder opens once";
    }
}

}  // namespace

#include "FileManagerRevealTest.moc"
