#pragma once
// A receiver of one NDI source as a composition layer sees it. The devices
// layer implements it on the NDI runtime; until one is installed (see
// LiveInputFactory) the inputs find no source and give no frame.
//
// Threads: connect on a worker thread (it blocks while it searches);
// disconnect from any thread, never waiting for a search in progress;
// latestFrame from any thread (it takes only the input's own lock, never
// the controller's).

#include <QString>

#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::compositor {

class NDIInput {
public:
    virtual ~NDIInput() = default;

    // Disconnects first, looks for `sourceName` on the network (waiting up to
    // the search time-out, which is why callers must not hold locks that a
    // render thread takes), then receives it as `receiverName` on a capture
    // thread of its own. False when the source was not found, or when a
    // disconnect or another connect came while it searched (the later one
    // wins; this one then leaves nothing running).
    virtual bool connect(const QString& sourceName, const QString& receiverName) = 0;
    // Stops and joins the capture thread, drops the latest frame and the
    // receiver; with keepDesiredSource false the wanted source is forgotten.
    virtual void disconnect(bool keepDesiredSource) = 0;
    // The newest received picture; nullptr when none.
    [[nodiscard]] virtual std::shared_ptr<media::PixelBuffer> latestFrame() const = 0;
};

}  // namespace tv::compositor
