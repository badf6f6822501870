#include "devices/DeckLinkOutputSink.h"

#include "output/OutputRoutingSnapshot.h"

namespace tv::devices {

namespace {

SliceOutputSink::Identity deckLinkIdentity()
{
    return {QLatin1String(DeckLinkOutputSink::kName), QLatin1String(DeckLinkOutputSink::kQueueLabel),
            QLatin1String(DeckLinkOutputSink::kTrackerName),
            [](const output::OutputRoutingSnapshot& snapshot) { return snapshot.deckLinkBoundOutputIndex; }};
}

}  // namespace

DeckLinkOutputSink::DeckLinkOutputSink(Private, Dependencies dependencies)
    : SliceOutputSink(deckLinkIdentity(), std::move(dependencies))
{
}

std::shared_ptr<DeckLinkOutputSink> DeckLinkOutputSink::create(Dependencies dependencies)
{
    return std::make_shared<DeckLinkOutputSink>(Private{}, std::move(dependencies));
}

}  // namespace tv::devices
