// The display-link side of MediaEnginePlayer: the clock, the choice of the
// due video frame, the end and failure of an item, and the time observers.
// renderTick() and what it calls run on the player's display-link thread;
// finishPlayback(), handleDecodeFailure() and runTimeObservers() on the main
// thread. The tick takes stateLock_ only for short reads and stores, reads
// video from the decoder outside it, allocates nothing on its usual path and
// logs only at debug level (filtered out unless switched on).

#include "media/MediaEnginePlayer.h"

#include "diagnostics/AppError.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/ImageSequenceDecoder.h"
#include "media/MediaTime.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tv::media {

namespace AppLogger = diagnostics::AppLogger;

void MediaEnginePlayer::renderTick()
{
    bool sequence = false;
    {
        const std::lock_guard lock(stateLock_);
        if (!(rate_ > 0.0F))
            return;
        sequence = sequenceDecoder_ && currentSequenceDescriptor_;
    }
    if (sequence)
        sequenceTick();
    else
        fileTick();
}

void MediaEnginePlayer::sequenceTick()
{
    std::shared_ptr<ImageSequenceDecoder> decoder;
    double t = 0.0;
    std::int64_t index = 0;
    bool ended = false;
    std::uint64_t item = 0;
    {
        const std::lock_guard lock(stateLock_);
        if (!sequenceDecoder_ || !currentSequenceDescriptor_)
            return;
        currentTime_ += static_cast<double>(rate_) * kSequenceTickStep;
        t = currentTime_;
        if (duration() <= t) {
            ended = claimItemEndLocked();
            item = item_;
        } else {
            decoder = sequenceDecoder_;
            index = currentSequenceDescriptor_->frameIndex(t);
        }
    }
    if (ended)
        queueFinishPlayback(item);

    if (decoder) {
        std::optional<VideoSample> sample;
        if (auto buffer = decoder->pixelBuffer(index))
            sample = decoder->sampleBuffer(std::move(buffer), sampleTimeFromSeconds(t, kSequenceFrameTimescale));
        if (sample) {
            FrameCallbackHandle callback;
            {
                const std::lock_guard lock(stateLock_);
                // A prepare or seek meanwhile owns the picture now.
                if (sequenceDecoder_ == decoder) {
                    currentVideoFrame_ = sample;
                    for (const auto& held : displayLayers_) {
                        if (auto layer = held.lock())
                            tickLayers_.push_back(std::move(layer));
                    }
                }
                callback = onFrameRendered_;
            }
            deliver(*sample, tickLayers_, callback);
            tickLayers_.clear();
            framesShown_.fetch_add(1, std::memory_order_relaxed);
            processFramesShown_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    fireTimeObservers(t);
}

double MediaEnginePlayer::advanceFileClockLocked(const std::optional<model::AudioFormat>& audioFormat, float rate)
{
    const double r = static_cast<double>(rate);
    const std::optional<audio::AudioNodeTime> renderTime =
        audioFormat && audioNode_ ? audioNode_->lastRenderTime() : std::nullopt;
    if (renderTime && renderTime->sampleRate > 0.0) {
        // Audio clock: follows the node's render position.
        const std::int64_t s = renderTime->sampleTime;
        if (lastNodeSampleTime_ == 0)
            lastNodeSampleTime_ = s;
        const std::int64_t d = s - lastNodeSampleTime_;
        if (d >= 1) {
            currentTime_ += static_cast<double>(d) / renderTime->sampleRate * r;
            lastNodeSampleTime_ = s;
        }
        // Kept in step so that a node that stops rendering hands over to
        // the host clock without a jump.
        lastWallClockTime_ = hostTime();
    } else {
        const double now = hostTime();
        if (lastWallClockTime_ > 0.0)
            currentTime_ += (now - lastWallClockTime_) * r;
        lastWallClockTime_ = now;
    }
    return currentTime_;
}

namespace {

// A last frame is held for its stated duration, but never longer than this:
// a damaged duration must not keep an item from ending.
constexpr double kLongestLastFrame = 1.0;  // seconds
// The clock adds host-time steps as doubles: an end reached to within this
// is reached.
constexpr double kClockTolerance = 1e-9;  // seconds
// A frame goes out at the refresh nearest its time, so a frame due just after
// a tick that woke a little early is not held back a whole refresh (a 30 fps
// frame on a 60 Hz link would stay three refreshes, then one). The lead is
// half the refresh interval, never more than this.
constexpr double kLongestPresentLead = 1.0 / 60.0;  // seconds

// The clock time at which `frame`'s period ends, when it is the last frame.
double lastFrameEnd(const std::optional<VideoSample>& frame, double now)
{
    if (!frame || !frame->presentationTime.isValid())
        return now;
    const double start = frame->presentationTime.seconds();
    const double length = frame->duration.isValid() ? frame->duration.seconds() : 0.0;
    if (!std::isfinite(start) || !std::isfinite(length) || length <= 0.0)
        return start;
    return start + std::min(length, kLongestLastFrame);
}

}  // namespace

void MediaEnginePlayer::fileTick()
{
    std::shared_ptr<MediaDecoder> decoder;
    std::optional<VideoSample> candidate;
    bool candidateShown = false;
    bool videoRanOut = false;
    double t = 0.0;
    bool finished = false;
    // Where a pass of the loop ends; frames from there on belong to no pass.
    double loopEnd = std::numeric_limits<double>::infinity();
    std::optional<PrerollRequest> preroll;
    double lead = 0.0;
    {
        const std::lock_guard lock(stateLock_);
        const double host = hostTime();
        // A gap longer than a refresh (a pause, a stall) says nothing of the rate.
        if (lastTickHostTime_ > 0.0 && host > lastTickHostTime_ && host - lastTickHostTime_ <= 2 * kLongestPresentLead)
            tickInterval_ = host - lastTickHostTime_;
        lastTickHostTime_ = host;
        if (!decoder_)
            return;  // loading or seeking: the clock stands still
        if (rate_ > 0.0F)
            lead = std::min(0.5 * tickInterval_ * static_cast<double>(rate_), kLongestPresentLead);
        decoder = decoder_;
        candidate = std::move(pendingVideoFrame_);
        pendingVideoFrame_.reset();
        candidateShown = std::exchange(pendingShown_, false);
        t = advanceFileClockLocked(decoder->audioFormat(), rate_);
        finished = endedItem_ == item_;
        videoRanOut = videoEnd_.has_value();
        if (loop_ && loop_->end)
            loopEnd = *loop_->end;
        // Near the end, the next pass's start is opened ahead: a loop goes
        // back there, and must not wait for the file to open and decode.
        preroll = prerollRequestLocked(decoder->url(), t);
    }
    if (preroll)
        startPreroll(*preroll);
    if (finished) {
        // The end or failure is on its way to the main thread, which pauses
        // the player: no more reading from an exhausted or failed decoder.
        fireTimeObservers(t);
        return;
    }

    // Choose the due frame, outside the lock.
    bool lastNextWasNone = false;
    auto next = [&] {
        std::optional<VideoSample> frame = decoder->nextVideoFrame();
        lastNextWasNone = !frame;
        return frame;
    };
    if (!candidate && !videoRanOut)
        candidate = next();
    bool dropped = false;
    std::optional<VideoSample> shown;
    std::optional<VideoSample> pending;
    bool pendingShown = false;
    // The frame after the shown one is read once that one has gone out: a
    // frame leaves at its tick, not after the decoding of the next.
    bool readAhead = false;
    while (candidate) {
        const double p = candidate->presentationTime.seconds();
        if (p > t + lead || p >= loopEnd - kClockTolerance) {
            pending = std::move(candidate);
            pendingShown = candidateShown;
            break;
        }
        if (candidateShown) {
            // Put on screen at the loop point already: its time has come, so
            // the next frame is the one to look at.
            candidateShown = false;
            candidate = next();
            continue;
        }
        if (t - p <= kLateFrameThreshold) {
            candidate->setDisplayImmediately();
            shown = std::move(candidate);
            readAhead = true;
            break;
        }
        qCDebug(AppLogger::playback(), "MediaEnginePlayer: Dropping frame! PTS: %f, evalTime: %f", p, t);
        framesDroppedLate_.fetch_add(1, std::memory_order_relaxed);
        processFramesDroppedLate_.fetch_add(1, std::memory_order_relaxed);
        candidate.reset();
        if (dropped) {
            pending = next();
            break;
        }
        dropped = true;
        candidate = next();
    }

    // Publish.
    FrameCallbackHandle callback;
    bool failed = false;
    bool exhausted = false;
    std::shared_ptr<MediaDecoder> looped;  // the decoder of the pass the loop began
    std::uint64_t item = 0;
    {
        const std::lock_guard lock(stateLock_);
        // A seek or prepare on the main thread may have replaced the decoder:
        // then this tick's frames belong to nothing and nothing is stored.
        if (decoder_ == decoder) {
            pendingVideoFrame_ = pending;
            pendingShown_ = pendingShown;
            if (decoder->isFailed()) {
                failed = claimItemEndLocked();
            } else if (!shown && decoder->hasVideoOutput()) {
                // The pass has played out once its last frame has been on
                // screen for that frame's period, or up to the loop's end.
                std::optional<double> passEnd;
                if (pending && pending->presentationTime.seconds() >= loopEnd - kClockTolerance) {
                    passEnd = loopEnd;
                } else if (!pending && (lastNextWasNone || videoRanOut)) {
                    if (!videoEnd_)
                        videoEnd_ = lastFrameEnd(currentVideoFrame_, t);
                    passEnd = std::min(*videoEnd_, loopEnd);
                }
                const bool loopReady = loop_ && preroll_ && preroll_->firstFrame && preroll_->url == decoder->url();
                // The start still opening: the last frame stays until it is
                // there (for as long as the lead it should have had).
                const bool loopOpening = loop_ && !preroll_ && prerollPendingItem_ == item_ && passEnd
                                         && t - *passEnd < kLoopPrerollLead;
                if (loopOpening) {
                    // nothing yet: the pass has not ended
                } else if (passEnd && t + lead >= *passEnd - kClockTolerance && loopReady) {
                    // The next pass's first frame goes out at the refresh
                    // nearest the loop point, as any frame does; the clock
                    // carries on from where it stands against that point.
                    shown = takeLoopLocked(t - *passEnd);
                    looped = decoder_;
                    preroll = prerollRequestLocked(decoder_->url(), currentTime_);
                    t = currentTime_;
                } else if (passEnd && t >= *passEnd - kClockTolerance) {
                    exhausted = claimItemEndLocked();
                    if (exhausted) {
                        endJoin_ = ClockJoin{lastWallClockTime_, lastNodeSampleTime_, std::max(t - *passEnd, 0.0)};
                        endJoinItem_ = item_;
                    }
                }
            }
            if (shown) {
                currentVideoFrame_ = shown;
                pictureStandsAt_.reset();
                for (const auto& held : displayLayers_) {
                    if (auto layer = held.lock())
                        tickLayers_.push_back(std::move(layer));
                }
            }
            item = item_;
        } else {
            readAhead = false;
        }
        callback = onFrameRendered_;
    }
    if (shown) {
        deliver(*shown, tickLayers_, callback);
        tickLayers_.clear();
        framesShown_.fetch_add(1, std::memory_order_relaxed);
        processFramesShown_.fetch_add(1, std::memory_order_relaxed);
    }
    if (looped) {
        if (preroll)
            startPreroll(*preroll);
        queueLoopPass(item, looped);
        decoder = std::move(looped);
        readAhead = true;
    }
    if (failed)
        queueDecodeFailure(decoder, item);
    else if (exhausted)
        queueFinishPlayback(item);

    if (readAhead) {
        std::optional<VideoSample> ahead = decoder->nextVideoFrame();
        const std::lock_guard lock(stateLock_);
        if (decoder_ == decoder && !pendingVideoFrame_)
            pendingVideoFrame_ = std::move(ahead);
    }

    fireTimeObservers(t);
}

void MediaEnginePlayer::queueLoopPass(std::uint64_t item, std::shared_ptr<MediaDecoder> decoder)
{
    std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, item, decoder = std::move(decoder)]() mutable {
            if (const auto player = weak.lock())
                player->finishLoopPass(item, std::move(decoder));
        },
        Qt::QueuedConnection);
}

bool MediaEnginePlayer::claimItemEndLocked()
{
    if (endedItem_ == item_)
        return false;
    endedItem_ = item_;
    return true;
}

void MediaEnginePlayer::queueFinishPlayback(std::uint64_t item)
{
    std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, item] {
            if (const auto player = weak.lock())
                player->finishPlayback(item);
        },
        Qt::QueuedConnection);
}

void MediaEnginePlayer::queueDecodeFailure(std::shared_ptr<MediaDecoder> decoder, std::uint64_t item)
{
    std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, decoder = std::move(decoder), item] {
            if (const auto player = weak.lock())
                player->handleDecodeFailure(decoder, item);
        },
        Qt::QueuedConnection);
}

void MediaEnginePlayer::finishPlayback(std::uint64_t item)
{
    assertMainThread();
    {
        const std::lock_guard lock(stateLock_);
        if (item_ != item)
            return;  // a prepare or seek since: this end belongs to nothing now
    }
    setRate(0.0F);
    Q_EMIT didPlayToEndTime(this);
}

void MediaEnginePlayer::handleDecodeFailure(const std::shared_ptr<MediaDecoder>& decoder, std::uint64_t item)
{
    assertMainThread();
    {
        const std::lock_guard lock(stateLock_);
        if (item_ != item)
            return;
    }
    setRate(0.0F);
    const QString name = currentURL_ ? QFileInfo(currentURL_->path()).fileName() : QStringLiteral("item");
    qCCritical(AppLogger::playback(), "MediaEnginePlayer: Playback stopped due to decode failure for %s",
               qUtf8Printable(name));
    if (const std::optional<QString> error = decoder ? decoder->failureError() : std::nullopt; error && errorManager_) {
        errorManager_->reportAppError(
            diagnostics::AppError::mediaDecodeFailed(currentURL_.value_or(QUrl::fromLocalFile(QString())), *error),
            true);
    }
    // No end notification: a failed item stops without ending.
}

void MediaEnginePlayer::fireTimeObservers(double t)
{
    std::vector<std::shared_ptr<TimeObserver>> due;
    {
        const std::lock_guard lock(stateLock_);
        for (auto& [token, observer] : timeObservers_) {
            if (std::abs(t - observer->lastFired) >= observer->interval) {
                observer->lastFired = t;
                if (due.empty())
                    due.reserve(timeObservers_.size());
                due.push_back(observer);
            }
        }
    }
    if (due.empty())
        return;
    const SampleTime time = sampleTimeFromSeconds(t, kObserverTimescale);
    std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, due = std::move(due), time] {
            if (const auto player = weak.lock())
                player->runTimeObservers(due, time);
        },
        Qt::QueuedConnection);
}

}  // namespace tv::media
