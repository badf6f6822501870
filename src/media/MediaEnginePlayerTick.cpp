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
    std::optional<SampleTime> prerollStart;
    std::uint64_t prerollItem = 0;
    {
        const std::lock_guard lock(stateLock_);
        if (!decoder_)
            return;  // loading or seeking: the clock stands still
        decoder = decoder_;
        candidate = std::move(pendingVideoFrame_);
        pendingVideoFrame_.reset();
        candidateShown = std::exchange(pendingShown_, false);
        t = advanceFileClockLocked(decoder->audioFormat(), rate_);
        finished = endedItem_ == item_;
        videoRanOut = videoEnd_.has_value();
        // Near the end, the item's start is opened ahead: a loop seeks back
        // there, and must not wait for the file to open and decode.
        const double length = duration();
        if (!finished && prerollItem_ != item_ && length > 0.0 && t >= length - kLoopPrerollLead) {
            prerollItem_ = item_;
            prerollItem = item_;
            prerollStart = itemStart_;
        }
    }
    if (prerollStart)
        startPreroll(decoder->url(), *prerollStart, prerollItem);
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
    while (candidate) {
        const double p = candidate->presentationTime.seconds();
        if (p > t) {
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
            pending = next();
            break;
        }
        qCDebug(AppLogger::playback(), "MediaEnginePlayer: Dropping frame! PTS: %f, evalTime: %f", p, t);
        framesDroppedLate_.fetch_add(1, std::memory_order_relaxed);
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
    std::uint64_t item = 0;
    {
        const std::lock_guard lock(stateLock_);
        // A seek or prepare on the main thread may have replaced the decoder:
        // then this tick's frames belong to nothing and nothing is stored.
        if (decoder_ == decoder) {
            pendingVideoFrame_ = pending;
            pendingShown_ = pendingShown;
            if (shown) {
                currentVideoFrame_ = shown;
                pictureStandsAt_.reset();
                for (const auto& held : displayLayers_) {
                    if (auto layer = held.lock())
                        tickLayers_.push_back(std::move(layer));
                }
            }
            if (decoder->isFailed()) {
                failed = claimItemEndLocked();
            } else if (decoder->hasVideoOutput() && !shown && !pending && (lastNextWasNone || videoRanOut)) {
                // Out of video: the item has played out once its last frame
                // has been on screen for that frame's period.
                if (!videoEnd_)
                    videoEnd_ = lastFrameEnd(currentVideoFrame_, t);
                if (t >= *videoEnd_ - kClockTolerance) {
                    exhausted = claimItemEndLocked();
                    if (exhausted) {
                        endJoin_ = ClockJoin{lastWallClockTime_, lastNodeSampleTime_, std::max(t - *videoEnd_, 0.0)};
                        endJoinItem_ = item_;
                    }
                }
            }
            item = item_;
        }
        callback = onFrameRendered_;
    }
    if (shown) {
        deliver(*shown, tickLayers_, callback);
        tickLayers_.clear();
        framesShown_.fetch_add(1, std::memory_order_relaxed);
    }
    if (failed)
        queueDecodeFailure(decoder, item);
    else if (exhausted)
        queueFinishPlayback(item);

    fireTimeObservers(t);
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
