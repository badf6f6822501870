#pragma once
// CachedProgramPictures: the master render pass's patterns and bands, drawn
// by TestPatternImages (the test card among the patterns) and
// TextOverlayImage, with their caches. Render queue only: it draws on the
// calling thread and never waits for the main thread.

#include "devices/ProgramPictureSource.h"
#include "devices/TestPatternImages.h"
#include "devices/overlay/TextOverlayImage.h"

#include <atomic>

namespace tv::devices {

class CachedProgramPictures final : public ProgramPictureSource {
public:
    CachedProgramPictures();

    [[nodiscard]] std::optional<compositor::ImageGraph> testPatternImage(const QString& name, int width, int height,
                                                                         bool animate, const QString& cardText,
                                                                         double hostTime) override;
    [[nodiscard]] std::optional<compositor::ImageGraph> renderTextOverlay(const TextOverlayRequest& request) override;

private:
    // The pass's host time, read by the patterns' clock while they draw.
    std::atomic<double> passTime_{0.0};
    TestPatternImages patterns_;
    TextOverlayImage overlay_;
};

}  // namespace tv::devices
