#pragma once
// Frame sharing over PipeWire: the video nodes of the PipeWire registry.
// SyphonServerDiscovery: the frame-sharing servers of other programs, as
// the media browser's live tab and the compositor's clip inspector offer
// them. Follows the frame-sharing directory: every announce, retire and
// update rebuilds the list. Our own server ("Tessaro Vanta" as its name or
// its program's name) is never listed.
//
// Main thread.

#include "devices/frameshare/SyphonServerInfo.h"

#include <QObject>

#include <memory>
#include <vector>

namespace tv::platform {
class FrameShare;
}

namespace tv::devices {

class SyphonServerDiscovery final : public QObject {
    Q_OBJECT

public:
    // The name under which this program's own server is announced.
    static constexpr char kOwnServerName[] = "Tessaro Vanta";

    // The process's discovery on the system backend, made on first use.
    [[nodiscard]] static SyphonServerDiscovery& shared();

    // Lists `backend`'s servers at once and follows its directory.
    explicit SyphonServerDiscovery(std::shared_ptr<platform::FrameShare> backend, QObject* parent = nullptr);
    ~SyphonServerDiscovery() override;

    // Sorted by displayName, naturally; equal names keep directory order.
    [[nodiscard]] const std::vector<SyphonServerInfo>& availableServers() const { return availableServers_; }

    // Rebuilds the list from the directory; announces a change every time.
    void refreshServers();

    // The list rule on its own: own server left out, sorted stably.
    [[nodiscard]] static std::vector<SyphonServerInfo>
    listedServers(const std::vector<platform::FrameShareDescription>& descriptions);

Q_SIGNALS:
    void availableServersChanged();

private:
    std::shared_ptr<platform::FrameShare> backend_;
    std::shared_ptr<void> observation_;
    std::vector<SyphonServerInfo> availableServers_;
};

}  // namespace tv::devices
