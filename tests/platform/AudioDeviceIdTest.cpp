/*
 * Tests the device identity helpers: FNV-1a hashing, uids of the form api:name, ids derived from
 * those uids, and lookups over a device list. The second and later namesakes get a #n suffix on
 * their uid. An id depends on the uid, not on list position, so removing an earlier device leaves
 * the others' ids unchanged. assignAudioDeviceIds fills uid and id for a whole list and keeps ids
 * distinct even when two uids hash alike. A zero hash is moved to one, since zero stands for no
 * device.
 */
#include "platform/AudioDeviceId.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace tv::platform;

namespace {

// Builds a two-channel output device with no uid or id yet; assignAudioDeviceIds fills those in.
AudioDeviceInfo device(const char* apiName, const char* name)
{
    AudioDeviceInfo info;
    info.apiName = QString::fromUtf8(apiName);
    info.name = QString::fromUtf8(name);
    info.outputChannels = 2;
    return info;
}

// Returns a pointer into the list for the device with that uid, or null when none matches; the
// pointer holds only while the list is unchanged.
const AudioDeviceInfo* named(const AudioDeviceList& devices, const QString& uid)
{
    for (const AudioDeviceInfo& info : devices) {
        if (info.uid == uid)
            return &info;
    }
    return nullptr;
}

}  // namespace

TEST(AudioDeviceId, Fnv1aMatchesThePublishedValues)
{
    struct Case {
        const char* text;
        quint32 hash;
    };
    // The empty string's hash is the offset basis itself, since no byte is mixed in.
    const Case cases[] = {
        {"", 0x811c9dc5u},
        {"a", 0xe40c292cu},
        {"foobar", 0xbf9cf968u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnv1a32(QByteArrayView(c.text)), c.hash) << c.text;
}

TEST(AudioDeviceId, AHashOfZeroBecomesOneBecauseZeroMeansNoDevice)
{
    const QString uid = QStringLiteral("null:78b1lh");  // FNV-1a of this text is 0
    // The precondition is asserted, so a changed hash function fails here rather than letting the
    // next check pass by chance.
    ASSERT_EQ(fnv1a32(uid.toUtf8()), 0u);
    EXPECT_EQ(audioDeviceIdForUid(uid), 1u);
}

TEST(AudioDeviceId, UidNamesApiAndDeviceAndCountsNamesakesFromTheSecond)
{
    // A count of 1 adds no suffix; from 2 on, #count is appended.
    EXPECT_EQ(audioDeviceUid(u"jack", u"system", 1), QStringLiteral("jack:system"));
    EXPECT_EQ(audioDeviceUid(u"alsa", u"USB Audio", 2), QStringLiteral("alsa:USB Audio#2"));
}

TEST(AudioDeviceId, IdsStayTheSameWhenAnEarlierDeviceGoes)
{
    // Built-in leaves the list, and the two devices that stay must keep the ids they had in the
    // longer list.
    AudioDeviceList before{device("alsa", "Built-in"), device("alsa", "USB Interface"), device("alsa", "HDMI 0")};
    AudioDeviceList after{device("alsa", "USB Interface"), device("alsa", "HDMI 0")};
    assignAudioDeviceIds(before);
    assignAudioDeviceIds(after);
    for (const AudioDeviceInfo& info : after) {
        const AudioDeviceInfo* earlier = named(before, info.uid);
        ASSERT_NE(earlier, nullptr) << info.uid.toStdString();
        EXPECT_EQ(info.id, earlier->id) << info.uid.toStdString();
        // The id equals the id derived from the uid alone, so list position plays no part.
        EXPECT_EQ(info.id, audioDeviceIdForUid(info.uid));
        EXPECT_NE(info.id, kNoAudioDevice);
    }
}

TEST(AudioDeviceId, NamesakesAndOtherApisGetTheirOwnIds)
{
    // Two same-named devices on one API and one on another. The second alsa device gets #2, while
    // the pulse device has no suffix because namesakes are counted per API.
    AudioDeviceList devices{device("alsa", "USB Audio"), device("alsa", "USB Audio"), device("pulse", "USB Audio")};
    assignAudioDeviceIds(devices);
    EXPECT_EQ(devices[0].uid, QStringLiteral("alsa:USB Audio"));
    EXPECT_EQ(devices[1].uid, QStringLiteral("alsa:USB Audio#2"));
    EXPECT_EQ(devices[2].uid, QStringLiteral("pulse:USB Audio"));
    const std::set<quint32> ids{devices[0].id, devices[1].id, devices[2].id};
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(kNoAudioDevice), 0u);
}

TEST(AudioDeviceId, DifferentDevicesWhoseHashesMeetStillGetDifferentIds)
{
    // These two uids have the same FNV-1a hash.
    AudioDeviceList devices{device("alsa", "Device 232789"), device("alsa", "Device 429192")};
    // Precondition: both uids map to the same id.
    ASSERT_EQ(audioDeviceIdForUid(u"alsa:Device 232789"), audioDeviceIdForUid(u"alsa:Device 429192"));
    assignAudioDeviceIds(devices);
    // The first device in the list keeps the hash-derived id; the later one is moved to another
    // id, which is not zero.
    EXPECT_EQ(devices[0].id, audioDeviceIdForUid(u"alsa:Device 232789"));
    EXPECT_NE(devices[1].id, devices[0].id);
    EXPECT_NE(devices[1].id, kNoAudioDevice);
}

TEST(AudioDeviceInfo, DefaultOutputIsTheMarkedPlayableDeviceElseTheFirstPlayable)
{
    AudioDeviceInfo microphone = device("alsa", "Mic");
    microphone.outputChannels = 0;
    microphone.inputChannels = 1;
    microphone.isDefaultOutput = true;  // a wrong mark on a device that cannot play
    AudioDeviceInfo speakers = device("alsa", "Speakers");
    AudioDeviceInfo usb = device("alsa", "USB");

    AudioDeviceList unmarked{microphone, speakers, usb};
    assignAudioDeviceIds(unmarked);
    // Mic is marked as the default but has no output channels, so it is passed over and the first
    // playable device, Speakers, is chosen.
    ASSERT_TRUE(defaultOutputDeviceOf(unmarked));
    EXPECT_EQ(defaultOutputDeviceOf(unmarked)->name, QStringLiteral("Speakers"));
    // Only devices with output channels count as outputs, and only Mic, with one input channel,
    // counts as an input.
    EXPECT_EQ(outputDevicesOf(unmarked).size(), 2u);
    ASSERT_EQ(inputDevicesOf(unmarked).size(), 1u);
    EXPECT_EQ(inputDevicesOf(unmarked).front().name, QStringLiteral("Mic"));

    usb.isDefaultOutput = true;
    AudioDeviceList marked{microphone, speakers, usb};
    // A mark on a playable device wins over list order.
    EXPECT_EQ(defaultOutputDeviceOf(marked)->name, QStringLiteral("USB"));

    // A list with no playable device has no default output.
    EXPECT_FALSE(defaultOutputDeviceOf(AudioDeviceList{microphone}));
    // Looking up kNoAudioDevice finds nothing.
    EXPECT_FALSE(findAudioDevice(unmarked, kNoAudioDevice));
    EXPECT_EQ(findAudioDevice(unmarked, unmarked[2].id)->name, QStringLiteral("USB"));
}
