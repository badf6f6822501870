/*
 * Turns one directory description into a list entry, with a default name and a fallback id when
 * the description lacks them, and builds the label shown in lists.
 */
#include "devices/frameshare/SyphonServerInfo.h"

namespace tv::devices {

SyphonServerInfo SyphonServerInfo::fromDescription(const platform::FrameShareDescription& description)
{
    SyphonServerInfo info;
    info.name = description.name.isEmpty() ? QString::fromLatin1(kUnnamedServer) : description.name;
    info.appName = description.appName;
    info.uuid = description.uuid;
    // For example appName "Cam", name "Main" and no uuid give the id "Cam-Main".
    info.id = info.uuid.isEmpty() ? info.appName + QLatin1Char('-') + info.name : info.uuid;
    info.rawDescription = description.raw;
    return info;
}

QString SyphonServerInfo::displayName() const
{
    return appName.isEmpty() ? name : appName + QStringLiteral(" - ") + name;
}

}  // namespace tv::devices
