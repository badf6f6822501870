/*
 * Hashes all five fields operator== compares, so equal values hash equal.
 */
#include "devices/capture/VideoCaptureDeviceInfo.h"

namespace tv::devices {

std::size_t qHash(const VideoCaptureDeviceInfo& info, std::size_t seed)
{
    return qHashMulti(seed, info.id, info.name, info.modelID, info.isConnected, info.isSuspended);
}

}  // namespace tv::devices
