#pragma once
// A video capture device (V4L2 through the devices layer) as a composition
// layer sees it, with the volume and mute of the device's sound. Until the
// application installs a real factory (see LiveInputFactory) no capture
// can start.
//
// Threads: startCapture, stopCapture and the sound setters on the main
// thread; latestFrame from any thread (the input's own lock only).

#include <QString>

#include <memory>
#include <optional>

namespace tv::media {
class PixelBuffer;
}

namespace tv::compositor {

class CaptureInput {
public:
    virtual ~CaptureInput() = default;

    // An absent or empty identifier, or one naming no connected device,
    // captures the system's default video device. False when there is no
    // device or its capture cannot be set up.
    virtual bool startCapture(const std::optional<QString>& deviceID) = 0;
    // Clears the latest frame and tears the capture down; with
    // keepDesiredDevice false the wanted device is forgotten.
    virtual void stopCapture(bool keepDesiredDevice) = 0;
    // The newest captured picture; nullptr when none.
    [[nodiscard]] virtual std::shared_ptr<media::PixelBuffer> latestFrame() const = 0;

    // The device's sound: linear gain and mute.
    [[nodiscard]] virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    [[nodiscard]] virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;
};

}  // namespace tv::compositor
