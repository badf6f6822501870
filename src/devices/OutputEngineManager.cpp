#include "devices/OutputEngineManager.h"

#include "devices/sdi/DeckLinkOutputSink.h"
#include "devices/sdi/DeckLinkSDIReceiver.h"
#include "devices/frameshare/SyphonManager.h"
#include "devices/frameshare/SyphonOutputSink.h"
#include "output/DeckLinkSDIManager.h"

namespace tv::devices {

OutputEngineManager::Dependencies OutputEngineManager::programDependencies()
{
    // One for the process, made with the SDI output manager it feeds (the
    // sinks hold their receivers weakly).
    static const std::shared_ptr<OutputSinkReceiver> sdiReceiver =
        std::make_shared<DeckLinkSDIReceiver>(output::DeckLinkSDIManager::shared());
    Dependencies dependencies;
    dependencies.syphon.receiver = SyphonManager::lazyReceiver();
    dependencies.deckLink.receiver = sdiReceiver;
    return dependencies;
}

OutputEngineManager::OutputEngineManager(Dependencies dependencies)
    : syphonSink_(SyphonOutputSink::create(std::move(dependencies.syphon))),
      deckLinkSink_(DeckLinkOutputSink::create(std::move(dependencies.deckLink)))
{
    syphonSink_->start();
    deckLinkSink_->start();
}

OutputEngineManager::~OutputEngineManager()
{
    deckLinkSink_->stop();
    syphonSink_->stop();
}

void OutputEngineManager::attachRouting(const std::weak_ptr<RoutingSnapshotSource>& routing)
{
    syphonSink_->attachRouting(routing);
    deckLinkSink_->attachRouting(routing);
}

}  // namespace tv::devices
