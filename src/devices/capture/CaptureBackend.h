#pragma once
// Video capture as this program's capture input and device discovery see
// it: the device list with each device's formats, the default device, the
// permission, hot-plug signals and sessions that deliver BGRA frames. The real one reads V4L2 device nodes (V4L2CaptureBackend); tests
// use a scripted fake.
//
// Threads: the backend object and its signals live on the main thread.
// openSession runs on the main thread; the session's start and stop run on
// the caller's session queue; frames arrive on the video data queue given to
// openSession, session events on any thread.

#include "devices/capture/CaptureAuthorization.h"
#include "devices/capture/CaptureFormat.h"
#include "devices/capture/VideoCaptureDeviceInfo.h"
#include "model/Result.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv::media {
class PixelBuffer;
}
namespace tv::platform {
class SerialQueue;
}

namespace tv::devices {

class CaptureSession;

struct CaptureDevice {
    VideoCaptureDeviceInfo info;
    std::vector<CaptureFormat> formats;  // in the device's order
};

// What a session should run at. With no format the device keeps its own.
struct CaptureSessionSettings {
    std::optional<CaptureFormat> format;
    std::optional<CaptureFrameRateRange> frameRate;
};

// How a session hands over frames and reports what happens to it. Every
// member may be empty.
struct CaptureSessionEvents {
    // Video data queue: a BGRA frame the receiver may keep; the session
    // never writes to it again.
    std::function<void(std::shared_ptr<media::PixelBuffer>)> frame;
    // Any thread. The device went away under the running session.
    std::function<void()> disconnected;
    // Any thread. The session paused without losing its device, and resumed.
    std::function<void()> interrupted;
    std::function<void()> interruptionEnded;
    // Any thread. The session stopped on an error; the text describes it,
    // none when the platform gave no error.
    std::function<void(std::optional<QString>)> runtimeError;
};

class CaptureBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~CaptureBackend() override = default;

    // Main thread. The capture devices in discovery order.
    [[nodiscard]] virtual std::vector<CaptureDevice> devices() = 0;
    // Main thread. Looks at the devices and the permission afresh and hands
    // them to `done` on the main thread, possibly before this returns. A
    // backend whose look may block (it opens device nodes) looks on a
    // thread of its own. The default answers at once with devices() and
    // authorizationStatus().
    virtual void listDevices(std::function<void(std::vector<CaptureDevice>, CaptureAuthorization)> done)
    {
        std::vector<CaptureDevice> found = devices();
        done(std::move(found), authorizationStatus());
    }
    // Main thread. The devices the last look found, without looking again;
    // by default devices().
    [[nodiscard]] virtual std::vector<CaptureDevice> knownDevices() { return devices(); }

    // Main thread. The device a capture with no (or an unknown) identifier
    // opens; none when there is no capture device.
    [[nodiscard]] virtual std::optional<CaptureDevice> defaultDevice() = 0;

    // Main thread. The current permission.
    [[nodiscard]] virtual CaptureAuthorization authorizationStatus() = 0;
    // Main thread. Asks for access where the platform asks; `answer` runs on
    // the main thread (possibly before this returns) with whether access is
    // granted.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;

    // Main thread. Makes a session for `deviceID` (an identifier from
    // devices()) without starting it; fails when the device cannot be
    // opened or does not capture. Frames are delivered on `videoDataQueue`,
    // which must outlive the session.
    [[nodiscard]] virtual model::Result<std::shared_ptr<CaptureSession>> openSession(
        const QString& deviceID, const CaptureSessionSettings& settings, platform::SerialQueue& videoDataQueue,
        CaptureSessionEvents events) = 0;

Q_SIGNALS:
    // A device appeared or went away (main thread).
    void deviceConnected(const tv::devices::VideoCaptureDeviceInfo& device);
    void deviceDisconnected(const tv::devices::VideoCaptureDeviceInfo& device);
};

}  // namespace tv::devices
