#pragma once
// DeckLinkSDIReceiver: the SDI output manager as the SDI sink's receiver:
// available while a card is initialised, frames pushed to the card.
//
// Threads: main thread (as the manager).

#include "devices/OutputSinkReceiver.h"

#include <QPointer>

namespace tv::output {
class DeckLinkSDIManager;
}

namespace tv::devices {

class DeckLinkSDIReceiver final : public OutputSinkReceiver {
public:
    // Held weakly: once the manager is gone the receiver is unavailable.
    explicit DeckLinkSDIReceiver(output::DeckLinkSDIManager* manager);

    [[nodiscard]] bool isAvailable() const override;
    void takeFrame(std::shared_ptr<media::PixelBuffer> frame) override;

private:
    QPointer<output::DeckLinkSDIManager> manager_;
};

}  // namespace tv::devices
