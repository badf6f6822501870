/*
 * Turns a device list's API and device names into uids and non-zero 32-bit ids. A uid counts
 * namesakes under one API in list order, and an id is FNV-1a of the uid's UTF-8 text.
 * assignAudioDeviceIds walks the list once and moves an id that an earlier device already holds to
 * the next free one.
 */
#include "platform/AudioDeviceId.h"

#include <QHash>
#include <QSet>

namespace tv::platform {

namespace {

constexpr quint32 kFnvOffsetBasis = 2166136261u;
constexpr quint32 kFnvPrime = 16777619u;
constexpr quint32 kIdForZeroHash = 1;

// After the largest quint32 the step wraps to 1 rather than 0, because 0 stays free for no device.
quint32 nextNonZero(quint32 id) { return id + 1 == 0 ? 1 : id + 1; }

}  // namespace

quint32 fnv1a32(QByteArrayView bytes)
{
    quint32 hash = kFnvOffsetBasis;
    for (const char byte : bytes) {
        hash ^= static_cast<quint8>(byte);
        hash *= kFnvPrime;
    }
    return hash;
}

quint32 audioDeviceIdForUid(QStringView uid)
{
    const quint32 hash = fnv1a32(uid.toUtf8());
    return hash == 0 ? kIdForZeroHash : hash;
}

QString audioDeviceUid(QStringView apiName, QStringView deviceName, int occurrence)
{
    QString uid = apiName.toString() + u':' + deviceName.toString();
    if (occurrence > 1)
        uid += u'#' + QString::number(occurrence);
    return uid;
}

void assignAudioDeviceIds(AudioDeviceList& devices)
{
    QHash<QString, int> seenNames;  // "<api>:<name>" → devices so far
    QSet<quint32> usedIds;
    for (AudioDeviceInfo& device : devices) {
        // The key is the uid without a suffix, so two "pulse:Speakers" devices count 1 and 2 and
        // get "pulse:Speakers" and "pulse:Speakers#2".
        const int occurrence = ++seenNames[audioDeviceUid(device.apiName, device.name, 1)];
        device.uid = audioDeviceUid(device.apiName, device.name, occurrence);
        quint32 id = audioDeviceIdForUid(device.uid);
        // When hashes collide, the later device in list order takes the next free id.
        while (usedIds.contains(id))
            id = nextNonZero(id);
        usedIds.insert(id);
        device.id = id;
    }
}

}  // namespace tv::platform
