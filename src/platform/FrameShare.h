#pragma once
// FrameShare: video frames shared between programs on the same machine,
// this program's outputs to others and others' pictures into its sources.
// The real backend is PipeWire (PipeWireFrameShare): a server is a
// video source node other programs can read, the directory is the video
// nodes of the PipeWire registry, a client is a consumer stream aimed at
// one node. InProcessFrameShare is an in-memory backend for unit tests with
// failures that tests inject.
//
// Frames are 8-bit BGRA top-down rows. Servers send them opaque (the
// fourth byte is padding on the wire); clients always hand out alpha 255.
//
// Threads:
//   - Directory: servers() any thread; observers are called on the thread
//     of the context object given to observe() (the main thread in the
//     application), after the directory has changed.
//   - Server: one owner thread at a time; publish() copies the frame and
//     returns, it never waits for a client.
//   - Client: newestFrame(), isValid() and stop() any thread; the new-frame
//     handler runs on the backend's own thread.

#include "model/Result.h"

#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace tv::platform {

// What the directory tells of one server.
struct FrameShareDescription {
    QString name;     // empty when the server gives none
    QString appName;  // empty when the server gives none
    QString uuid;     // empty when the server gives none
    // Everything the backend knows of the server (PipeWire: the node's
    // global properties), as the directory gave it.
    QVariantMap raw;

    friend bool operator==(const FrameShareDescription& a, const FrameShareDescription& b)
    {
        return a.name == b.name && a.appName == b.appName && a.uuid == b.uuid && a.raw == b.raw;
    }
};

// One received frame: BGRA, top-down, alpha 255. Immutable once handed out.
struct FrameShareImage {
    int width = 0;   // pixels
    int height = 0;  // pixels
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;  // bytesPerRow * height bytes
};

// Why a backend call failed. `code` is the backend's error number (a
// negative errno for PipeWire); `serviceUnreachable` is set when the
// frame-sharing service itself cannot be reached.
struct FrameShareError {
    int code = 0;
    QString message;
    bool serviceUnreachable = false;
};

class FrameShare {
public:
    enum class DirectoryEvent { announce, retire, update };
    using DirectoryObserver = std::function<void(DirectoryEvent, const FrameShareDescription&)>;
    // Called with the client's newest frame on the backend's thread.
    using NewFrameHandler = std::function<void()>;

    class Directory {
    public:
        virtual ~Directory() = default;
        // The servers announced now, in announcement order.
        [[nodiscard]] virtual std::vector<FrameShareDescription> servers() const = 0;
        // Calls `observer` on `context`'s thread for every announce, retire
        // and update until the returned handle is released or `context` is
        // destroyed.
        [[nodiscard]] virtual std::shared_ptr<void> observe(QObject* context, DirectoryObserver observer) = 0;
    };

    class Server {
    public:
        virtual ~Server() = default;
        // True while at least one client is reading the server.
        [[nodiscard]] virtual bool hasClients() const = 0;
        // True once the service the server was announced on went away (the
        // PipeWire daemon restarted): it never has clients again, publishing
        // fails, and it must be made anew.
        [[nodiscard]] virtual bool isLost() const = 0;
        // Sends one frame of `width` x `height` BGRA pixels whose rows are
        // `bytesPerRow` apart, top-down. A failure leaves the server running.
        virtual model::Result<void> publish(const std::uint8_t* pixels, int width, int height,
                                            std::size_t bytesPerRow) = 0;
        // The failure of the last publish, when it failed.
        [[nodiscard]] virtual FrameShareError lastError() const = 0;
    };

    class Client {
    public:
        virtual ~Client() = default;
        // True from a successful connection until the server goes or stop().
        [[nodiscard]] virtual bool isValid() const = 0;
        // The newest frame received, or nullptr before the first.
        [[nodiscard]] virtual std::shared_ptr<const FrameShareImage> newestFrame() const = 0;
        // Disconnects; no handler call begins after it returns.
        virtual void stop() = 0;
    };

    virtual ~FrameShare() = default;

    // Whether the frame-sharing service answered when the backend started.
    [[nodiscard]] virtual bool isServiceReachable() const = 0;
    [[nodiscard]] virtual Directory& directory() = 0;
    // A server announced under `name`; `uuid` is published with it so that
    // clients can tell it from others of the same name.
    [[nodiscard]] virtual std::unique_ptr<Server> createServer(const QString& name, const QString& appName,
                                                               const QString& uuid, FrameShareError* error) = 0;
    // A client of the server `description` names. Never nullptr; check
    // isValid(). `onNewFrame` may be empty.
    [[nodiscard]] virtual std::unique_ptr<Client> createClient(const FrameShareDescription& description,
                                                               NewFrameHandler onNewFrame) = 0;

    // The process's backend (PipeWire), made on first use. Any thread.
    [[nodiscard]] static std::shared_ptr<FrameShare> system();
};

}  // namespace tv::platform
