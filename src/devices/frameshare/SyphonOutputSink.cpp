/*
 * Builds the frame-sharing sink on top of the generic slice sink. It supplies the sink's names and
 * its queue and thread labels, and reads the bound output index from each routing snapshot's
 * syphonBoundOutputIndex. Frames are gated on the process's switch mirror unless the dependencies
 * already carry a gate.
 */
#include "devices/frameshare/SyphonOutputSink.h"

#include "devices/frameshare/SyphonOutputEnabledMirror.h"
#include "output/OutputRoutingSnapshot.h"

namespace tv::devices {

namespace {

SliceOutputSink::Identity syphonIdentity()
{
    return {QLatin1String(SyphonOutputSink::kName), QLatin1String(SyphonOutputSink::kQueueLabel),
            QLatin1String(SyphonOutputSink::kTrackerName),
            [](const output::OutputRoutingSnapshot& snapshot) { return snapshot.syphonBoundOutputIndex; },
            QByteArray(SyphonOutputSink::kQueueThreadName), QByteArray(SyphonOutputSink::kTickThreadName)};
}

SliceOutputSink::Dependencies withSyphonGate(SliceOutputSink::Dependencies dependencies)
{
    // A gate the caller supplies is kept, and only an empty one falls back to the mirror. The
    // mirror is read on every call, so a change to the switch takes effect at once.
    if (!dependencies.gate)
        dependencies.gate = [] { return syphonOutputEnabledMirror().value(); };
    return dependencies;
}

}  // namespace

SyphonOutputSink::SyphonOutputSink(Private, Dependencies dependencies)
    : SliceOutputSink(syphonIdentity(), withSyphonGate(std::move(dependencies)))
{
}

std::shared_ptr<SyphonOutputSink> SyphonOutputSink::create(Dependencies dependencies)
{
    return std::make_shared<SyphonOutputSink>(Private{}, std::move(dependencies));
}

}  // namespace tv::devices
