#pragma once
// A stand-in JACK server that answers at the socket libjack connects to and
// refuses every client: it takes each connection, lets the client write its
// request, and hangs up without an answer. libjack then reports a server
// that answered but failed the client (JackServerError), not a missing one.
// The name is made unique per process; the socket is removed on destruction.

#include <QCoreApplication>
#include <QString>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>

namespace tv::test {

class RefusingJackServer {
public:
    RefusingJackServer()
        : name_(QStringLiteral("tv-refusing-%1").arg(QCoreApplication::applicationPid()))
        // libjack's server socket: <server dir>/jack_<server>_<uid>_0, the
        // server dir being /dev/shm on Linux.
        , path_("/dev/shm/jack_" + name_.toStdString() + "_" + std::to_string(getuid()) + "_0")
    {
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        unlink(path_.c_str());
        if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener_, 4) != 0)
            return;
        listening_ = true;
        thread_ = std::thread([this] { serve(); });
    }

    ~RefusingJackServer()
    {
        if (listener_ >= 0)
            shutdown(listener_, SHUT_RDWR);  // wakes accept()
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
        unlink(path_.c_str());
    }

    RefusingJackServer(const RefusingJackServer&) = delete;
    RefusingJackServer& operator=(const RefusingJackServer&) = delete;

    [[nodiscard]] bool listening() const { return listening_; }
    [[nodiscard]] const QString& name() const { return name_; }

private:
    void serve() const
    {
        for (;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            // No answer: the client reads the end of the stream. Its request
            // is still read, so that its writes never meet a closed socket.
            shutdown(connection, SHUT_WR);
            timeval patience{kReadTimeoutSeconds, 0};
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
            std::array<char, 512> request{};
            while (read(connection, request.data(), request.size()) > 0) {
            }
            ::close(connection);
        }
    }

    // A client that never hangs up is let go after this long.
    static constexpr int kReadTimeoutSeconds = 5;

    QString name_;
    std::string path_;
    int listener_ = -1;
    bool listening_ = false;
    std::thread thread_;
};

}  // namespace tv::test
