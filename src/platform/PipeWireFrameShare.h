#pragma once
// PipeWireFrameShare: FrameShare on PipeWire (libpipewire-0.3).
//   - A server is a driving video source node ("media.class" Video/Source)
//     named after the server, with "application.name" and our uuid under
//     kUuidProperty, sending BGRx frames in shared-memory buffers. It has
//     clients while its stream is streaming (linked to a running reader).
//   - The directory is the registry's video source nodes (Video/Source and
//     Stream/Output/Video): name = "node.name", appName =
//     "application.name", uuid = kUuidProperty, else the "object.serial".
//     Registry globals carry no later property changes, so this backend
//     announces and retires but never raises an update.
//   - A client is a consumer stream aimed at the node's serial
//     ("target.object"), linked by the session manager; BGRx, BGRA, RGBx
//     and RGBA arrive as BGRA with alpha 255.
// When the daemon goes away (or is not there at creation) the directory
// retires every server and the backend connects again every
// reconnectInterval; once back, the daemon's servers are announced again.
// Servers and clients belong to the connection they were made on: after a
// loss they stay failed (publish fails, isValid false) and are made anew.
// One PipeWire thread loop per backend runs every PipeWire callback.
//
// Threads: as FrameShare. The directory's observers are posted to their
// context; nothing waits on the loop but creation (the first registry
// round trip, at most kConnectTimeout) and stop/destruction.

#include "platform/FrameShare.h"

#include <chrono>

namespace tv::platform {

class PipeWireFrameShare final : public FrameShare, public std::enable_shared_from_this<PipeWireFrameShare> {
public:
    // The node property that carries a server's uuid.
    static constexpr char kUuidProperty[] = "tessaro.share.uuid";
    // Longest wait for the daemon's first answer at creation.
    static constexpr std::chrono::milliseconds kConnectTimeout{2000};
    // Wait between two attempts to reach a daemon that went away: short, as
    // a failed attempt costs one refused socket connection.
    static constexpr std::chrono::milliseconds kReconnectInterval{1000};

    struct Options {
        // The daemon's socket: a name in the PipeWire runtime folder or an
        // absolute path. Empty: PIPEWIRE_REMOTE as it is at creation, else
        // the session's daemon.
        QString remote;
        std::chrono::milliseconds reconnectInterval = kReconnectInterval;
    };

    // Connects to the PipeWire daemon of this session; a backend that
    // cannot reach it answers isServiceReachable() false and fails every
    // server and client with serviceUnreachable until it reaches it.
    [[nodiscard]] static std::shared_ptr<PipeWireFrameShare> create(Options options);
    [[nodiscard]] static std::shared_ptr<PipeWireFrameShare> create();

    ~PipeWireFrameShare() override;

    [[nodiscard]] bool isServiceReachable() const override;
    [[nodiscard]] Directory& directory() override;
    [[nodiscard]] std::unique_ptr<Server> createServer(const QString& name, const QString& appName,
                                                       const QString& uuid, FrameShareError* error) override;
    [[nodiscard]] std::unique_ptr<Client> createClient(const FrameShareDescription& description,
                                                       NewFrameHandler onNewFrame) override;

    struct Core;

private:
    struct Private {};

public:
    PipeWireFrameShare(Private, Options options);

private:
    std::shared_ptr<Core> core_;
};

}  // namespace tv::platform
