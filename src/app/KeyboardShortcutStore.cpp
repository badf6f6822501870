/*
 * Keeps the customised-shortcuts document in the user defaults under one key. A value is written
 * with setData and an absent one removes the key; save reports whether that defaults call
 * succeeded.
 */
#include "app/KeyboardShortcutStore.h"

#include "platform/UserDefaults.h"

namespace tv::app {

std::optional<QByteArray> UserDefaultsShortcutStore::load() { return defaults_.dataValue(QString::fromLatin1(kKey)); }

bool UserDefaultsShortcutStore::save(const std::optional<QByteArray>& data)
{
    const QString key = QString::fromLatin1(kKey);
    return data ? defaults_.setData(key, *data).ok() : defaults_.remove(key).ok();
}

}  // namespace tv::app
