/*
 * Keeps a sorted list of other programs' frame-sharing servers and rebuilds it from the backend's
 * directory at construction and after every directory event, signalling each rebuild.
 * listedServers is the pure rule and refreshServers applies it to the backend's current servers;
 * observation_ holds the directory subscription for the object's life.
 */
#include "devices/frameshare/SyphonServerDiscovery.h"

#include "platform/FrameShare.h"

#include <algorithm>

namespace tv::devices {

SyphonServerDiscovery& SyphonServerDiscovery::shared()
{
    static auto* discovery = new SyphonServerDiscovery(platform::FrameShare::system());  // lives for the process
    return *discovery;
}

SyphonServerDiscovery::SyphonServerDiscovery(std::shared_ptr<platform::FrameShare> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend))
{
    // Filled before observing, so availableServers is already valid after construction even if no
    // directory event ever arrives.
    refreshServers();
    observation_ = backend_->directory().observe(
        this, [this](platform::FrameShare::DirectoryEvent, const platform::FrameShareDescription&) { refreshServers(); });
}

SyphonServerDiscovery::~SyphonServerDiscovery() = default;

std::vector<SyphonServerInfo>
SyphonServerDiscovery::listedServers(const std::vector<platform::FrameShareDescription>& descriptions)
{
    const QString own = QString::fromLatin1(kOwnServerName);
    std::vector<SyphonServerInfo> list;
    for (const auto& description : descriptions) {
        SyphonServerInfo info = SyphonServerInfo::fromDescription(description);
        // Either field matching is enough, so a server that only carries the own name under
        // another program is also left out.
        if (info.appName == own || info.name == own)
            continue;
        list.push_back(std::move(info));
    }
    std::stable_sort(list.begin(), list.end(), [](const SyphonServerInfo& a, const SyphonServerInfo& b) {
        return compareNaturally(a.displayName(), b.displayName()) < 0;
    });
    return list;
}

void SyphonServerDiscovery::refreshServers()
{
    availableServers_ = listedServers(backend_->directory().servers());
    Q_EMIT availableServersChanged();
}

}  // namespace tv::devices
