/*
 * Enforces one running instance per user by pairing a lock file with a local socket at the same
 * path. start() tries the lock without waiting. The winner removes any leftover socket file,
 * listens, and serves each connection: it buffers bytes up to a newline, decodes them, answers
 * "ok" or a refusal line, and disconnects. A loser drops its lock object and calls handOver, which
 * encodes its documents, retries connecting every 50 ms within one deadline, sends the message and
 * waits for the answer line. encodeMessage and decodeMessage share one wire format: a compact JSON
 * object whose "documents" array holds fully encoded local file URLs, ended by a newline.
 */
#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace tv::app {

namespace {

// The only key of the message object; encode writes it and decode looks it up.
constexpr const char* kDocumentsKey = "documents";
constexpr char kEnd = '\n';  // JSON has no raw line break in a compact document
// The whole answer line for an accepted hand-over; handOver reports any other line as a refusal.
constexpr const char* kAccepted = "ok";

}  // namespace

// The lock file lives beside the socket, at socketPath_ plus ".lock", so both follow the same
// path.
SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    // The runtime folder is used only when the variable is set and the folder exists; the fallback
    // name in the temporary folder carries the user id, so different users do not meet at one
    // socket.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("tessaro-vanta.socket"));
    return QDir::temp().filePath(QStringLiteral("tessaro-vanta-%1.socket").arg(getuid()));
}

model::Result<QByteArray> SingleInstance::encodeMessage(const QList<QUrl>& documents)
{
    QJsonArray list;
    for (const QUrl& url : documents) {
        // One URL that is not a local file fails the whole list, so nothing partial is sent.
        if (!url.isLocalFile())
            return model::fail(QStringLiteral("%1 is not a local file").arg(url.toDisplayString()));
        list.append(url.toString(QUrl::FullyEncoded));
    }
    QByteArray message = QJsonDocument(QJsonObject{{QString::fromLatin1(kDocumentsKey), list}}).toJson(QJsonDocument::Compact);
    message += kEnd;
    // The limit counts the trailing newline too, as the receiving side counts every byte it
    // buffered.
    if (message.size() > kMaxMessageBytes)
        return model::fail(QStringLiteral("the list of documents is longer than %1 bytes").arg(kMaxMessageBytes));
    return message;
}

model::Result<QList<QUrl>> SingleInstance::decodeMessage(const QByteArray& message)
{
    // Checked before parsing; serve hands over an oversized buffer that has no newline, and it is
    // refused here as too long.
    if (message.size() > kMaxMessageBytes)
        return model::fail(QStringLiteral("the message is longer than %1 bytes").arg(kMaxMessageBytes));
    QJsonParseError error;
    // trimmed() drops the trailing newline before parsing.
    const QJsonDocument document = QJsonDocument::fromJson(message.trimmed(), &error);
    if (error.error != QJsonParseError::NoError)
        return model::fail(QStringLiteral("the message is not JSON (%1)").arg(error.errorString()));
    const QJsonValue list = document.object().value(QString::fromLatin1(kDocumentsKey));
    // object() of a non-object document is empty, so a non-object message also leaves list
    // undefined and fails here.
    if (!document.isObject() || !list.isArray())
        return model::fail(QStringLiteral("the message has no list of documents"));
    QList<QUrl> documents;
    for (const QJsonValue& entry : list.toArray()) {
        const QUrl url(entry.toString(), QUrl::StrictMode);
        // An empty array passes and gives an empty list.
        if (!entry.isString() || !url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
            return model::fail(QStringLiteral("%1 is not a local file URL")
                                   .arg(entry.isString() ? entry.toString() : QStringLiteral("an entry")));
        documents.append(url);
    }
    return documents;
}

model::Result<SingleInstance::Role> SingleInstance::start(const QList<QUrl>& documents)
{
    lock_ = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    // A lock left by a process that is gone is taken over.
    if (lock_->tryLock(0)) {
        listen();
        // A taken lock without a listening server is a failure, and lock_ keeps holding the lock.
        if (!server_->isListening())
            return model::fail(QStringLiteral("cannot listen at %1: %2").arg(socketPath_, server_->errorString()));
        return Role::first;
    }
    // The lock was not taken, so only the object is released before handing over.
    lock_.reset();
    return handOver(documents);
}

void SingleInstance::listen()
{
    // A socket file left by a first instance that died; the lock says no one listens.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    // Limits connections to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    (void)server_->listen(socketPath_);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection, since one signal may cover several.
        while (QLocalSocket* socket = server_->nextPendingConnection())
            serve(socket);
    });
}

void SingleInstance::serve(QLocalSocket* socket)
{
    // Each socket deletes itself once it disconnects.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Shared so the buffer survives between readyRead calls of this one connection.
    auto pending = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, pending] {
        *pending += socket->readAll();
        const qsizetype end = pending->indexOf(kEnd);
        // Waits for more bytes until a newline arrives or the buffer passes the limit; e.g. 70,000
        // bytes without a newline go on to decode, which refuses them.
        if (end < 0 && pending->size() <= kMaxMessageBytes)
            return;
        // Past the limit without an end the message is refused as it stands.
        const model::Result<QList<QUrl>> documents =
            decodeMessage(end < 0 ? *pending : pending->left(end + 1));
        pending->clear();
        // Cuts this lambda off the socket, so one connection yields at most one message.
        socket->disconnect(this);
        if (!documents) {
            socket->write(QByteArray("refused: ") + documents.error().toUtf8() + kEnd);
            socket->disconnectFromServer();
            Q_EMIT handOverRefused(documents.error());
            return;
        }
        socket->write(QByteArray(kAccepted) + kEnd);
        socket->disconnectFromServer();
        Q_EMIT documentsReceived(*documents);
    });
}

model::Result<SingleInstance::Role> SingleInstance::handOver(const QList<QUrl>& documents)
{
    const model::Result<QByteArray> message = encodeMessage(documents);
    if (!message)
        return message.failure();
    QLocalSocket socket;
    // One 5 s deadline covers connecting, retrying and waiting for the answer.
    QDeadlineTimer deadline(kHandOverTimeoutMs);
    // The first may still be between taking the lock and listening.
    while (true) {
        socket.connectToServer(socketPath_);
        // Waits only for the time left, clamped at zero.
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired())
            return model::fail(QStringLiteral("the running instance does not answer at %1 (%2)")
                                   .arg(socketPath_, socket.errorString()));
        // Pauses 50 ms between attempts, e.g. while the first instance holds the lock but is not
        // listening yet.
        QThread::msleep(50);
    }
    socket.write(*message);
    QByteArray answer;
    // Keeps reading until a newline, since the answer may arrive in pieces.
    while (!answer.contains(kEnd)) {
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            return model::fail(QStringLiteral("the running instance did not confirm the hand-over (%1)")
                                   .arg(socket.errorString()));
        answer += socket.readAll();
    }
    // Only the text before the newline is compared, so "ok\n" counts as accepted.
    answer = answer.left(answer.indexOf(kEnd));
    if (answer != kAccepted)
        return model::fail(QStringLiteral("the running instance refused the documents: %1").arg(QString::fromUtf8(answer)));
    return Role::handedOver;
}

}  // namespace tv::app
