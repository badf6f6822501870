/*
 * Makes NDIRoutedOutput a SliceOutputSink with NDI's fixed identity. That identity holds its
 * names, queue label, thread name and a selector that reads ndiBoundOutputIndex from the routing
 * snapshot. create builds instances through make_shared with the Private tag.
 */
#include "devices/ndi/NDIRoutedOutput.h"

#include "output/OutputRoutingSnapshot.h"

namespace tv::devices {

namespace {

SliceOutputSink::Identity ndiIdentity()
{
    return {QLatin1String(NDIRoutedOutput::kName), QLatin1String(NDIRoutedOutput::kQueueLabel),
            QLatin1String(NDIRoutedOutput::kTrackerName),
            [](const output::OutputRoutingSnapshot& snapshot) { return snapshot.ndiBoundOutputIndex; },
            QByteArray(NDIRoutedOutput::kQueueThreadName), QByteArray()};
}

SliceOutputSink::Dependencies withOpenGate(SliceOutputSink::Dependencies dependencies)
{
    // A missing gate becomes one that always returns true.
    if (!dependencies.gate)
        dependencies.gate = [] { return true; };
    return dependencies;
}

}  // namespace

NDIRoutedOutput::NDIRoutedOutput(Private, Dependencies dependencies)
    : SliceOutputSink(ndiIdentity(), withOpenGate(std::move(dependencies)))
{
}

std::shared_ptr<NDIRoutedOutput> NDIRoutedOutput::create(Dependencies dependencies)
{
    return std::make_shared<NDIRoutedOutput>(Private{}, std::move(dependencies));
}

}  // namespace tv::devices
