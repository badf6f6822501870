#pragma once
// PipeWireDirectory: the frame-sharing directory of PipeWireFrameShare, the
// registry's video source nodes as the backend's connection reports them,
// in the order they were announced. Observers are told on their context's
// thread, queued.
//
// Threads: servers() and observe() from any thread; put() and remove() on
// the PipeWire loop thread (or under the loop lock).

#include "platform/DirectoryObserverEntry.h"
#include "platform/FrameShare.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QObject;

namespace tv::platform {

class PipeWireDirectory final : public FrameShare::Directory {
public:
    std::vector<FrameShareDescription> servers() const override;
    std::shared_ptr<void> observe(QObject* context, FrameShare::DirectoryObserver observer) override;

    // Loop thread. Announces a new node, updates one whose description
    // changed; an unchanged one says nothing.
    void put(std::uint32_t id, const FrameShareDescription& description);
    // Retires a node it lists.
    void remove(std::uint32_t id);

private:
    void notify(FrameShare::DirectoryEvent event, const FrameShareDescription& description);

    mutable std::mutex lock_;
    std::vector<std::pair<std::uint32_t, FrameShareDescription>> nodes_;  // guarded by lock_; announcement order
    std::vector<DirectoryObserverEntry> observers_;                        // guarded by lock_
};

}  // namespace tv::platform
