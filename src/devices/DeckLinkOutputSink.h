#pragma once
// DeckLinkOutputSink: the SDI sink. Sends the output bound to SDI (the
// routing's deckLinkBoundOutputIndex) to the SDI output manager while the
// card is available. The gate is the SDI manager's availability mirror,
// passed in `Dependencies::gate`; without one the card counts as never
// available.
//
// Threads: as SliceOutputSink.

#include "devices/SliceOutputSink.h"

namespace tv::devices {

class DeckLinkOutputSink final : public SliceOutputSink {
public:
    static constexpr char kName[] = "DeckLink SDI Output Sink";
    static constexpr char kQueueLabel[] = "com.tessaro.decklink.sinkQueue";
    static constexpr char kTrackerName[] = "DeckLink";

    [[nodiscard]] static std::shared_ptr<DeckLinkOutputSink> create(Dependencies dependencies);

private:
    struct Private {};

public:
    DeckLinkOutputSink(Private, Dependencies dependencies);
};

}  // namespace tv::devices
