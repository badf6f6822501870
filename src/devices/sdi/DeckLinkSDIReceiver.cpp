#include "devices/sdi/DeckLinkSDIReceiver.h"

#include "media/PixelBuffer.h"
#include "output/DeckLinkFrameHandOff.h"
#include "output/DeckLinkSDIManager.h"

namespace tv::devices {

DeckLinkSDIReceiver::DeckLinkSDIReceiver(output::DeckLinkSDIManager& manager) : handOff_(manager.frameHandOff()) {}

bool DeckLinkSDIReceiver::isAvailable() const
{
    const std::shared_ptr<output::DeckLinkFrameHandOff> handOff = handOff_.lock();
    return handOff && handOff->isAvailable();
}

void DeckLinkSDIReceiver::takeFrame(std::shared_ptr<media::PixelBuffer> frame)
{
    if (const std::shared_ptr<output::DeckLinkFrameHandOff> handOff = handOff_.lock())
        handOff->push(std::move(frame));
}

}  // namespace tv::devices
