/*
 * Holds the process's single frame-sharing switch mirror, which is true until set. Reads the
 * stored switch, where a missing or non-boolean value gives true.
 */
#include "devices/frameshare/SyphonOutputEnabledMirror.h"

#include "platform/UserDefaults.h"

namespace tv::devices {

FlagMirror& syphonOutputEnabledMirror()
{
    static FlagMirror mirror(true);
    return mirror;
}

bool storedSyphonOutputEnabled(const platform::UserDefaults& defaults)
{
    return defaults.boolValue(QLatin1String(kSyphonOutputEnabledKey)).value_or(true);
}

void loadSyphonOutputEnabledMirror(const platform::UserDefaults& defaults)
{
    syphonOutputEnabledMirror().set(storedSyphonOutputEnabled(defaults));
}

}  // namespace tv::devices
