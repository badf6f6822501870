#pragma once
// VideoCaptureDeviceDiscovery keeps the list of video capture devices and the
// camera permission for the interface (the media browser's live-capture tab
// and the clip inspector's device picker). The list is refreshed whenever a
// device comes or goes; nothing is captured here.
//
// Main thread only: the object, its signals and the answer of requestAccess.
// The application makes one on its capture backend and hands it to the
// views that list devices.

#include "devices/CaptureAuthorization.h"
#include "devices/VideoCaptureDeviceInfo.h"

#include <QList>
#include <QObject>

#include <functional>

namespace tv::devices {

class CaptureBackend;

class VideoCaptureDeviceDiscovery final : public QObject {
    Q_OBJECT

public:
    // Reads the backend's permission, refreshes the list and follows the
    // backend's device signals. `backend` is not owned and must outlive this.
    explicit VideoCaptureDeviceDiscovery(CaptureBackend& backend, QObject* parent = nullptr);

    // ---- published state ----
    [[nodiscard]] const QList<VideoCaptureDeviceInfo>& availableDevices() const { return availableDevices_; }
    [[nodiscard]] CaptureAuthorization authorizationStatus() const { return authorizationStatus_; }

    // Replaces the list with the backend's devices in discovery order,
    // suspended and disconnected ones included; notifies on every call.
    void refreshDevices();
    // Asks for access where nothing was decided yet; `answer` gets whether
    // access is granted, on the main thread. A granted access refreshes the
    // list first; a refused or restricted one leaves it alone.
    void requestAccess(std::function<void(bool granted)> answer);

Q_SIGNALS:
    void availableDevicesChanged();
    void authorizationStatusChanged();

private:
    void setAuthorizationStatus(CaptureAuthorization status);

    CaptureBackend& backend_;
    QList<VideoCaptureDeviceInfo> availableDevices_;
    CaptureAuthorization authorizationStatus_ = CaptureAuthorization::notDetermined;
};

}  // namespace tv::devices
