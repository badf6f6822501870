#pragma once
// OutputSink: a timer-driven destination of the program canvas (frame
// sharing, the SDI card): it takes the newest master-canvas frame on its own
// clock and sends the output slice bound to it.
//
// Threads: id and name any thread; isActive any thread; start and stop from
// the owner's thread; render from any thread (the work runs on the sink's
// own queue).

#include <QString>
#include <QUuid>

namespace tv::media {
class MasterVideoFrame;
}

namespace tv::devices {

class OutputSink {
public:
    virtual ~OutputSink() = default;

    [[nodiscard]] virtual QUuid id() const = 0;
    [[nodiscard]] virtual QString name() const = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    // Starts the 60 Hz clock; nothing on an active sink.
    virtual void start() = 0;
    // Stops the clock; nothing on an inactive sink.
    virtual void stop() = 0;
    // Renders and delivers one frame.
    virtual void render(const media::MasterVideoFrame& frame) = 0;
};

}  // namespace tv::devices
