/*
 * Mirrors the backend's device list and camera permission into published state. Each setter emits
 * its change signal even when nothing changed. The constructor reads both once. After that, every
 * connect or disconnect signal re-reads the whole list, without using which device it named.
 */
#include "devices/VideoCaptureDeviceDiscovery.h"

#include "devices/CaptureBackend.h"

#include <QPointer>

#include <utility>

namespace tv::devices {

VideoCaptureDeviceDiscovery::VideoCaptureDeviceDiscovery(CaptureBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend)
{
    setAuthorizationStatus(backend_.authorizationStatus());
    refreshDevices();
    connect(&backend_, &CaptureBackend::deviceConnected, this, &VideoCaptureDeviceDiscovery::refreshDevices);
    connect(&backend_, &CaptureBackend::deviceDisconnected, this, &VideoCaptureDeviceDiscovery::refreshDevices);
}

void VideoCaptureDeviceDiscovery::refreshDevices()
{
    QList<VideoCaptureDeviceInfo> devices;
    for (const auto& device : backend_.devices())
        devices.append(device.info);
    availableDevices_ = std::move(devices);
    Q_EMIT availableDevicesChanged();
}

// Decided states are answered at once from the backend's current status, without asking the
// backend to prompt.
void VideoCaptureDeviceDiscovery::requestAccess(std::function<void(bool granted)> answer)
{
    const CaptureAuthorization current = backend_.authorizationStatus();
    switch (current) {
    case CaptureAuthorization::authorized:
        setAuthorizationStatus(current);
        refreshDevices();
        if (answer)
            answer(true);
        return;
    case CaptureAuthorization::restricted:
    case CaptureAuthorization::denied:
        setAuthorizationStatus(current);
        if (answer)
            answer(false);
        return;
    case CaptureAuthorization::notDetermined:
        break;
    }
    // The QPointer guard leaves the state untouched if this object is gone before the backend
    // answers, but answer still runs.
    backend_.requestAccess([self = QPointer(this), answer = std::move(answer)](bool granted) {
        if (self) {
            // A refusal is recorded as denied, never as restricted.
            self->setAuthorizationStatus(granted ? CaptureAuthorization::authorized : CaptureAuthorization::denied);
            if (granted)
                self->refreshDevices();
        }
        if (answer)
            answer(granted);
    });
}

void VideoCaptureDeviceDiscovery::setAuthorizationStatus(CaptureAuthorization status)
{
    authorizationStatus_ = status;
    Q_EMIT authorizationStatusChanged();
}

}  // namespace tv::devices
