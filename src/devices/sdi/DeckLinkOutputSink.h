#pragma once
// SDI output through the SdiDevice seam: the sink that feeds the SDI output manager.
// DeckLinkOutputSink: the SDI sink. Sends the output bound to SDI (the
// routing's deckLinkBoundOutputIndex) to the SDI output manager while the
// card is available: without a gate in `Dependencies` it reads the SDI
// output manager's availability mirror (isDeckLinkAvailableForSinks).
//
// Threads: as SliceOutputSink.

#include "devices/SliceOutputSink.h"

namespace tv::devices {

class DeckLinkOutputSink final : public SliceOutputSink {
public:
    static constexpr char kName[] = "DeckLink SDI Output Sink";
    static constexpr char kQueueLabel[] = "com.tessaro.decklink.sinkQueue";
    static constexpr char kTrackerName[] = "DeckLink";
    // OS thread names of the sink's queue and tick.
    static constexpr char kQueueThreadName[] = "sdiSink";
    static constexpr char kTickThreadName[] = "sdiTick";

    [[nodiscard]] static std::shared_ptr<DeckLinkOutputSink> create(Dependencies dependencies);

private:
    struct Private {};

public:
    DeckLinkOutputSink(Private, Dependencies dependencies);
};

}  // namespace tv::devices
