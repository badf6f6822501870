#pragma once
// OutputEngineManager: owns the frame-sharing and SDI sinks. Making it
// makes the frame-sharing sink, then the SDI sink, then starts them in that
// order; they tick until the manager goes (for the life of the process in
// the program). The hub attaches the routing right after.
//
// Threads: the main thread.

#include "devices/SliceOutputSink.h"

#include <memory>

namespace tv::devices {

class DeckLinkOutputSink;
class RoutingSnapshotSource;
class SyphonOutputSink;

class OutputEngineManager {
public:
    struct Dependencies {
        SliceOutputSink::Dependencies syphon;
        SliceOutputSink::Dependencies deckLink;
    };

    // What the program's sinks run with: the frame-sharing sink hands its
    // slices to the process's frame-sharing server
    // (SyphonManager::lazyReceiver), the SDI sink to the process's SDI
    // output manager (DeckLinkSDIManager::shared, made here when it was
    // not yet); everything else at its default.
    [[nodiscard]] static Dependencies programDependencies();

    explicit OutputEngineManager(Dependencies dependencies);
    ~OutputEngineManager();
    OutputEngineManager(const OutputEngineManager&) = delete;
    OutputEngineManager& operator=(const OutputEngineManager&) = delete;

    // The routing both sinks read: the frame-sharing sink's first.
    void attachRouting(const std::weak_ptr<RoutingSnapshotSource>& routing);

    [[nodiscard]] SyphonOutputSink& syphonSink() { return *syphonSink_; }
    [[nodiscard]] DeckLinkOutputSink& deckLinkSink() { return *deckLinkSink_; }

private:
    std::shared_ptr<SyphonOutputSink> syphonSink_;
    std::shared_ptr<DeckLinkOutputSink> deckLinkSink_;
};

}  // namespace tv::devices
