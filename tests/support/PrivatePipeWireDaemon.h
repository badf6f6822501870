#pragma once
// A PipeWire daemon in a folder of its own, for tests that stop and start
// it: stopping it touches no other test. Connect to socket() (the backend's
// `remote` option).

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tv::test {

class PrivatePipeWireDaemon {
public:
    // Generous for a loaded machine; the waits end as soon as the daemon
    // answers or has ended.
    static constexpr int kWaitMilliseconds = 30000;

    explicit PrivatePipeWireDaemon(QString folder) : folder_(std::move(folder)) {}
    ~PrivatePipeWireDaemon() { stop(); }
    PrivatePipeWireDaemon(const PrivatePipeWireDaemon&) = delete;
    PrivatePipeWireDaemon& operator=(const PrivatePipeWireDaemon&) = delete;

    [[nodiscard]] QString socket() const { return folder_ + QStringLiteral("/pipewire-0"); }

    // Starts it and waits until its socket takes connections.
    [[nodiscard]] bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), folder_);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_);
        environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("pipewire"), {});
        return process_.waitForStarted(kWaitMilliseconds)
               && QTest::qWaitFor([this] { return answers(); }, kWaitMilliseconds);
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(kWaitMilliseconds)) {
            process_.kill();
            process_.waitForFinished(kWaitMilliseconds);
        }
    }

private:
    [[nodiscard]] bool answers() const
    {
        const QByteArray path = socket().toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    QString folder_;
    QProcess process_;
};

}  // namespace tv::test
