/*
 * Mixes a set of player nodes on the audio render callback and delivers their completions on a
 * separate thread. Changes to the node list copy the newest list under graphMutex_ and publish it
 * as a new numbered snapshot through an atomic pointer. The render callback reads whichever
 * snapshot is published and records its generation as adopted, and only snapshots older than that
 * are freed. Removed nodes are detached and kept, still served by the completion thread, until the
 * render has adopted a snapshot without them and all their buffers are back. Render also keeps a
 * continuous timeline in the shared clock, feeds an optional tap and counts callbacks for
 * statistics.
 */
#include "audio/AudioMixGraph.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tv::audio {

namespace {

constexpr char kCompletionThreadName[] = "audioCompletion";
// The completion thread also looks without a wake-up this often.
constexpr std::chrono::milliseconds kCompletionIdleWait{50};
// Room kept in the working lists so that a pass rarely grows them.
constexpr size_t kReservedNodes = 256;

}  // namespace

AudioMixGraph::AudioMixGraph() : clock_(std::make_shared<AudioGraphClock>())
{
    serviceNodes_.reserve(kReservedNodes);
    {
        const std::lock_guard lock(graphMutex_);
        // The empty snapshot is published before the completion thread starts, because render and
        // serviceOnce dereference published_ and liveSnapshots_.back() without checking.
        publish({});
    }
    completionThread_ = std::thread([this] { runCompletions(); });
}

AudioMixGraph::~AudioMixGraph()
{
    // The flag is set before the wake-up so the completion thread sees it at its loop check and
    // exits, letting join return.
    stopping_.store(true, std::memory_order_release);
    clock_->completionWakeup.signal();
    completionThread_.join();
    // Nothing renders any more: every node, live or leaving, is drained here.
    const std::lock_guard lock(graphMutex_);
    // Nodes still in the graph are detached before their queued buffers are discarded and their
    // completions delivered; leaving nodes were detached in removeNode.
    for (const auto& node : liveSnapshots_.back()->nodes) {
        node->detach();
        node->discardAll();
        node->deliverCompletions();
    }
    for (const Detaching& leaving : detaching_) {
        leaving.node->discardAll();
        leaving.node->deliverCompletions();
    }
}

void AudioMixGraph::addNode(std::shared_ptr<AudioPlayerNode> node)
{
    const std::lock_guard lock(graphMutex_);
    // Lists are never edited in place: the render callback may still be reading the old snapshot
    // without a lock, so a changed copy is published instead.
    auto nodes = liveSnapshots_.back()->nodes;
    nodes.push_back(std::move(node));
    publish(std::move(nodes));
}

void AudioMixGraph::removeNode(const std::shared_ptr<AudioPlayerNode>& node)
{
    node->detach();
    {
        const std::lock_guard lock(graphMutex_);
        auto nodes = liveSnapshots_.back()->nodes;
        const auto found = std::find(nodes.begin(), nodes.end(), node);
        if (found == nodes.end())
            return;
        nodes.erase(found);
        publish(std::move(nodes));
        // The node is kept with the generation of the first snapshot that lacks it;
        // releaseLeavingNodes waits until the render has adopted that generation.
        detaching_.push_back({lastGeneration_, node});
    }
    clock_->completionWakeup.signal();
}

void AudioMixGraph::publish(std::vector<std::shared_ptr<AudioPlayerNode>> nodes)
{
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->generation = ++lastGeneration_;
    snapshot->nodes = std::move(nodes);
    published_.store(snapshot.get(), std::memory_order_release);
    liveSnapshots_.push_back(std::move(snapshot));
    {
        // Without a render running, nobody else will adopt it.
        const std::lock_guard ownership(ownershipMutex_);
        if (!rendering_)
            adopted_.store(lastGeneration_, std::memory_order_release);
    }
    freeRetiredSnapshots();
}

void AudioMixGraph::freeRetiredSnapshots()
{
    const std::uint64_t adopted = adopted_.load(std::memory_order_acquire);
    // Snapshots older than the adopted one are out of the render's reach.
    const auto keepFrom = std::find_if(liveSnapshots_.begin(), liveSnapshots_.end(),
                                       [adopted](const auto& snapshot) { return snapshot->generation >= adopted; });
    // Example: live generations 4, 5 and 6 with adopted 5 erase only 4; the render may still hold
    // 5, and 6 is the newest.
    if (keepFrom != liveSnapshots_.begin() && keepFrom != liveSnapshots_.end())
        liveSnapshots_.erase(liveSnapshots_.begin(), keepFrom);
}

void AudioMixGraph::releaseLeavingNodes()
{
    // A leaving node is let go once no render can reach it any more and its
    // last completion has run.
    const std::uint64_t adopted = adopted_.load(std::memory_order_acquire);
    std::erase_if(detaching_, [adopted](const Detaching& leaving) {
        return leaving.generation <= adopted && leaving.node->outstandingBuffers() == 0;
    });
}

void AudioMixGraph::setRendering(bool rendering)
{
    const std::lock_guard ownership(ownershipMutex_);
    rendering_ = rendering;
    if (rendering) {
        // The next render re-anchors the timeline: if the last block ended at 10.0 s and the new
        // first block has sampleTime 48000 at 48 kHz, originSeconds_ becomes 9.0 and that block
        // starts at 10.0, so time continues without a jump.
        needsOrigin_ = true;
    } else {
        // -1 marks that no render runs; with nothing left to adopt snapshots, the published
        // generation is adopted here so retired snapshots and leaving nodes can still be freed.
        clock_->lastRenderSeconds.store(-1.0, std::memory_order_release);
        adopted_.store(published_.load(std::memory_order_acquire)->generation, std::memory_order_release);
    }
    clock_->completionWakeup.signal();
}

void AudioMixGraph::setTap(std::unique_ptr<MixerTap> tap)
{
    const std::lock_guard ownership(ownershipMutex_);
    if (tap_)
        droppedTapBlocksBefore_.fetch_add(tap_->droppedBlocks(), std::memory_order_relaxed);
    tap_ = std::move(tap);
}

void AudioMixGraph::render(float* const* channels, int channelCount, int frameCount,
                           const platform::AudioRenderTime& time)
{
    const auto started = std::chrono::steady_clock::now();
    const Snapshot* snapshot = published_.load(std::memory_order_acquire);
    adopted_.store(snapshot->generation, std::memory_order_release);

    // A sample rate of zero or less is treated as 1 so the divisions below never divide by zero.
    const double rate = time.sampleRate > 0.0 ? time.sampleRate : 1.0;
    if (needsOrigin_) {
        originSeconds_ = timelineEndSeconds_ - double(time.sampleTime) / rate;
        needsOrigin_ = false;
    }
    const double blockStart = originSeconds_ + double(time.sampleTime) / rate;
    clock_->lastRenderSeconds.store(blockStart, std::memory_order_release);

    bool finished = false;
    for (const auto& node : snapshot->nodes)
        finished = node->render(channels, channelCount, frameCount) || finished;
    if (tap_) {
        tap_->write(channels, channelCount, frameCount,
                    static_cast<std::int64_t>(std::llround(blockStart * tap_->sampleRate())));
    }
    timelineEndSeconds_ = blockStart + double(frameCount) / rate;
    if (finished)
        clock_->completionWakeup.signal();

    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    // A callback counts as slow when it took longer than the audio it produced, for example over
    // about 10.7 ms for 512 frames at 48 kHz.
    if (double(nanos) > double(frameCount) / rate * 1e9)
        slowCallbacks_.fetch_add(1, std::memory_order_relaxed);
    if (nanos > longestCallbackNanos_.load(std::memory_order_relaxed))
        longestCallbackNanos_.store(nanos, std::memory_order_relaxed);
}

AudioRenderStatistics AudioMixGraph::statistics() const
{
    AudioRenderStatistics statistics;
    statistics.callbacks = callbacks_.load(std::memory_order_relaxed);
    statistics.slowCallbacks = slowCallbacks_.load(std::memory_order_relaxed);
    statistics.longestCallbackSeconds = double(longestCallbackNanos_.load(std::memory_order_relaxed)) * 1e-9;
    statistics.droppedTapBlocks = droppedTapBlocksBefore_.load(std::memory_order_relaxed);
    const std::lock_guard ownership(ownershipMutex_);
    if (tap_)
        statistics.droppedTapBlocks += tap_->droppedBlocks();
    return statistics;
}

void AudioMixGraph::runCompletions()
{
    pthread_setname_np(pthread_self(), kCompletionThreadName);
    while (!stopping_.load(std::memory_order_acquire)) {
        // The wait is capped at 50 ms, so completions are delivered even when no signal arrives.
        clock_->completionWakeup.wait(kCompletionIdleWait);
        serviceOnce();
    }
}

void AudioMixGraph::serviceOnce()
{
    {
        const std::lock_guard lock(graphMutex_);
        freeRetiredSnapshots();
        // Live and leaving nodes are copied under the lock and served after it is released, so
        // graphMutex_ is not held while completions run.
        serviceNodes_.assign(liveSnapshots_.back()->nodes.begin(), liveSnapshots_.back()->nodes.end());
        for (const Detaching& leaving : detaching_)
            serviceNodes_.push_back(leaving.node);
    }
    for (const auto& node : serviceNodes_)
        node->deliverCompletions();
    // Clearing drops this thread's copies of the nodes before leaving nodes are checked for
    // release.
    serviceNodes_.clear();
    const std::lock_guard lock(graphMutex_);
    releaseLeavingNodes();
}

}  // namespace tv::audio
