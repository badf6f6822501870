#pragma once
// The one list of audio output devices that the tone generator, the master
// audio settings and the device pickers share, and the badge each device
// shows. Made afresh from the audio backend's device list on every call.
// Plain values and functions; any non-real-time thread.

#include "platform/AudioDeviceListSource.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace tv::audio {

// A four-character transport code, first character in the high byte.
[[nodiscard]] constexpr quint32 fourCharCode(char a, char b, char c, char d)
{
    return (quint32(quint8(a)) << 24) | (quint32(quint8(b)) << 16) | (quint32(quint8(c)) << 8) | quint32(quint8(d));
}

inline constexpr quint32 kTransportTypeHDMI = fourCharCode('h', 'd', 'm', 'i');
inline constexpr quint32 kTransportTypeDisplayPort = fourCharCode('d', 'p', 'r', 't');
inline constexpr quint32 kTransportTypeUSB = fourCharCode('u', 's', 'b', ' ');

struct AudioDeviceInfo {
    quint32 id = 0;             // the platform layer's stable device id; never 0 in a list
    QString name;
    quint32 transportType = 0;  // 0: not known (the Linux audio systems do not tell it)
    QString uid;                // the platform layer's persistent device uid

    // Dante, DVS or Audinate in the name, or Dante or Audinate in the uid,
    // in any case.
    [[nodiscard]] bool isDante() const;
    // "Dante AoIP", "HDMI", "DP", "USB", "Built-in" or "Hardware Output".
    [[nodiscard]] QString kindLabel() const;

    friend bool operator==(const AudioDeviceInfo&, const AudioDeviceInfo&) = default;
};

// Every device of `source` that can play and has a name, in the audio
// system's order; empty when the list cannot be read.
[[nodiscard]] std::vector<AudioDeviceInfo> availableOutputDevices(platform::AudioDeviceListSource& source);

// The same for an already read platform list.
[[nodiscard]] std::vector<AudioDeviceInfo> outputDevicesFrom(const platform::AudioDeviceList& devices);

}  // namespace tv::audio
