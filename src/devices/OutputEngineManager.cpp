#include "devices/OutputEngineManager.h"

#include "devices/DeckLinkOutputSink.h"
#include "devices/SyphonManager.h"
#include "devices/SyphonOutputSink.h"

namespace tv::devices {

OutputEngineManager::Dependencies OutputEngineManager::programDependencies()
{
    Dependencies dependencies;
    dependencies.syphon.receiver = SyphonManager::lazyReceiver();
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
