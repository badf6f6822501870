#include "platform/PipeWireDirectory.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>

namespace tv::platform {

std::vector<FrameShareDescription> PipeWireDirectory::servers() const
{
    std::lock_guard guard(lock_);
    std::vector<FrameShareDescription> list;
    list.reserve(nodes_.size());
    for (const auto& node : nodes_)
        list.push_back(node.second);
    return list;
}

std::shared_ptr<void> PipeWireDirectory::observe(QObject* context, FrameShare::DirectoryObserver observer)
{
    auto callback = std::make_shared<FrameShare::DirectoryObserver>(std::move(observer));
    std::lock_guard guard(lock_);
    observers_.push_back({context, callback});
    return callback;
}

void PipeWireDirectory::put(std::uint32_t id, const FrameShareDescription& description)
{
    FrameShare::DirectoryEvent event = FrameShare::DirectoryEvent::announce;
    {
        std::lock_guard guard(lock_);
        auto found = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n.first == id; });
        if (found != nodes_.end()) {
            if (found->second == description)
                return;
            found->second = description;
            event = FrameShare::DirectoryEvent::update;
        } else {
            nodes_.emplace_back(id, description);
        }
    }
    notify(event, description);
}

void PipeWireDirectory::remove(std::uint32_t id)
{
    FrameShareDescription gone;
    {
        std::lock_guard guard(lock_);
        auto found = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n.first == id; });
        if (found == nodes_.end())
            return;
        gone = found->second;
        nodes_.erase(found);
    }
    notify(FrameShare::DirectoryEvent::retire, gone);
}

void PipeWireDirectory::notify(FrameShare::DirectoryEvent event, const FrameShareDescription& description)
{
    std::vector<DirectoryObserverEntry> observers;
    {
        std::lock_guard guard(lock_);
        std::erase_if(observers_, [](const DirectoryObserverEntry& o) { return !o.context || o.callback.expired(); });
        observers = observers_;
    }
    for (const auto& observer : observers) {
        std::weak_ptr<FrameShare::DirectoryObserver> weak = observer.callback;
        QMetaObject::invokeMethod(
            observer.context.data(),
            [weak, event, description] {
                if (auto callback = weak.lock())
                    (*callback)(event, description);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace tv::platform
