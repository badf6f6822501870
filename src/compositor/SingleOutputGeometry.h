#pragma once
// The pure geometry of single-output playback: the target size of an
// output from its configuration, and how a source picture is scaled and
// centred into it by the cue's gravity. Any thread.

#include "compositor/IndependentOutputSnapshot.h"
#include "compositor/SingleOutputPlan.h"

#include <optional>

namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::compositor {

struct TargetSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const TargetSize&, const TargetSize&) = default;
};

// The first that applies: the forced resolution while the override is on
// and it parses; both custom sides when each is at least 1; the resolution
// text; 1920 x 1080.
[[nodiscard]] TargetSize singleOutputTargetSize(const model::CanvasDisplayConfig& config);

// The stand-in configuration of an output the routing does not list.
[[nodiscard]] model::CanvasDisplayConfig defaultSingleOutputConfig(qint64 outputIndex);

// The plan for a `sourceWidth` x `sourceHeight` picture; none when the
// target has a side below 1 or above the largest pixel buffer side (the
// frame is dropped). A source without a positive size goes on unscaled.
[[nodiscard]] std::optional<SingleOutputPlan> singleOutputPlan(const IndependentOutputSnapshot& snapshot,
                                                               int sourceWidth, int sourceHeight);

}  // namespace tv::compositor
