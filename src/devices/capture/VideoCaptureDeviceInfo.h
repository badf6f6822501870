#pragma once
// One video capture device as the last refresh saw it: what the device
// picker lists and what a capture input is given (`id`). Plain value; any
// thread.

#include <QHashFunctions>
#include <QString>

#include <cstddef>

namespace tv::devices {

struct VideoCaptureDeviceInfo {
    QString id;       // stable device identifier; the identity in lists
    QString name;     // the name the operator sees
    QString modelID;  // the driver's name on Linux
    bool isConnected = false;
    bool isSuspended = false;

    friend bool operator==(const VideoCaptureDeviceInfo&, const VideoCaptureDeviceInfo&) = default;
};

// Combines the five fields in their order.
[[nodiscard]] std::size_t qHash(const VideoCaptureDeviceInfo& info, std::size_t seed = 0);

}  // namespace tv::devices
