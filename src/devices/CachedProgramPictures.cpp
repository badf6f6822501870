#include "devices/CachedProgramPictures.h"

#include "media/PixelBuffer.h"

namespace tv::devices {

namespace {

// The caches hand out shared pictures that nobody writes; an image graph
// only reads its sources.
std::optional<compositor::ImageGraph> graphOf(const std::shared_ptr<const media::PixelBuffer>& picture)
{
    if (!picture)
        return std::nullopt;
    return compositor::ImageGraph::fromPixelBuffer(std::const_pointer_cast<media::PixelBuffer>(picture));
}

}  // namespace

CachedProgramPictures::CachedProgramPictures()
    : patterns_([this] { return passTime_.load(std::memory_order_relaxed); })
{
}

std::optional<compositor::ImageGraph> CachedProgramPictures::testPatternImage(const QString& name, int width,
                                                                              int height, bool animate,
                                                                              const QString& cardText, double hostTime)
{
    passTime_.store(hostTime, std::memory_order_relaxed);
    return graphOf(patterns_.image(name, width, height, animate, cardText));
}

std::optional<compositor::ImageGraph> CachedProgramPictures::renderTextOverlay(const TextOverlayRequest& request)
{
    if (!request.showCueTimes && !request.showSubtitles)
        return std::nullopt;
    return graphOf(overlay_.image(request));
}

}  // namespace tv::devices
