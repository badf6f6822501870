/*
 * Keeps the device list, the lost devices and the permission in step with the backend.
 * Constructing reads the permission and starts a refresh; after that, backend connect and
 * disconnect signals replace the list straight from knownDevices. Every refresh and every signal
 * bumps generation_, so a listDevices answer that arrives after a newer change is dropped, though
 * it still lowers the refreshing count.
 */
#include "devices/capture/VideoCaptureDeviceDiscovery.h"

#include "devices/capture/CaptureBackend.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace tv::devices {

VideoCaptureDeviceDiscovery::VideoCaptureDeviceDiscovery(CaptureBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend)
{
    setAuthorizationStatus(backend_.authorizationStatus());
    refreshDevices();
    // The backend has just looked: its list is taken as it stands.
    connect(&backend_, &CaptureBackend::deviceConnected, this, [this](const VideoCaptureDeviceInfo& device) {
        // A returning device stops being lost before the list is taken again.
        lostDevices_.removeIf([&](const VideoCaptureDeviceInfo& lost) { return lost.id == device.id; });
        takeKnownDevices();
    });
    connect(&backend_, &CaptureBackend::deviceDisconnected, this, [this](const VideoCaptureDeviceInfo& device) {
        // Only the first disconnect of an id is recorded, so lostDevices() holds no duplicates and
        // keeps its first-lost order.
        if (std::none_of(lostDevices_.begin(), lostDevices_.end(),
                         [&](const VideoCaptureDeviceInfo& lost) { return lost.id == device.id; }))
            lostDevices_.append(device);
        takeKnownDevices();
    });
}

void VideoCaptureDeviceDiscovery::takeKnownDevices()
{
    // Example: a refresh taken as generation 3 is still looking when a device connects; this makes
    // the generation 4, so that refresh's answer for 3 is discarded.
    ++generation_;  // a refresh still looking began before this change
    QList<VideoCaptureDeviceInfo> devices;
    for (const auto& device : backend_.knownDevices())
        devices.append(device.info);
    availableDevices_ = std::move(devices);
    Q_EMIT availableDevicesChanged();
}

void VideoCaptureDeviceDiscovery::refreshDevices()
{
    // The counter goes up on every call and down on every answer, stale or not, so isRefreshing()
    // holds while any call is outstanding.
    const quint64 generation = ++generation_;
    ++refreshing_;
    backend_.listDevices([self = QPointer(this), generation](std::vector<CaptureDevice> found,
                                                             CaptureAuthorization status) {
        // The object may be destroyed before the backend answers; the answer is then ignored.
        if (!self)
            return;
        --self->refreshing_;
        if (generation != self->generation_)
            return;
        QList<VideoCaptureDeviceInfo> devices;
        for (const auto& device : found)
            devices.append(device.info);
        self->availableDevices_ = std::move(devices);
        // Devices found again are no longer lost.
        for (const VideoCaptureDeviceInfo& device : std::as_const(self->availableDevices_))
            self->lostDevices_.removeIf([&](const VideoCaptureDeviceInfo& lost) { return lost.id == device.id; });
        // A backend that cannot tell yet leaves what an answer decided.
        if (status != CaptureAuthorization::notDetermined && status != self->authorizationStatus_)
            self->setAuthorizationStatus(status);
        Q_EMIT self->availableDevicesChanged();
    });
}

void VideoCaptureDeviceDiscovery::requestAccess(std::function<void(bool granted)> answer)
{
    // A decided permission is answered at once without asking the backend; only notDetermined goes
    // on to backend_.requestAccess.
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
    // answer still runs when the object is gone, but the object's state is only updated while it
    // lives.
    backend_.requestAccess([self = QPointer(this), answer = std::move(answer)](bool granted) {
        if (self) {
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
