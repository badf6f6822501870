#pragma once
// VideoCaptureDeviceDiscovery keeps the list of video capture devices and the
// camera permission for the interface (the media browser's live-capture tab
// and the clip inspector's device picker). The list is refreshed whenever a
// device comes or goes; nothing is captured here. A refresh looks through
// the backend's listDevices, off the main thread where the backend probes
// nodes; the newest refresh's answer wins. A device that goes away is kept
// in lostDevices() until it comes back, so the views can say it went
// rather than offer a feed that would show black.
//
// Main thread only: the object, its signals and the answer of requestAccess.
// The application makes one on its capture backend and hands it to the
// views that list devices.

#include "devices/capture/CaptureAuthorization.h"
#include "devices/capture/VideoCaptureDeviceInfo.h"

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
    // The devices that went away since they were listed, oldest first.
    [[nodiscard]] const QList<VideoCaptureDeviceInfo>& lostDevices() const { return lostDevices_; }
    // A refresh is looking at the devices.
    [[nodiscard]] bool isRefreshing() const { return refreshing_ > 0; }

    // Replaces the list with the backend's devices in discovery order,
    // suspended and disconnected ones included, when the backend answers;
    // notifies on every answer that is not overtaken by a newer refresh.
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
    void takeKnownDevices();

    CaptureBackend& backend_;
    QList<VideoCaptureDeviceInfo> availableDevices_;
    QList<VideoCaptureDeviceInfo> lostDevices_;
    quint64 generation_ = 0;
    int refreshing_ = 0;
    CaptureAuthorization authorizationStatus_ = CaptureAuthorization::notDetermined;
};

}  // namespace tv::devices
