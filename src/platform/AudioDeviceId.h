#pragma once
// Stable device ids. The audio systems number their devices by position,
// and those numbers shift whenever a device comes or goes; a saved choice of
// output must survive that and a restart. So a device's id is the 32-bit
// FNV-1a hash of its uid ("<api>:<name>", with "#<n>" for the n-th device of
// the same name under one API), with 0 kept free to mean "no device".
// Plain functions; any thread.

#include "platform/AudioDeviceInfo.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace tv::platform {

inline constexpr quint32 kNoAudioDevice = 0;

// 32-bit FNV-1a of `bytes`, exactly as published (no remapping).
[[nodiscard]] quint32 fnv1a32(QByteArrayView bytes);

// The id for a uid: the FNV-1a hash of its UTF-8 text; a hash of 0 becomes 1.
[[nodiscard]] quint32 audioDeviceIdForUid(QStringView uid);

// `occurrence` counts devices of the same name under one API from 1 in
// list order; only the second and later ones carry a "#<n>" suffix, so a
// lone device keeps its id when a namesake comes or goes after it.
[[nodiscard]] QString audioDeviceUid(QStringView apiName, QStringView deviceName, int occurrence);

// Gives every device of the list its uid and id from its apiName and name.
// Two different uids whose hashes meet (rare) are told apart by moving the
// later one to the next free non-zero id.
void assignAudioDeviceIds(AudioDeviceList& devices);

}  // namespace tv::platform
