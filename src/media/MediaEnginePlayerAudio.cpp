// The audio side of MediaEnginePlayer: the feed that keeps up to four
// buffers scheduled on the player's node, the node's format, the end of
// items without video, and the resumption after an engine restart.
//
// Feed passes run on the global thread pool, one pass of a player at a time
// (startAudioFeed() coalesces requests while a pass runs); buffer
// completions arrive on the engine's completion thread; ensureAudioNodeFormat(),
// the end step, the mismatch report and the restart handler run on the main
// thread. audioQueueLock_ is held only for the loop test and the counter,
// stateLock_ only to read the decoder, the matrix and the processor.

#include "media/MediaEnginePlayer.h"

#include "audio/MasterAudioEngine.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <utility>
#include <vector>

namespace tv::media {

namespace AppLogger = diagnostics::AppLogger;

void MediaEnginePlayer::startAudioFeed(std::int64_t n)
{
    {
        const std::lock_guard lock(feedLock_);
        // Loads and seeks only raise the sequence, and a pass for an older
        // one does nothing: the highest request stands for all.
        feedRequestedSequence_ = feedRequested_ ? std::max(feedRequestedSequence_, n) : n;
        feedRequested_ = true;
        if (feedRunning_)
            return;  // the running pass takes the request when it is done
        feedRunning_ = true;
    }
    std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
    QThreadPool::globalInstance()->start(
        [weak] {
            if (const auto player = weak.lock())
                player->runAudioFeed();
        },
        1);  // ahead of file opening in the shared pool
}

void MediaEnginePlayer::runAudioFeed()
{
    for (;;) {
        std::int64_t n = 0;
        {
            const std::lock_guard lock(feedLock_);
            if (!feedRequested_) {
                feedRunning_ = false;
                return;
            }
            feedRequested_ = false;
            n = feedRequestedSequence_;
        }
        scheduleAudio(n);
    }
}

void MediaEnginePlayer::scheduleAudio(std::int64_t n)
{
    std::unique_lock queueLock(audioQueueLock_);
    while (loadSequence_ == n && queuedBuffersCount_ < targetBufferQueueDepth) {
        queueLock.unlock();

        std::shared_ptr<MediaDecoder> decoder;
        std::shared_ptr<audio::AudioEQProcessor> processor;
        {
            const std::lock_guard lock(stateLock_);
            // The decoder must be the one installed for this sequence: a
            // pass that lost a race with a seek must not take audio from the
            // decoder of the next one.
            if (decoderSequence_ != n)
                return;
            decoder = decoder_;
            processor = eqProcessor_;
        }
        if (!decoder) {
            audioEndCheck(n, decoder);
            return;
        }
        std::optional<model::PlanarAudioBuffer> buffer = decoder->nextAudioBuffer();
        if (!buffer) {
            audioEndCheck(n, decoder);
            return;
        }
        if (processor)
            processor->process(*buffer);
        model::PlanarAudioBuffer out = routeThroughMatrix(std::move(*buffer));
        if (!audioNode_)
            return;

        const qint64 nodeChannels = audioNode_->outputFormat().channelCount;
        const qint64 bufferChannels = out.format.channelCount;
        if (nodeChannels != bufferChannels) {
            qCCritical(AppLogger::playback(),
                       "MediaEnginePlayer: Audio format channel mismatch (node: %u, buffer: %u), skipping schedule "
                       "to avoid crash",
                       static_cast<unsigned>(nodeChannels), static_cast<unsigned>(bufferChannels));
            std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, nodeChannels, bufferChannels] {
                    if (const auto player = weak.lock())
                        player->reportChannelMismatch(nodeChannels, bufferChannels);
                },
                Qt::QueuedConnection);
            return;
        }

        {
            const std::lock_guard lock(audioQueueLock_);
            if (loadSequence_ != n)
                return;  // a load or seek came while the buffer was made
            ++queuedBuffersCount_;
        }
        std::weak_ptr<MediaEnginePlayer> weak = weak_from_this();
        auto scheduled = audioNode_->scheduleBuffer(std::move(out), [weak, n](audio::AudioPlayerNode::BufferOutcome) {
            if (const auto player = weak.lock())
                player->audioBufferFinished(n);
        });
        if (!scheduled) {
            {
                const std::lock_guard lock(audioQueueLock_);
                queuedBuffersCount_ = std::max<std::int64_t>(queuedBuffersCount_ - 1, 0);
            }
            qCCritical(AppLogger::playback(), "MediaEnginePlayer: Audio buffer not scheduled: %s",
                       qUtf8Printable(scheduled.error()));
            return;
        }
        queueLock.lock();
    }
}

model::PlanarAudioBuffer MediaEnginePlayer::routeThroughMatrix(model::PlanarAudioBuffer buffer) const
{
    std::optional<model::AudioChannelMatrix> matrix;
    {
        const std::lock_guard lock(stateLock_);
        matrix = audioMatrix_;
    }
    if (!matrix)
        return buffer;
    std::vector<const float*> planes;
    planes.reserve(buffer.channels.size());
    for (const auto& plane : buffer.channels)
        planes.push_back(plane.data());
    const model::PlanarAudioView view{planes, buffer.frameLength, buffer.format.sampleRate};
    std::optional<model::PlanarAudioBuffer> rendered = matrix->render(view);
    return rendered ? std::move(*rendered) : std::move(buffer);
}

void MediaEnginePlayer::audioEndCheck(std::int64_t n, const std::shared_ptr<MediaDecoder>& decoder)
{
    {
        const std::lock_guard lock(audioQueueLock_);
        if (queuedBuffersCount_ != 0 || loadSequence_ != n)
            return;  // the completions in flight start the pass that meets the end again
    }
    bool failed = false;
    bool ended = false;
    std::uint64_t item = 0;
    {
        const std::lock_guard lock(stateLock_);
        if (decoderSequence_ != n || decoder_ != decoder || !decoder)
            return;  // without a decoder the file failed to open: nothing to end
        if (decoder->isFailed()) {
            // A failed decoder is never the end of the item.
            failed = claimItemEndLocked();
        } else if (decoder->hasVideoOutput()) {
            return;  // the video tick decides the end of files with video
        } else {
            ended = claimItemEndLocked();
        }
        item = item_;
    }
    if (failed) {
        queueDecodeFailure(decoder, item);
        return;
    }
    if (!ended)
        return;
    // The end of audio-only playback: the same main-thread step as the
    // video's end.
    queueFinishPlayback(item);
}

void MediaEnginePlayer::audioBufferFinished(std::int64_t n)
{
    {
        const std::lock_guard lock(audioQueueLock_);
        queuedBuffersCount_ = std::max<std::int64_t>(queuedBuffersCount_ - 1, 0);
    }
    startAudioFeed(n);
}

void MediaEnginePlayer::reportChannelMismatch(qint64 nodeChannels, qint64 bufferChannels)
{
    if (!errorManager_)
        return;
    errorManager_->report(QStringLiteral("Audio channel mismatch: hardware output has %1 channels but media provided %2.")
                              .arg(nodeChannels)
                              .arg(bufferChannels),
                          diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::audioMatrixChannelOverflow);
}

void MediaEnginePlayer::ensureAudioNodeFormat(const model::AudioFormat& sourceFormat)
{
    assertMainThread();
    if (!audioID_ || !engine_)
        return;
    const std::optional<model::AudioChannelMatrix> matrix = audioMatrix();
    const qint64 channels = matrix ? matrix->requiredOutputChannelCount() : sourceFormat.channelCount;
    if (audioNode_) {
        const model::AudioFormat current = audioNode_->outputFormat();
        if (current.channelCount == channels && current.sampleRate == sourceFormat.sampleRate)
            return;
    }
    const std::optional<model::AudioFormat> format =
        model::AudioChannelMatrix::makeOutputFormat(channels, sourceFormat.sampleRate);
    if (!format)
        return;  // the node keeps its format
    engine_->reconnectPlayerNode(*audioID_, *format);
    // A pass that ran while the node changed may have met the old channel
    // count and dropped its buffer with nothing left in flight to start the
    // next pass: start one now that node and matrix agree.
    startAudioFeed(loadSequence_);
}

void MediaEnginePlayer::handleEngineRestart()
{
    assertMainThread();
    if (!(rate() > 0.0F) || isMuted_)
        return;
    if (audioNode_)
        audioNode_->play();
    // Buffers the restart discarded have completed (the engine completes
    // every buffer it drops), so the count has drained and this pass refills.
    startAudioFeed(loadSequence_);
}

}  // namespace tv::media
