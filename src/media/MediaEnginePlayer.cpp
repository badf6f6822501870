#include "media/MediaEnginePlayer.h"

#include "audio/MasterAudioEngine.h"
#include "diagnostics/AppError.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/ImageSequenceDecoder.h"
#include "media/MediaDemuxer.h"
#include "media/MediaDisplayLinkDriver.h"
#include "media/MediaTime.h"
#include "media/PixelBufferPool.h"
#include "media/ReleaseOnMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace tv::media {

namespace AppLogger = diagnostics::AppLogger;

const QString MediaEnginePlayer::kDidPlayToEndTimeNotification = QStringLiteral("MediaEnginePlayerDidPlayToEndTime");

namespace {

// Where an observer's last firing starts: the most negative finite double,
// so that the first tick fires it.
constexpr double kNeverFired = -std::numeric_limits<double>::max();

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

double steadyClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether a decoder opened at `a` starts where one opened at `b` does:
// the same rational time, or both at the start of the file (a start of 0
// or earlier, or the invalid time, reads from the beginning).
bool sameStart(SampleTime a, SampleTime b)
{
    const bool aAtStart = !a.isValid() || a.value <= 0;
    const bool bAtStart = !b.isValid() || b.value <= 0;
    if (aAtStart || bAtStart)
        return aAtStart && bAtStart;
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (__builtin_mul_overflow(a.value, std::int64_t{b.timescale}, &x)
        || __builtin_mul_overflow(b.value, std::int64_t{a.timescale}, &y))
        return false;  // beyond any start a file has
    return x == y;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and teardown

std::shared_ptr<MediaEnginePlayer> MediaEnginePlayer::create(Options options)
{
    std::shared_ptr<MediaEnginePlayer> player(new MediaEnginePlayer(std::move(options)),
                                              ReleaseOnMainThread<MediaEnginePlayer>{});
    player->start();
    return player;
}

MediaEnginePlayer::MediaEnginePlayer(Options options)
    : displayLinkDriver_(std::make_unique<MediaDisplayLinkDriver>(options.tickSource))
    , options_(std::move(options))
    , engine_(options_.audioEngine ? options_.audioEngine : &audio::MasterAudioEngine::shared())
    , errorManager_(options_.errorManager ? options_.errorManager : &diagnostics::ErrorManager::shared())
{
    assertMainThread();
    tickLayers_.reserve(8);
    audio::MasterAudioEngine::PlayerNodeEntry entry = engine_->makePlayerNode();
    audioID_ = entry.id;
    audioNode_ = std::move(entry.node);
}

void MediaEnginePlayer::start()
{
    displayLinkDriver_->start(weak_from_this());
    std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
    engineRestartObserver_ = connect(
        engine_.data(), &audio::MasterAudioEngine::didRestart, this,
        [weak] {
            if (const auto player = weak.lock())
                player->handleEngineRestart();
        },
        Qt::QueuedConnection);
}

MediaEnginePlayer::~MediaEnginePlayer()
{
    disconnect(engineRestartObserver_);
    if (audioID_ && engine_)
        engine_->removePlayerNode(*audioID_);
    displayLinkDriver_->invalidate();
}

void MediaEnginePlayer::assertMainThread() const { Q_ASSERT_X(onMainThread(), "MediaEnginePlayer", "main thread only"); }

double MediaEnginePlayer::hostTime() const { return options_.hostClock ? options_.hostClock() : steadyClockSeconds(); }

// ---------------------------------------------------------------------------
// Loading

std::int64_t MediaEnginePlayer::beginNewLoad()
{
    failPendingSeek();
    const std::lock_guard lock(audioQueueLock_);
    ++loadSequence_;
    queuedBuffersCount_ = 0;
    return loadSequence_;
}

void MediaEnginePlayer::failPendingSeek()
{
    std::optional<PendingSeek> superseded = std::exchange(pendingSeek_, std::nullopt);
    if (!superseded || !superseded->completion)
        return;
    // Queued, not called: the caller of the superseding prepare or seek is
    // mid-way through it. The newer seek's completion comes later still.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(superseded->completion)] { completion(false); },
        Qt::QueuedConnection);
}

void MediaEnginePlayer::beginItemLocked()
{
    ++item_;
    videoEnd_.reset();
    endJoin_.reset();
    resumeJoin_.reset();
    pendingShown_ = false;
    loopTaken_.reset();
}

void MediaEnginePlayer::prepare(const std::optional<QUrl>& url,
                                const std::optional<model::ImageSequenceDescriptor>& sequence, SampleTime time)
{
    assertMainThread();
    currentURL_ = url;
    std::optional<Preroll> dropped;  // released after the lock
    {
        const std::lock_guard lock(stateLock_);
        dropped = std::exchange(preroll_, std::nullopt);
        loop_.reset();
        currentTime_ = finiteSeconds(time).value_or(0.0);
        lastNodeSampleTime_ = 0;
        loadTarget_ = currentTime_;
        pictureStandsAt_.reset();
        beginItemLocked();
        itemStart_ = time;
    }
    const std::int64_t n = beginNewLoad();
    if (audioNode_)
        audioNode_->stop();

    if (!url && !sequence) {
        {
            const std::lock_guard lock(stateLock_);
            decoder_.reset();
            decoderSequence_ = -1;
            sequenceDecoder_.reset();
            currentSequenceDescriptor_.reset();
            currentVideoFrame_.reset();
            pendingVideoFrame_.reset();
        }
        duration_.store(0.0, std::memory_order_release);
        setRate(0.0F);
        return;
    }
    if (sequence) {
        prepareSequence(*sequence, time);
        return;
    }
    {
        const std::lock_guard lock(stateLock_);
        decoder_.reset();
        decoderSequence_ = -1;
        sequenceDecoder_.reset();
        currentSequenceDescriptor_.reset();
        pendingVideoFrame_.reset();
    }
    startFileLoad(*url, time, n);
}

void MediaEnginePlayer::startFileLoad(const QUrl& url, SampleTime time, std::int64_t n)
{
    openOnPool(url, time, n, [n](MediaEnginePlayer& player, OpenedFile opened) {
        player.installDecoder(n, std::move(opened));
    });
}

bool MediaEnginePlayer::isCurrentLoad(std::int64_t n)
{
    const std::lock_guard lock(audioQueueLock_);
    return loadSequence_ == n;
}

void MediaEnginePlayer::openOnPool(const QUrl& url, SampleTime time, std::int64_t n, OpenInstall install)
{
    assertMainThread();
    // One open at a time per player: a scrub seeks every layer ten times a
    // second, and a seek decodes from a key frame up to its target, often
    // a hundred HD frames. The newest request waits for the open in flight
    // and replaces any that waited before it, so a dragging hand is
    // followed at the speed the file decodes instead of piling up decoders.
    if (opening_) {
        waitingOpen_ = WaitingOpen{url, time, n, std::move(install)};
        return;
    }
    opening_ = true;
    std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
    // The file opens and its first frame decodes here, off the main thread.
    // An open that a newer one has replaced meanwhile opens or decodes
    // nothing more.
    QThreadPool::globalInstance()->start(
        [weak, url, time, n, install = std::move(install), options = options_.decoderOptions]() mutable {
            const auto stillWanted = [&weak, n] {
                const auto player = weak.lock();
                return player && player->isCurrentLoad(n);
            };
            std::optional<OpenedFile> opened;
            if (stillWanted()) {
                opened = OpenedFile{MediaDecoder::open(url, time, options), std::nullopt};
                if (opened->decoder && opened->decoder->hasVideoOutput()) {
                    if (stillWanted())
                        opened->firstFrame = opened->decoder->nextVideoFrame();
                    else
                        opened.reset();
                }
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, install = std::move(install), opened = std::move(opened)]() mutable {
                    if (const auto player = weak.lock())
                        player->finishOpen(std::move(install), std::move(opened));
                },
                Qt::QueuedConnection);
        });
}

void MediaEnginePlayer::finishOpen(OpenInstall install, std::optional<OpenedFile> opened)
{
    assertMainThread();
    opening_ = false;
    if (opened && opened->decoder)
        noteStatedDuration(*opened->decoder);
    if (std::optional<WaitingOpen> next = std::exchange(waitingOpen_, std::nullopt)) {
        // A newer load or seek waited for this one, which it replaced.
        if (isCurrentLoad(next->n))
            openOnPool(next->url, next->time, next->n, std::move(next->install));
        return;
    }
    if (opened)
        install(*this, std::move(*opened));
}

void MediaEnginePlayer::noteStatedDuration(const MediaDecoder& decoder)
{
    // The file's duration, whatever seeks came since (each opens the file
    // again); only a prepare of another file drops it.
    const std::optional<double> seconds = decoder.statedDuration();
    if (!seconds || currentURL_ != decoder.url())
        return;  // the duration keeps its value
    // A loop's preroll it may call for waits for the install's first frame.
    duration_.store(*seconds, std::memory_order_release);
}

void MediaEnginePlayer::installDecoder(std::int64_t n, OpenedFile opened)
{
    assertMainThread();
    if (loadSequence_ != n)
        return;  // a newer load or seek owns the player
    // The first frame was read before the decoder is stored, so no tick can
    // read video from it at the same time.
    std::shared_ptr<MediaDecoder> decoder = std::move(opened.decoder);
    std::optional<VideoSample> frame = std::move(opened.firstFrame);
    keepFramePool(decoder.get());
    FrameDelivery delivery;
    {
        const std::lock_guard lock(stateLock_);
        delivery = adoptDecoderLocked(n, decoder, frame);
        // A file that could not be opened was reported by the decoder; the
        // item has failed, and a failed item never ends.
        if (!decoder)
            (void)claimItemEndLocked();
        if (frame) {
            const SampleTime pts = frame->presentationTime;
            qCInfo(AppLogger::playback(), "MediaEnginePlayer: Successfully read first frame! PTS: %f",
                   pts.isValid() ? pts.seconds() : std::nan(""));
        } else {
            qCInfo(AppLogger::playback(),
                   "MediaEnginePlayer: Failed to read first frame (or it's an audio-only file). hasVideo: %s",
                   decoder && decoder->hasVideoOutput() ? "true" : "false");
        }
    }
    if (decoder && decoder->audioFormat() && audioID_)
        ensureAudioNodeFormat(*decoder->audioFormat());
    startAudioFeed(n);
    if (rate() > 0.0F && !isMuted_ && audioNode_)
        audioNode_->play();
    if (frame)
        deliver(*frame, delivery.layers, delivery.callback);
    prerollIfNearEnd();
    Q_EMIT didFinishLoading(this, frame.has_value());
}

MediaEnginePlayer::FrameDelivery MediaEnginePlayer::adoptDecoderLocked(std::int64_t n,
                                                                      std::shared_ptr<MediaDecoder> decoder,
                                                                      std::optional<VideoSample>& frame)
{
    decoder_ = std::move(decoder);
    decoderSequence_ = n;
    videoEnd_.reset();
    pendingShown_ = false;
    if (!frame)
        return {};
    const SampleTime pts = frame->presentationTime;
    if (pts.isValid() && pts.seconds() >= 0.0) {
        currentTime_ = pts.seconds();
        lastNodeSampleTime_ = 0;
    }
    frame->setDisplayImmediately();
    currentVideoFrame_ = frame;
    pendingVideoFrame_ = frame;
    pictureStandsAt_ = loadTarget_;
    return {copyLayersLocked(), onFrameRendered_};
}

void MediaEnginePlayer::prepareSequence(const model::ImageSequenceDescriptor& sequence, SampleTime time)
{
    std::shared_ptr<ImageSequenceDecoder> decoder(new ImageSequenceDecoder(sequence),
                                                  ReleaseOnMainThread<ImageSequenceDecoder>{});
    const bool timed = sequence.frameRate > 0.0 && sequence.frameCount >= 1;
    duration_.store(timed ? static_cast<double>(sequence.frameCount) / sequence.frameRate : 0.0,
                    std::memory_order_release);
    const double now = currentTime();
    decoder->seek(now);  // the current frame, and the prefetch from it
    // Decoded before it is stored: the tick must not wait on the disk for it.
    std::optional<VideoSample> sample;
    if (auto buffer = decoder->pixelBuffer(sequence.frameIndex(now)))
        sample = decoder->sampleBuffer(std::move(buffer), time.isValid() ? time : SampleTime{0, kSequenceFrameTimescale});
    Layers layers;
    FrameCallbackHandle callback;
    {
        const std::lock_guard lock(stateLock_);
        decoder_.reset();
        decoderSequence_ = -1;
        sequenceDecoder_ = std::move(decoder);
        currentSequenceDescriptor_ = sequence;
        currentVideoFrame_ = sample;
        pendingVideoFrame_ = sample;
        if (sample) {
            layers = copyLayersLocked();
            callback = onFrameRendered_;
        }
    }
    if (sample)
        deliver(*sample, layers, callback);
}

// ---------------------------------------------------------------------------
// Properties

float MediaEnginePlayer::rate() const
{
    const std::lock_guard lock(stateLock_);
    return rate_;
}

void MediaEnginePlayer::setRate(float rate)
{
    assertMainThread();
    {
        const std::lock_guard lock(stateLock_);
        if (rate == rate_)
            return;
        rate_ = rate;
        lastNodeSampleTime_ = 0;
        lastWallClockTime_ = 0.0;
        // Playing on from a loop's seek: the clock runs from where the item
        // played out, as long as that is no further back than a late frame.
        const std::optional<ClockJoin> join = std::exchange(resumeJoin_, std::nullopt);
        if (join && rate > 0.0F && hostTime() - join->hostAnchor <= kLateFrameThreshold) {
            lastWallClockTime_ = join->hostAnchor;
            lastNodeSampleTime_ = join->nodeAnchor;
        }
    }
    const bool playing = rate > 0.0F;
    if (audioNode_) {
        if (playing)
            audioNode_->play();
        else
            audioNode_->pause();
    }
    displayLinkDriver_->setPaused(!playing);
}

void MediaEnginePlayer::setVolume(float volume)
{
    assertMainThread();
    volume_ = volume;
    if (audioNode_)
        audioNode_->setVolume(volume);
}

void MediaEnginePlayer::setMuted(bool muted)
{
    assertMainThread();
    isMuted_ = muted;
    if (audioNode_)
        audioNode_->setVolume(muted ? 0.0F : volume_);
}

std::optional<model::AudioChannelMatrix> MediaEnginePlayer::audioMatrix() const
{
    const std::lock_guard lock(stateLock_);
    return audioMatrix_;
}

void MediaEnginePlayer::setAudioMatrix(std::optional<model::AudioChannelMatrix> matrix)
{
    assertMainThread();
    bool changed = false;
    std::optional<model::AudioFormat> format;
    {
        const std::lock_guard lock(stateLock_);
        changed = matrix != audioMatrix_;
        audioMatrix_ = std::move(matrix);
        if (decoder_)
            format = decoder_->audioFormat();
    }
    if (!changed || !format || !audioID_)
        return;
    ensureAudioNodeFormat(*format);
}

void MediaEnginePlayer::setEqProcessor(std::shared_ptr<audio::AudioEQProcessor> processor)
{
    assertMainThread();
    const std::lock_guard lock(stateLock_);
    eqProcessor_ = std::move(processor);
}

std::shared_ptr<audio::AudioEQProcessor> MediaEnginePlayer::eqProcessor() const
{
    const std::lock_guard lock(stateLock_);
    return eqProcessor_;
}

void MediaEnginePlayer::setOnFrameRendered(FrameCallback callback)
{
    assertMainThread();
    FrameCallbackHandle handle = callback ? std::make_shared<const FrameCallback>(std::move(callback)) : nullptr;
    const std::lock_guard lock(stateLock_);
    onFrameRendered_.swap(handle);
    // The previous callback is released here, on the main thread.
}

double MediaEnginePlayer::currentTime() const
{
    const std::lock_guard lock(stateLock_);
    return currentTime_;
}

std::optional<VideoSample> MediaEnginePlayer::currentVideoFrame() const
{
    const std::lock_guard lock(stateLock_);
    return currentVideoFrame_;
}

std::optional<VideoSample> MediaEnginePlayer::frameStandingAt(const QUrl& url, SampleTime time) const
{
    assertMainThread();
    if (!currentURL_ || *currentURL_ != url)
        return std::nullopt;
    const double seconds = finiteSeconds(time).value_or(0.0);
    const std::lock_guard lock(stateLock_);
    // decoderSequence_ lags loadSequence_ while a load or seek is pending.
    if (!decoder_ || decoderSequence_ != loadSequence_ || pictureStandsAt_ != seconds)
        return std::nullopt;
    return currentVideoFrame_;
}

void MediaEnginePlayer::showPrerolledFrame(const VideoSample& frame)
{
    assertMainThread();
    VideoSample shown = frame;
    shown.setDisplayImmediately();
    FrameDelivery delivery;
    {
        const std::lock_guard lock(stateLock_);
        if (decoder_ || sequenceDecoder_ || !currentURL_ || !shown.buffer)
            return;  // no file load in progress
        currentVideoFrame_ = shown;
        delivery = {copyLayersLocked(), onFrameRendered_};
    }
    deliver(shown, delivery.layers, delivery.callback);
}

MediaEnginePlayer::PlaybackStatistics MediaEnginePlayer::processStatistics()
{
    return PlaybackStatistics{processFramesShown_.load(std::memory_order_relaxed),
                              processFramesDroppedLate_.load(std::memory_order_relaxed)};
}

MediaEnginePlayer::PlaybackStatistics MediaEnginePlayer::statistics() const
{
    return PlaybackStatistics{framesShown_.load(std::memory_order_relaxed),
                              framesDroppedLate_.load(std::memory_order_relaxed)};
}

// ---------------------------------------------------------------------------
// Display layers

void MediaEnginePlayer::addDisplayLayer(const std::shared_ptr<SampleBufferDisplayLayer>& layer)
{
    assertMainThread();
    if (!layer)
        return;
    std::optional<VideoSample> frame;
    {
        const std::lock_guard lock(stateLock_);
        std::erase_if(displayLayers_, [&](const std::weak_ptr<SampleBufferDisplayLayer>& held) {
            return held.expired() || held.lock() == layer;
        });
        displayLayers_.push_back(layer);
        frame = currentVideoFrame_;
    }
    if (frame)
        layer->enqueue(*frame);
}

void MediaEnginePlayer::removeDisplayLayer(const std::shared_ptr<SampleBufferDisplayLayer>& layer)
{
    assertMainThread();
    const std::lock_guard lock(stateLock_);
    std::erase_if(displayLayers_, [&](const std::weak_ptr<SampleBufferDisplayLayer>& held) {
        return held.expired() || held.lock() == layer;
    });
}

MediaEnginePlayer::Layers MediaEnginePlayer::copyLayersLocked() const
{
    Layers layers;
    layers.reserve(displayLayers_.size());
    for (const auto& held : displayLayers_) {
        if (auto layer = held.lock())
            layers.push_back(std::move(layer));
    }
    return layers;
}

void MediaEnginePlayer::deliver(const VideoSample& frame, const Layers& layers,
                                const FrameCallbackHandle& callback) const
{
    for (const auto& layer : layers)
        layer->enqueue(frame);
    if (callback && *callback)
        (*callback)(frame);
}

// ---------------------------------------------------------------------------
// Seek and time observers

void MediaEnginePlayer::seek(SampleTime target, SeekCompletion completion)
{
    assertMainThread();
    // A target that is not a number starts at 0, as prepare() does.
    const double seconds = finiteSeconds(target).value_or(0.0);
    std::shared_ptr<ImageSequenceDecoder> sequenceDecoder;
    std::optional<model::ImageSequenceDescriptor> descriptor;
    std::optional<QUrl> url;
    bool wasPlaying = false;
    bool answered = false;
    {
        const std::lock_guard lock(stateLock_);
        // The end notice of a pass the loop ended on the tick: the next pass
        // runs already, from where this seek asks for.
        if (loopTaken_ && loopTaken_->noticed && loopTaken_->item == item_ && loop_ && !currentSequenceDescriptor_
            && sameStart(loop_->start, target)) {
            loopTaken_.reset();
            answered = true;
        }
    }
    if (answered) {
        if (completion) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [completion = std::move(completion)] { completion(true); },
                Qt::QueuedConnection);
        }
        return;
    }
    std::optional<Preroll> preroll;
    std::optional<Preroll> dropped;  // released after the lock
    std::optional<ClockJoin> join;
    {
        const std::lock_guard lock(stateLock_);
        url = currentURL_;
        if (!url && decoder_)
            url = decoder_->url();
        const bool usable = preroll_ && !currentSequenceDescriptor_ && url && preroll_->url == *url;
        if (usable && sameStart(preroll_->start, target))
            preroll = std::exchange(preroll_, std::nullopt);
        else if (!(usable && loop_ && sameStart(preroll_->start, loop_->start)))
            dropped = std::exchange(preroll_, std::nullopt);  // a preroll of the loop's start stays for the loop
        // A seek to the prerolled start joins the item's end when it comes
        // while the tick that played the item out (or the last tick of a
        // playing item) is recent enough that its frame would still be shown.
        if (preroll) {
            const double now = hostTime();
            if (endJoin_ && endJoinItem_ == item_ && now - endJoin_->hostAnchor <= kLateFrameThreshold)
                join = endJoin_;
            else if (rate_ > 0.0F && endedItem_ != item_ && lastWallClockTime_ > 0.0
                     && now - lastWallClockTime_ <= kLateFrameThreshold)
                join = ClockJoin{lastWallClockTime_, lastNodeSampleTime_, 0.0};
        }
        beginItemLocked();
        if (preroll_)
            prerollItem_ = item_;  // the loop's start, kept: asked for already
        itemStart_ = target;
        currentTime_ = seconds;
        lastNodeSampleTime_ = 0;
        lastWallClockTime_ = 0.0;
        loadTarget_ = seconds;
        pictureStandsAt_.reset();
        sequenceDecoder = sequenceDecoder_;
        descriptor = currentSequenceDescriptor_;
        wasPlaying = rate_ > 0.0F;
        if (join && wasPlaying) {
            // The link keeps ticking: it advances from its last reading.
            lastWallClockTime_ = join->hostAnchor;
            lastNodeSampleTime_ = join->nodeAnchor;
        } else if (join) {
            resumeJoin_ = join;  // the player ended: the rate that plays it again takes these
        }
    }
    if (preroll) {
        installPrerolled(std::move(*preroll), join, std::move(completion));
        return;
    }

    if (sequenceDecoder && descriptor) {
        sequenceDecoder->seek(seconds);
        std::optional<VideoSample> sample;
        if (auto buffer = sequenceDecoder->pixelBuffer(descriptor->frameIndex(seconds))) {
            sample = sequenceDecoder->sampleBuffer(
                std::move(buffer), target.isValid() ? target : SampleTime{0, kSequenceFrameTimescale});
        }
        if (sample) {
            Layers layers;
            FrameCallbackHandle callback;
            {
                const std::lock_guard lock(stateLock_);
                if (sequenceDecoder_ == sequenceDecoder) {
                    currentVideoFrame_ = sample;
                    pendingVideoFrame_ = sample;
                    layers = copyLayersLocked();
                }
                callback = onFrameRendered_;
            }
            deliver(*sample, layers, callback);
        }
        if (completion)
            completion(true);
        return;
    }
    if (!url) {
        if (completion)
            completion(true);
        return;
    }

    {
        const std::lock_guard lock(stateLock_);
        decoder_.reset();
        decoderSequence_ = -1;
        pendingVideoFrame_.reset();
    }
    const std::int64_t n = beginNewLoad();
    pendingSeek_ = PendingSeek{n, std::move(completion)};
    if (audioNode_)
        audioNode_->stop();
    openOnPool(*url, target, n, [n, wasPlaying](MediaEnginePlayer& player, OpenedFile opened) {
        player.installSeekDecoder(n, std::move(opened), wasPlaying);
    });
}

void MediaEnginePlayer::installPrerolled(Preroll preroll, const std::optional<ClockJoin>& join,
                                         SeekCompletion completion)
{
    const std::int64_t n = beginNewLoad();
    if (audioNode_)
        audioNode_->stop();
    std::optional<VideoSample> frame = std::move(preroll.firstFrame);
    const std::optional<model::AudioFormat> audioFormat = preroll.decoder->audioFormat();
    FrameDelivery delivery;
    {
        const std::lock_guard lock(stateLock_);
        delivery = adoptDecoderLocked(n, std::move(preroll.decoder), frame);
        if (join && frame) {
            // The frame goes on screen now, as the one due at the loop point:
            // the tick moves on from it, and the clock carries what the last
            // frame overran.
            currentTime_ += join->overshoot;
            pendingShown_ = true;
        }
    }
    if (audioFormat && audioID_)
        ensureAudioNodeFormat(*audioFormat);
    if (frame)
        deliver(*frame, delivery.layers, delivery.callback);
    startAudioFeed(n);
    if (rate() > 0.0F && !isMuted_ && audioNode_)
        audioNode_->play();
    prerollIfNearEnd();
    if (completion) {
        // Completed on the main thread later, as every file seek is.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion = std::move(completion)] { completion(true); },
            Qt::QueuedConnection);
    }
}

std::optional<MediaEnginePlayer::PrerollRequest> MediaEnginePlayer::prerollRequestLocked(const QUrl& url, double t)
{
    if (prerollItem_ == item_ || endedItem_ == item_ || url.isEmpty() || currentSequenceDescriptor_)
        return std::nullopt;
    // The end of the pass: the loop's, else the file's (unknown while its
    // duration is being read, unless the loop has an end of its own).
    const double length = duration();
    double end = length > 0.0 ? length : std::numeric_limits<double>::infinity();
    if (loop_ && loop_->end)
        end = std::min(end, *loop_->end);
    if (!std::isfinite(end) || t < end - kLoopPrerollLead)
        return std::nullopt;
    prerollItem_ = item_;
    prerollPendingItem_ = item_;
    return PrerollRequest{url, loop_ ? loop_->start : itemStart_, item_};
}

void MediaEnginePlayer::prerollIfNearEnd()
{
    assertMainThread();
    std::optional<PrerollRequest> request;
    {
        const std::lock_guard lock(stateLock_);
        // Only for a loop, which is sure to go back: other items have it
        // opened from the tick near their end, in case a seek goes back.
        // Not while the file is opening (no decoder yet): a second open and
        // decode would compete with the load's own first frame, which a GO
        // waits for. The install that hands that frame on asks again, and a
        // pass that ends before the start is in holds its last frame until
        // it is.
        if (loop_ && decoder_)
            request = prerollRequestLocked(decoder_->url(), currentTime_);
    }
    if (request)
        startPreroll(*request);
}

bool MediaEnginePlayer::isItemStartPrerolled() const
{
    const std::lock_guard lock(stateLock_);
    return preroll_.has_value();
}

void MediaEnginePlayer::setLoop(std::optional<Loop> loop)
{
    assertMainThread();
    std::optional<Preroll> dropped;  // released after the lock
    {
        const std::lock_guard lock(stateLock_);
        if (loop == loop_)
            return;
        const bool sameStartAsBefore = loop && loop_ && sameStart(loop->start, loop_->start);
        loop_ = std::move(loop);
        loopTaken_.reset();
        if (!sameStartAsBefore) {
            dropped = std::exchange(preroll_, std::nullopt);
            prerollItem_ = 0;
        } else if (!preroll_) {
            prerollItem_ = 0;  // an earlier end may call for it now
        }
    }
    prerollIfNearEnd();
}

void MediaEnginePlayer::startPreroll(const PrerollRequest& request)
{
    std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
    QThreadPool::globalInstance()->start([weak, request, options = options_.decoderOptions] {
        if (weak.expired())
            return;  // the player went while the task waited for a thread
        Preroll preroll{request.url, request.start, MediaDecoder::open(request.url, request.start, options),
                        std::nullopt};
        if (preroll.decoder && preroll.decoder->hasVideoOutput())
            preroll.firstFrame = preroll.decoder->nextVideoFrame();
        // Adopted here and now: a tick waiting at the loop's end takes it
        // on its next refresh, whatever the main thread is doing.
        if (const auto player = weak.lock())
            player->adoptPreroll(request.item, std::move(preroll));
    });
}

void MediaEnginePlayer::adoptPreroll(std::uint64_t item, Preroll preroll)
{
    std::optional<Preroll> replaced;  // released after the lock
    const std::lock_guard lock(stateLock_);
    if (prerollPendingItem_ == item)
        prerollPendingItem_ = 0;
    if (!preroll.decoder || preroll.decoder->isFailed())
        return;
    // A load or seek came first (the item it was for is gone), or the loop
    // moved its start since: the preroll goes with this call.
    if (item_ != item || (loop_ && !sameStart(preroll.start, loop_->start)))
        return;
    replaced = std::exchange(preroll_, std::move(preroll));
}

VideoSample MediaEnginePlayer::takeLoopLocked(double overshoot)
{
    Preroll preroll = std::move(*preroll_);
    preroll_.reset();
    (void)claimItemEndLocked();  // the pass's end notice goes with the loop
    beginItemLocked();
    itemStart_ = loop_->start;
    loadTarget_ = finiteSeconds(loop_->start).value_or(0.0);
    pictureStandsAt_.reset();
    VideoSample frame = std::move(*preroll.firstFrame);
    frame.setDisplayImmediately();
    const SampleTime pts = frame.presentationTime;
    // A turn that waited for its start (opened late on a loaded machine)
    // begins the pass anew instead of dropping its first frames as late.
    if (overshoot > kLateFrameThreshold)
        overshoot = 0.0;
    currentTime_ = std::max((pts.isValid() && pts.seconds() >= 0.0 ? pts.seconds() : loadTarget_) + overshoot, 0.0);
    // The clock anchors stay: the link runs on. The audio of the new pass
    // follows on the main thread (finishLoopPass); until then no feed pass
    // takes audio from this decoder.
    decoder_ = std::move(preroll.decoder);
    decoderSequence_ = -1;
    pendingVideoFrame_.reset();
    pendingShown_ = false;
    currentVideoFrame_ = frame;
    loopTaken_ = LoopTaken{item_, false};
    return frame;
}

void MediaEnginePlayer::finishLoopPass(std::uint64_t item, std::shared_ptr<MediaDecoder> decoder)
{
    assertMainThread();
    {
        const std::lock_guard lock(stateLock_);
        if (item_ != item || decoder_ != decoder)
            return;  // a prepare or seek since: the pass it ended belongs to nothing now
    }
    const std::int64_t n = beginNewLoad();
    if (audioNode_)
        audioNode_->stop();
    {
        const std::lock_guard lock(stateLock_);
        if (item_ != item || decoder_ != decoder)
            return;
        decoderSequence_ = n;
        lastNodeSampleTime_ = 0;
        if (loopTaken_ && loopTaken_->item == item)
            loopTaken_->noticed = true;
    }
    if (const std::optional<model::AudioFormat> format = decoder->audioFormat(); format && audioID_)
        ensureAudioNodeFormat(*format);
    startAudioFeed(n);
    if (rate() > 0.0F && !isMuted_ && audioNode_)
        audioNode_->play();
    Q_EMIT didPlayToEndTime(this);
}

void MediaEnginePlayer::installSeekDecoder(std::int64_t n, OpenedFile opened, bool wasPlaying)
{
    assertMainThread();
    if (loadSequence_ != n)
        return;  // superseded: its completion has been told so already
    SeekCompletion completion;
    if (pendingSeek_ && pendingSeek_->sequence == n)
        completion = std::exchange(pendingSeek_, std::nullopt)->completion;
    std::shared_ptr<MediaDecoder> decoder = std::move(opened.decoder);
    std::optional<VideoSample> frame = std::move(opened.firstFrame);
    std::optional<model::AudioFormat> audioFormat = decoder ? decoder->audioFormat() : std::nullopt;
    keepFramePool(decoder.get());
    FrameDelivery delivery;
    {
        const std::lock_guard lock(stateLock_);
        delivery = adoptDecoderLocked(n, std::move(decoder), frame);
    }
    if (audioFormat && audioID_)
        ensureAudioNodeFormat(*audioFormat);
    if (frame)
        deliver(*frame, delivery.layers, delivery.callback);
    if (audioNode_)
        audioNode_->stop();
    startAudioFeed(n);
    if ((wasPlaying || rate() > 0.0F) && !isMuted_ && audioNode_)
        audioNode_->play();
    prerollIfNearEnd();
    if (completion)
        completion(true);
}

void MediaEnginePlayer::keepFramePool(const MediaDecoder* decoder)
{
    // The decoders of a file follow one another (every seek makes one): the
    // player holds the pool their frames come from, so the next decoder takes
    // the buffers the last one gave back instead of allocating and clearing
    // new ones while no other decoder of that size happens to hold the pool.
    // The same holds for the planes FFmpeg decodes into.
    if (!decoder || !decoder->hasVideoOutput() || decoder->isHAP())
        return;
    if (auto memory = decoder->decodedFrameMemory())
        decodedFrameMemory_ = std::move(memory);
    const auto width = static_cast<int>(decoder->videoWidth());
    const auto height = static_cast<int>(decoder->videoHeight());
    if (framePool_ && framePool_->width() == width && framePool_->height() == height)
        return;
    framePool_ = PixelBufferPool::shared(width, height, PixelFormat::bgra8);
}

QUuid MediaEnginePlayer::addPeriodicTimeObserver(SampleTime interval, TimeObserverBlock block)
{
    assertMainThread();
    const QUuid token = QUuid::createUuid();
    auto observer = std::make_shared<TimeObserver>(
        TimeObserver{token, finiteSeconds(interval).value_or(0.0), kNeverFired, std::move(block)});
    const std::lock_guard lock(stateLock_);
    timeObservers_[token] = std::move(observer);
    return token;
}

void MediaEnginePlayer::removeTimeObserver(const QUuid& token)
{
    assertMainThread();
    std::shared_ptr<TimeObserver> removed;  // released after the lock, on the main thread
    const std::lock_guard lock(stateLock_);
    if (const auto found = timeObservers_.find(token); found != timeObservers_.end()) {
        removed = std::move(found->second);
        timeObservers_.erase(found);
    }
}

void MediaEnginePlayer::runTimeObservers(const std::vector<std::shared_ptr<TimeObserver>>& due, SampleTime time)
{
    for (const auto& observer : due) {
        bool registered = false;
        {
            const std::lock_guard lock(stateLock_);
            const auto found = timeObservers_.find(observer->token);
            registered = found != timeObservers_.end() && found->second == observer;
        }
        // Outside the lock: a block may read the player or change its observers.
        if (registered && observer->block)
            observer->block(time);
    }
}

}  // namespace tv::media
