/*
 * Records program-renderer calls and models the transition mix under a mutex, so tests may read it
 * from any thread. Frames are stored per slot, and a slot refuses frames older than its last
 * clear. tick(now) moves the source and destination weights over time, first waiting up to
 * kFirstFrameWait for the destination's first frame unless told it needs none. completeTransition
 * forces the destination to full weight.
 */
#include "FakeProgramRenderer.h"

#include "media/PixelBuffer.h"

#include <algorithm>

namespace tv::playout::test {

using model::ActiveBuffer;

FakeProgramRenderer::FakeProgramRenderer() = default;
FakeProgramRenderer::~FakeProgramRenderer() = default;

void FakeProgramRenderer::syncRenderState()
{
    const std::lock_guard lock(mutex_);
    ++syncs;
}

void FakeProgramRenderer::beginTransition(ActiveBuffer source, ActiveBuffer destination, double duration, double fadeIn,
                                          const QString& style, bool destinationNeedsNoFirstFrame)
{
    const std::lock_guard lock(mutex_);
    calls << QStringLiteral("begin %1->%2 %3 %4 %5 %6")
                 .arg(model::toString(source), model::toString(destination))
                 .arg(duration)
                 .arg(fadeIn)
                 .arg(style)
                 .arg(destinationNeedsNoFirstFrame ? QStringLiteral("noFirstFrame") : QStringLiteral("waits"));
    src_ = source;
    dest_ = destination;
    duration_ = duration;
    fadeIn_ = fadeIn;
    // Without a clock, all transition times start at 0.
    initiated_ = start_ = clock ? clock() : 0.0;
    // A cut, with duration and fade-in both zero, starts no mix and leaves the weights as they
    // were.
    active_ = std::max(duration, fadeIn) > 0.0;
    firstDestFrame_ = destinationNeedsNoFirstFrame;
    if (active_) {
        weight_[index(source)] = 1.0;
        weight_[index(destination)] = 0.0;
    }
}

void FakeProgramRenderer::completeTransition()
{
    const std::lock_guard lock(mutex_);
    calls << QStringLiteral("complete");
    active_ = false;
    weight_[index(dest_)] = 1.0;
    weight_[index(dest_ == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a)] = 0.0;
}

void FakeProgramRenderer::holdPictureForCut(ActiveBuffer destination)
{
    const std::lock_guard lock(mutex_);
    calls << QStringLiteral("hold %1").arg(model::toString(destination));
}

void FakeProgramRenderer::releaseHeldPicture(ActiveBuffer destination)
{
    const std::lock_guard lock(mutex_);
    calls << QStringLiteral("release %1").arg(model::toString(destination));
}

bool FakeProgramRenderer::isTransitionActive()
{
    const std::lock_guard lock(mutex_);
    return active_;
}

void FakeProgramRenderer::submitProgramFrame(std::shared_ptr<media::PixelBuffer> buffer, ActiveBuffer slot,
                                             double hostTime, std::uint64_t generation)
{
    const std::lock_guard lock(mutex_);
    // clearProgramFrame raises this floor. After a clear with generation 3, a frame with
    // generation 2 is refused and counted, while 3 is accepted.
    if (generation < generation_[index(slot)]) {
        ++refusedFrames;
        return;
    }
    frames_[index(slot)] = std::move(buffer);
    ++framesAccepted[index(slot)];
    // The destination's first frame restarts the mix clock at its host time.
    if (active_ && slot == dest_ && !firstDestFrame_) {
        firstDestFrame_ = true;
        start_ = hostTime;
    }
}

void FakeProgramRenderer::clearProgramFrame(ActiveBuffer slot, std::uint64_t generation)
{
    const std::lock_guard lock(mutex_);
    // Clears are logged so that tests can check which slot a GO emptied.
    calls << QStringLiteral("clear %1").arg(model::toString(slot));
    frames_[index(slot)].reset();
    generation_[index(slot)] = std::max(generation_[index(slot)], generation);
}

void FakeProgramRenderer::tick(double now)
{
    const std::lock_guard lock(mutex_);
    if (!active_)
        return;
    const size_t s = index(src_);
    const size_t d = index(dest_);
    if (!firstDestFrame_) {
        // While the destination has no frame and the wait has not run out, the mix is held at the
        // source and its start keeps moving to now.
        if (!frames_[d] && now - initiated_ < kFirstFrameWait) {
            start_ = now;
            weight_[s] = 1.0;
            weight_[d] = 0.0;
            return;
        }
        firstDestFrame_ = true;
        start_ = now;
    }
    const double t = now - start_;
    const double longest = std::max(duration_, fadeIn_);
    // With duration 1, fadeIn 2 and t = 0.5, the source weight is 0.5 and the destination's 0.25.
    // The mix ends at t = 2. A source with no frame weighs 0.
    weight_[s] = frames_[s] && duration_ > 0.0 ? 1.0 - std::min(t / duration_, 1.0) : 0.0;
    weight_[d] = longest > 0.0 ? std::min(t / longest, 1.0) : 1.0;
    if (t >= longest) {
        active_ = false;
        weight_[d] = 1.0;
        weight_[s] = 0.0;
    }
}

double FakeProgramRenderer::weight(ActiveBuffer slot) const
{
    const std::lock_guard lock(mutex_);
    return weight_[index(slot)];
}

bool FakeProgramRenderer::hasFrame(ActiveBuffer slot) const
{
    const std::lock_guard lock(mutex_);
    return frames_[index(slot)] != nullptr;
}

QStringList FakeProgramRenderer::callLog() const
{
    const std::lock_guard lock(mutex_);
    return calls;
}

void FakeProgramRenderer::clearLog()
{
    const std::lock_guard lock(mutex_);
    calls.clear();
}

}  // namespace tv::playout::test
