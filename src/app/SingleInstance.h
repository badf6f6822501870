#pragma once
// One running instance per user. The first start holds a lock file and
// listens on a local socket in $XDG_RUNTIME_DIR; a later start hands its
// documents over through the socket (one JSON object of at most
// kMaxMessageBytes, local file URLs only) and exits. The first hears of
// them through documentsReceived. Main thread only.

#include "model/Result.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace tv::app {

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
    static constexpr int kHandOverTimeoutMs = 5000;  // the first may be busy opening a show

    enum class Role { first, handedOver };

    // `socketPath` empty: defaultSocketPath().
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/tessaro-vanta.socket (the temporary folder with the
    // user's id when the variable is unset).
    [[nodiscard]] static QString defaultSocketPath();

    // Becomes the first instance and listens, or hands `documents` to the
    // running one. A running instance that does not answer is a failure.
    [[nodiscard]] model::Result<Role> start(const QList<QUrl>& documents);

    // The message a start sends; fails past kMaxMessageBytes or for a URL
    // that is not a local file.
    [[nodiscard]] static model::Result<QByteArray> encodeMessage(const QList<QUrl>& documents);
    // The documents of a message, or why it is refused.
    [[nodiscard]] static model::Result<QList<QUrl>> decodeMessage(const QByteArray& message);

Q_SIGNALS:
    // Documents a later start handed over (possibly none: it was started
    // again, and the window should come forward).
    void documentsReceived(const QList<QUrl>& documents);
    // A hand-over that could not be read; the reason.
    void handOverRefused(const QString& reason);

private:
    [[nodiscard]] model::Result<Role> handOver(const QList<QUrl>& documents);
    void listen();
    void serve(QLocalSocket* socket);

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tv::app
