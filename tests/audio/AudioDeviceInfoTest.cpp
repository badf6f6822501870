// The shared list of output devices and the badge of each device, from a
// device list a test sets at will.

#include "audio/AudioDeviceInfo.h"
#include "audio/ToneGeneratorEngine.h"
#include "platform/AudioDeviceId.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using tv::audio::AudioDeviceInfo;
using tv::audio::fourCharCode;
using tv::audio::kTransportTypeDisplayPort;
using tv::audio::kTransportTypeHDMI;
using tv::audio::kTransportTypeUSB;
using tv::audio::ToneGeneratorEngine;

namespace {

// A device source under the test's control: devices() returns the failure message as a failed
// result when one is set, and otherwise returns the list.
class ListedDevices final : public tv::platform::AudioDeviceListSource {
public:
    tv::model::Result<tv::platform::AudioDeviceList> devices() override
    {
        if (failure)
            return tv::model::fail(*failure);
        return list;
    }

    tv::platform::AudioDeviceList list;
    std::optional<QString> failure;
};

// Builds an "alsa" device with the given name and channel counts; the id and uid stay at their
// defaults until assignAudioDeviceIds runs.
tv::platform::AudioDeviceInfo device(const char* name, int outputs, int inputs)
{
    tv::platform::AudioDeviceInfo info;
    info.name = QString::fromUtf8(name);
    info.apiName = QStringLiteral("alsa");
    info.outputChannels = outputs;
    info.inputChannels = inputs;
    return info;
}

}  // namespace

TEST(AudioDeviceList, ListsEveryNamedDeviceThatCanPlayInTheSystemsOrder)
{
    ListedDevices source;
    source.list = {device("HDA Intel PCH: HDMI 0", 2, 0), device("USB Microphone", 0, 1),
                   device("Focusrite Scarlett", 2, 2), device("", 2, 0), device("Dante Virtual Soundcard", 64, 64)};
    // Gives every entry an id and a uid; the checks below require each listed id to be nonzero.
    tv::platform::assignAudioDeviceIds(source.list);

    const std::vector<AudioDeviceInfo> listed = ToneGeneratorEngine::availableOutputDevices(source);
    ASSERT_EQ(listed.size(), 3U);
    const tv::platform::AudioDeviceInfo* expected[] = {&source.list[0], &source.list[2], &source.list[4]};
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].id, expected[i]->id);
        EXPECT_NE(listed[i].id, 0U);
        EXPECT_EQ(listed[i].name, expected[i]->name);
        EXPECT_EQ(listed[i].uid, expected[i]->uid);
        EXPECT_EQ(listed[i].transportType, 0U);  // the Linux audio systems do not tell it
    }
    // The uid is the API name and the device name joined by a colon.
    EXPECT_EQ(listed[1].uid, QStringLiteral("alsa:Focusrite Scarlett"));
}

TEST(AudioDeviceList, IsEmptyWithoutAudioHardwareOrWhenTheListCannotBeRead)
{
    ListedDevices source;
    // An empty source list gives an empty result.
    EXPECT_TRUE(ToneGeneratorEngine::availableOutputDevices(source).empty());
    source.list = {device("Speakers", 2, 0)};
    tv::platform::assignAudioDeviceIds(source.list);
    // A failed read yields an empty list rather than an error, even though a device is set.
    source.failure = QStringLiteral("Could not list the ALSA audio devices: no server");
    EXPECT_TRUE(ToneGeneratorEngine::availableOutputDevices(source).empty());
}

TEST(AudioDeviceList, KeepsADeviceWithoutAUidAndDropsOneWithIdZero)
{
    ListedDevices source;
    source.list = {device("Line Out", 2, 0), device("Ghost", 2, 0)};
    // The id is set by hand without assignAudioDeviceIds, so the uid stays empty, and the device
    // is still listed.
    source.list[0].id = 7;  // uid left empty
    // A device with id zero is dropped.
    source.list[1].id = 0;
    const std::vector<AudioDeviceInfo> listed = tv::audio::availableOutputDevices(source);
    ASSERT_EQ(listed.size(), 1U);
    // The four fields are id, name, transport type and uid.
    EXPECT_EQ(listed[0], (AudioDeviceInfo{7, QStringLiteral("Line Out"), 0, QString()}));
}

TEST(AudioDeviceList, BadgeFollowsTheFirstRuleThatHolds)
{
    struct Case {
        const char* name;
        quint32 transport;
        const char* uid;
        bool dante;
        const char* badge;
    };
    // The rows are ordered by rule. Dante matches on the name or, case-insensitively, on "dante"
    // or "audinate" in the uid; "DVS" counts only in the name. HDMI wins over USB, and DisplayPort
    // can come from the transport or from the name. A name such as "Dan Tee" is not Dante, and an
    // unknown transport code falls through to Hardware Output.
    const Case cases[] = {
        {"Dante Virtual Soundcard", 0, "", true, "Dante AoIP"},
        {"my dvs output", kTransportTypeUSB, "", true, "Dante AoIP"},  // lower-case DVS, whatever the transport
        {"AVIO USB", kTransportTypeUSB, "alsa:audinate-avio", true, "Dante AoIP"},
        {"Network Out", 0, "jack:DANTE-tx", true, "Dante AoIP"},
        {"Audinate Brooklyn", 0, "", true, "Dante AoIP"},
        {"USB HDMI Capture", kTransportTypeUSB, "", false, "HDMI"},  // HDMI before USB
        {"LG Monitor", kTransportTypeHDMI, "", false, "HDMI"},
        {"Monitor", kTransportTypeDisplayPort, "", false, "DP"},
        {"Studio displayport audio", 0, "", false, "DP"},
        {"Scarlett 2i2", kTransportTypeUSB, "", false, "USB"},
        {"usb audio codec", 0, "", false, "USB"},
        {"Built-in Output", 0, "", false, "Built-in"},
        {"MacBook Pro Speakers", 0, "", false, "Built-in"},
        {"HDA Intel PCH: ALC257 Analog", 0, "", false, "Hardware Output"},
        {"Thunderbolt Interface", fourCharCode('t', 'h', 'u', 'n'), "", false, "Hardware Output"},
        {"Dan Tee", 0, "alsa:Dan Tee", false, "Hardware Output"},
        {"Analog", 0, "DVS-uid", false, "Hardware Output"},  // DVS counts only in the name
    };
    for (const Case& c : cases) {
        // The id is a fixed 1 because only the name, transport and uid decide the badge.
        const AudioDeviceInfo info{1, QString::fromUtf8(c.name), c.transport, QString::fromUtf8(c.uid)};
        EXPECT_EQ(info.isDante(), c.dante) << c.name;
        EXPECT_EQ(info.kindLabel(), QString::fromUtf8(c.badge)) << c.name;
    }
}

// The constants must equal fourCharCode packing, with the first character in the most significant
// byte.
TEST(AudioDeviceList, TransportCodesAreFourCharactersFirstInTheHighByte)
{
    EXPECT_EQ(kTransportTypeHDMI, 0x68646D69U);
    EXPECT_EQ(kTransportTypeDisplayPort, 0x64707274U);
    EXPECT_EQ(kTransportTypeUSB, 0x75736220U);
}
