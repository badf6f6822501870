/*
 * Classifies audio devices by name, uid and transport code, and cuts a platform device list down
 * to named output devices. kindLabel tests in a fixed order, so a device matching several marks
 * gets the first: the networked-audio marks, then HDMI, DisplayPort, USB and built-in names.
 */
#include "audio/AudioDeviceInfo.h"

#include <QStringList>

namespace tv::audio {

namespace {

bool containsAny(const QString& text, const QStringList& needles)
{
    for (const QString& needle : needles) {
        if (text.contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}  // namespace

bool AudioDeviceInfo::isDante() const
{
    // Built once, on the first call; the uid is searched with fewer marks than the name.
    static const QStringList kNameMarks{QStringLiteral("Dante"), QStringLiteral("DVS"), QStringLiteral("Audinate")};
    static const QStringList kUidMarks{QStringLiteral("Dante"), QStringLiteral("Audinate")};
    return containsAny(name, kNameMarks) || containsAny(uid, kUidMarks);
}

QString AudioDeviceInfo::kindLabel() const
{
    const auto named = [this](const char* mark) { return name.contains(QLatin1String(mark), Qt::CaseInsensitive); };
    if (isDante())
        return QStringLiteral("Dante AoIP");
    // A transport code or a name is enough, so a device whose code is 0 but is named "HDMI 2"
    // still reads as HDMI.
    if (transportType == kTransportTypeHDMI || named("HDMI"))
        return QStringLiteral("HDMI");
    if (transportType == kTransportTypeDisplayPort || named("DisplayPort"))
        return QStringLiteral("DP");
    if (transportType == kTransportTypeUSB || named("USB"))
        return QStringLiteral("USB");
    if (named("Built-in") || named("Speakers"))
        return QStringLiteral("Built-in");
    return QStringLiteral("Hardware Output");
}

std::vector<AudioDeviceInfo> outputDevicesFrom(const platform::AudioDeviceList& devices)
{
    std::vector<AudioDeviceInfo> outputs;
    for (const platform::AudioDeviceInfo& device : devices) {
        // Entries with id 0, with no output or without a name are skipped.
        if (device.id == 0 || !device.hasOutput() || device.name.isEmpty())
            continue;
        // transportType is left 0 here, so kindLabel rests on the name and uid for these devices.
        outputs.push_back(AudioDeviceInfo{device.id, device.name, 0, device.uid});
    }
    return outputs;
}

std::vector<AudioDeviceInfo> availableOutputDevices(platform::AudioDeviceListSource& source)
{
    auto devices = source.devices();
    // A list that cannot be read gives the same empty result as one with no outputs.
    if (!devices)
        return {};
    return outputDevicesFrom(*devices);
}

}  // namespace tv::audio
