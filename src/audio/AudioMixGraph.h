#pragma once
// The render side of the master audio engine: player nodes mixed into the
// output device's planar block, then copied to the mixer tap.
//
// Graph changes never lock the real-time thread out: the node list reaches
// the render callback as an immutable snapshot behind an atomic pointer. The
// callback records which snapshot generation it uses; a snapshot is freed
// (on the control queue or the completion thread) only once the callback has
// moved past it, and a removed node is kept until no render can reach it.
//
// While the output stream is stopped (setRendering(false)) nothing adopts
// snapshots, so they are taken as adopted at once. Completions never depend
// on the stream: nodes drop discarded buffers themselves.
//
// Threads: the control operations from the engine's control queue, one at a
// time; render() from the output stream's real-time thread; statistics()
// from any thread. The completion thread is the graph's own.

#include "audio/AudioPlayerNode.h"
#include "audio/MixerTap.h"

#include "platform/AudioStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tv::audio {

struct AudioRenderStatistics {
    std::int64_t callbacks = 0;
    // Callbacks whose mixing took longer than the block they rendered lasts.
    std::int64_t slowCallbacks = 0;
    double longestCallbackSeconds = 0.0;
    std::int64_t droppedTapBlocks = 0;
};

class AudioMixGraph {
public:
    AudioMixGraph();
    // Stops the completion thread and completes every buffer still queued
    // (as discarded) on the destroying thread. The stream must be closed.
    ~AudioMixGraph();

    AudioMixGraph(const AudioMixGraph&) = delete;
    AudioMixGraph& operator=(const AudioMixGraph&) = delete;

    [[nodiscard]] const std::shared_ptr<AudioGraphClock>& clock() const { return clock_; }

    // ---- control queue ----
    void addNode(std::shared_ptr<AudioPlayerNode> node);
    // Takes the node out of the mix; it is detached at once (its buffers
    // discarded, their completions follow) and kept until no render can
    // reach it and its last completion has run.
    void removeNode(const std::shared_ptr<AudioPlayerNode>& node);
    // Before the output stream starts (true) and after it has stopped
    // (false); the stream must not render while this is false.
    void setRendering(bool rendering);
    // Only while not rendering. Replaces the tap (none: no tap).
    void setTap(std::unique_ptr<MixerTap> tap);

    // ---- real-time ----
    void render(float* const* channels, int channelCount, int frameCount, const platform::AudioRenderTime& time);

    [[nodiscard]] AudioRenderStatistics statistics() const;

private:
    struct Snapshot {
        std::uint64_t generation = 0;
        std::vector<std::shared_ptr<AudioPlayerNode>> nodes;
    };
    struct Detaching {
        std::uint64_t generation = 0;  // the first snapshot without the node
        std::shared_ptr<AudioPlayerNode> node;
    };

    void publish(std::vector<std::shared_ptr<AudioPlayerNode>> nodes);  // under graphMutex_
    void runCompletions();
    void serviceOnce();
    void freeRetiredSnapshots();  // under graphMutex_
    void releaseLeavingNodes();   // under graphMutex_

    const std::shared_ptr<AudioGraphClock> clock_;

    // Guards the snapshots kept alive, the detaching nodes and the
    // completion thread's view of the node list. Never taken by render().
    mutable std::mutex graphMutex_;
    std::vector<std::unique_ptr<Snapshot>> liveSnapshots_;  // oldest first; the last is published_
    std::vector<Detaching> detaching_;
    std::uint64_t lastGeneration_ = 0;

    // Who renders the nodes: the real-time thread while true.
    mutable std::mutex ownershipMutex_;
    bool rendering_ = false;

    std::atomic<Snapshot*> published_{nullptr};
    std::atomic<std::uint64_t> adopted_{0};  // the generation the render owner uses

    // The render owner's.
    std::unique_ptr<MixerTap> tap_;
    bool needsOrigin_ = true;
    double originSeconds_ = 0.0;       // timeline seconds at the stream's sample time 0
    double timelineEndSeconds_ = 0.0;  // where the last block ended

    std::atomic<std::int64_t> callbacks_{0};
    std::atomic<std::int64_t> slowCallbacks_{0};
    std::atomic<std::int64_t> longestCallbackNanos_{0};
    std::atomic<std::int64_t> droppedTapBlocksBefore_{0};  // of taps already replaced

    // The completion thread's working lists, kept so that an idle pass
    // allocates nothing.
    std::vector<std::shared_ptr<AudioPlayerNode>> serviceNodes_;
    std::atomic<bool> stopping_{false};
    std::thread completionThread_;
};

}  // namespace tv::audio
