#pragma once
// SDI output through the SdiDevice seam: the SDI sink's receiver.
// DeckLinkSDIReceiver: the SDI output manager as the SDI sink's receiver:
// available while a card is initialised; each frame is converted and
// scheduled by the manager's frame hand-off on the sink's queue.
//
// Threads: made on the manager's (main) thread; then as OutputSinkReceiver.

#include "devices/OutputSinkReceiver.h"

#include <memory>

namespace tv::output {
class DeckLinkFrameHandOff;
class DeckLinkSDIManager;
}  // namespace tv::output

namespace tv::devices {

class DeckLinkSDIReceiver final : public OutputSinkReceiver {
public:
    // Holds the manager's hand-off weakly: once the manager is gone the
    // receiver is unavailable.
    explicit DeckLinkSDIReceiver(output::DeckLinkSDIManager& manager);

    [[nodiscard]] bool isAvailable() const override;
    void takeFrame(std::shared_ptr<media::PixelBuffer> frame) override;

private:
    std::weak_ptr<output::DeckLinkFrameHandOff> handOff_;
};

}  // namespace tv::devices
