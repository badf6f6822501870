#include "devices/sdi/DeckLinkOutputSink.h"

#include "output/DeckLinkSDIManager.h"
#include "output/OutputRoutingSnapshot.h"

namespace tv::devices {

namespace {

SliceOutputSink::Identity deckLinkIdentity()
{
    return {QLatin1String(DeckLinkOutputSink::kName), QLatin1String(DeckLinkOutputSink::kQueueLabel),
            QLatin1String(DeckLinkOutputSink::kTrackerName),
            [](const output::OutputRoutingSnapshot& snapshot) { return snapshot.deckLinkBoundOutputIndex; },
            QByteArray(DeckLinkOutputSink::kQueueThreadName), QByteArray(DeckLinkOutputSink::kTickThreadName)};
}

SliceOutputSink::Dependencies withDeckLinkGate(SliceOutputSink::Dependencies dependencies)
{
    if (!dependencies.gate)
        dependencies.gate = [] { return output::DeckLinkSDIManager::isDeckLinkAvailableForSinks(); };
    return dependencies;
}

}  // namespace

DeckLinkOutputSink::DeckLinkOutputSink(Private, Dependencies dependencies)
    : SliceOutputSink(deckLinkIdentity(), withDeckLinkGate(std::move(dependencies)))
{
}

std::shared_ptr<DeckLinkOutputSink> DeckLinkOutputSink::create(Dependencies dependencies)
{
    return std::make_shared<DeckLinkOutputSink>(Private{}, std::move(dependencies));
}

}  // namespace tv::devices
