#pragma once
// The per-output render settings of single-output playback, shared between
// the main thread (which stores a snapshot when a cue starts on an output)
// and the players' display-link threads (which render every frame of that
// cue for its output). Also keeps, per output, one render in flight and at
// most one frame waiting behind it (a newer frame replaces the waiting
// one), and the output buffer pools per size and format.
//
// Any thread. lock_ is held for one map lookup or store; renderLock_ for
// the in-flight bookkeeping of one output; poolLock_ for one pool lookup.
// None is held while the renderer or the frame bus is called. The state
// shares the renderer, whose renders may finish after the engine that made
// the state has gone; once closed it starts none.

#include "compositor/IndependentOutputSnapshot.h"

#include <QtGlobal>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace tv::media {
class FrameBus;
class PixelBuffer;
class PixelBufferPool;
}  // namespace tv::media

namespace tv::playout {

class SingleOutputRenderer;

class IndependentRoutingState : public std::enable_shared_from_this<IndependentRoutingState> {
public:
    // Either may be null: frames are then dropped.
    IndependentRoutingState(std::shared_ptr<SingleOutputRenderer> renderer, media::FrameBus* frameBus);

    // Its engine is going: frames waiting and frames to come are dropped;
    // a render in flight still finishes. Any thread.
    void close();

    void store(qint64 outputIndex, const compositor::IndependentOutputSnapshot& snapshot);
    [[nodiscard]] std::optional<compositor::IndependentOutputSnapshot> snapshot(qint64 outputIndex) const;

    // Display-link thread: renders `source` for the output and publishes
    // the result under the output's independent layer, stamped `hostTime`.
    // A frame that cannot be rendered is dropped.
    void renderFrame(std::shared_ptr<media::PixelBuffer> source, qint64 outputIndex, double hostTime);

private:
    struct Pending {
        std::shared_ptr<media::PixelBuffer> source;
        double hostTime = 0.0;
    };
    struct OutputRender {
        bool inFlight = false;
        std::optional<Pending> waiting;
    };

    void startRender(Pending frame, qint64 outputIndex);
    void renderFinished(qint64 outputIndex);
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> outputBuffer(int width, int height, bool halfFloat);

    const std::shared_ptr<SingleOutputRenderer> renderer_;
    media::FrameBus* frameBus_;
    mutable std::mutex lock_;
    std::map<qint64, compositor::IndependentOutputSnapshot> snapshots_;  // lock_
    std::mutex renderLock_;
    std::map<qint64, OutputRender> renders_;  // renderLock_
    bool closed_ = false;                     // renderLock_
    std::mutex poolLock_;
    std::map<std::tuple<int, int, bool>, std::shared_ptr<media::PixelBufferPool>> pools_;  // poolLock_
};

}  // namespace tv::playout
