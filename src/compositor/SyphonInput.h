#pragma once
// Frame sharing over PipeWire: a layer's client of another program's video node.
// A client of one frame-sharing server (PipeWire video node in the devices
// layer) as a composition layer sees it. Until the application installs a
// real factory (see LiveInputFactory) no server is ever found.
//
// Threads: connect and disconnect on the main thread; copyLatestFrame from
// any thread (the input's own lock only).

#include <QString>

#include <memory>
#include <optional>

namespace tv::media {
class PixelBuffer;
}

namespace tv::compositor {

class SyphonInput {
public:
    virtual ~SyphonInput() = default;

    // True when a server named `serverName` (and of `applicationName`, when
    // given) was found and a client made.
    virtual bool connect(const QString& serverName, const std::optional<QString>& applicationName) = 0;
    // Drops the client, the latest frame and the server name.
    virtual void disconnect() = 0;
    // The stored latest frame, or the server's newest frame copied into a
    // pooled buffer; nullptr when there is none.
    [[nodiscard]] virtual std::shared_ptr<media::PixelBuffer> copyLatestFrame() = 0;
};

}  // namespace tv::compositor
