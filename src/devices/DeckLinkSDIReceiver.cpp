#include "devices/DeckLinkSDIReceiver.h"

#include "media/PixelBuffer.h"
#include "output/DeckLinkSDIManager.h"

namespace tv::devices {

DeckLinkSDIReceiver::DeckLinkSDIReceiver(output::DeckLinkSDIManager* manager) : manager_(manager) {}

bool DeckLinkSDIReceiver::isAvailable() const
{
    return manager_ && manager_->isDeckLinkAvailable();
}

void DeckLinkSDIReceiver::takeFrame(std::shared_ptr<media::PixelBuffer> frame)
{
    if (manager_)
        manager_->pushFrame(std::move(frame));
}

}  // namespace tv::devices
