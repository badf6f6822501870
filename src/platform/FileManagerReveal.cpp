/*
 * Asks the session bus's file manager to select paths, and opens their folders through a workspace
 * when there is no bus or the call ends in an error. The call is asynchronous; its watcher's
 * finished handler runs the fallback and deletes the watcher.
 */
#include "platform/FileManagerReveal.h"

#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace tv::platform {

namespace {

// Each distinct folder once, in the order of the paths.
void openContainingFolders(const QStringList& paths, Workspace& workspace)
{
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        // Keeps first-seen order: /a/x.mov, /b/y.wav and /a/z.png open /a, then /b.
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : folders)
        (void)workspace.openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace

void revealInFileManager(const QStringList& paths)
{
    revealInFileManager(paths, Workspace::system());
}

void revealInFileManager(const QStringList& paths, Workspace& fallback, std::chrono::milliseconds answerTimeout)
{
    // With nothing to show, neither the bus nor the fallback is used.
    if (paths.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolders(paths, fallback);
        return;
    }
    QStringList uris;
    uris.reserve(paths.size());
    // Fully encoded file URIs, so a space in a name becomes %20.
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // No startup id: this process does not take part in startup notification.
    call << uris << QString();
    // Parented to the application so that an answer still pending at exit
    // is dropped with it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(answerTimeout.count())),
                                                QCoreApplication::instance());
    // paths is copied into the handler while fallback is held by reference, which is why it must
    // outlive the answer; isError covers a timed-out call as well as a refused one.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [paths, &fallback](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         if (done->isError())
                             openContainingFolders(paths, fallback);
                     });
}

}  // namespace tv::platform
