#pragma once
// The pictures the master render pass lays over or in place of the
// program: test patterns (the test card among them) and the cue-times and
// subtitle bands. Called on the render queue only, never on the main
// thread; an implementation caches as it sees fit and never waits for the
// main thread.

#include "compositor/ImageGraph.h"
#include "devices/overlay/TextOverlayRequest.h"

#include <QString>

#include <optional>

namespace tv::devices {

class ProgramPictureSource {
public:
    virtual ~ProgramPictureSource() = default;

    // The pattern `name` at width x height; `animate` moves animated
    // patterns with `hostTime` (seconds); `cardText` is the test card's
    // caption. None when it cannot be drawn.
    [[nodiscard]] virtual std::optional<compositor::ImageGraph> testPatternImage(const QString& name, int width,
                                                                                 int height, bool animate,
                                                                                 const QString& cardText,
                                                                                 double hostTime) = 0;
    // The bands of the request over a transparent frame; none when there is
    // nothing to draw or it cannot be drawn.
    [[nodiscard]] virtual std::optional<compositor::ImageGraph> renderTextOverlay(const TextOverlayRequest& request) = 0;
};

}  // namespace tv::devices
