/*
 * Serves the frames of an image sequence by index. Each frame is a local file, decoded through
 * StillImageDecoder into pooled buffers and kept in a frame cache; a frame that cannot be read is
 * replaced according to the missing-frame policy (the previous frame, black or transparent). Every
 * lookup also restarts a single background prefetch thread, started on the first request, which
 * decodes a window of frames after the requested one into the cache. The calling thread and the
 * prefetch thread share lock_ for the current index, counters, request and pool. Each request
 * carries a generation number, so a newer request cancels an older walk; the destructor sets
 * stopping_ and joins the thread.
 */
#include "media/ImageSequenceDecoder.h"

#include <QUrl>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tv::media {

namespace {

// Niceness of the prefetch thread: it yields to playback and rendering.
constexpr int kPrefetchNiceness = 10;
// Linux thread names are limited to 16 bytes including the terminator; pthread_setname_np fails on
// a longer name.
constexpr char kPrefetchThreadName[] = "tv-seq-prefetch";  // at most 15 characters
// Copied into the last two bytes of each rgba16f pixel when an opaque black frame is made.
constexpr std::uint16_t kImageSequenceDecoderHalfOne = 0x3C00;
// Idle decoded-frame buffers a decoder's pool keeps for reuse (evicted frames
// come back here once nobody shows them).
constexpr int kPoolBuffers = 2;

// NaN, infinity, zero and negative rates give no samples and a duration of zero.
bool usableRate(double frameRate)
{
    return std::isfinite(frameRate) && frameRate > 0.0;
}

}  // namespace

ImageSequenceDecoder::ImageSequenceDecoder(model::ImageSequenceDescriptor descriptor)
    : ImageSequenceDecoder(std::move(descriptor), Limits{})
{
}

// decodeOptions_ reads fields of descriptor_, and its allocator captures this, so every frame this
// decoder decodes takes its buffer from pooledBuffer.
ImageSequenceDecoder::ImageSequenceDecoder(model::ImageSequenceDescriptor descriptor, Limits limits)
    : descriptor_(std::move(descriptor)),
      decodeOptions_{descriptor_.pixelFormat, descriptor_.alphaMode, descriptor_.colorSpace,
                     [this](int width, int height, PixelFormat format) { return pooledBuffer(width, height, format); }},
      limits_(limits),
      cache_(limits.maxCacheCount, limits.cacheCostLimit)
{
}

// stopping_ is set under the lock so the prefetch thread's wait predicate sees it. Both condition
// variables are woken so the thread and any waitForPrefetch caller return, and the thread is
// joined before the members it uses are destroyed.
ImageSequenceDecoder::~ImageSequenceDecoder()
{
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    requestChanged_.notify_all();
    requestFinished_.notify_all();
    if (prefetchThread_.joinable())
        prefetchThread_.join();
}

std::shared_ptr<PixelBuffer> ImageSequenceDecoder::pixelBuffer(std::int64_t frameIndex)
{
    // Indices outside the sequence give nullptr, not the missing-frame policy.
    if (frameIndex < 0 || frameIndex >= descriptor_.frameCount)
        return nullptr;
    {
        const std::lock_guard guard(lock_);
        currentFrameIndex_ = frameIndex;
    }
    if (auto cached = cache_.find(frameIndex)) {
        {
            const std::lock_guard guard(lock_);
            lastDecodedBuffer_ = cached;
            ++hits_;
        }
        // On a hit the walk restarts at the shown frame itself; frames already cached are only
        // touched, so the walk soon moves past them.
        startPrefetch(frameIndex, frameIndex);
        return cached;
    }
    {
        const std::lock_guard guard(lock_);
        ++misses_;
    }
    // The frames after this one are read in the background while this one
    // is decoded here; the walk from the previous position stops now.
    startPrefetch(frameIndex + 1, frameIndex);
    auto decoded = decodeFrame(frameIndex);
    // Nothing is cached for a failed frame, so a later call tries the file again.
    if (!decoded)
        return missingFrameBuffer();
    cache_.insert(frameIndex, decoded);
    const std::lock_guard guard(lock_);
    lastDecodedBuffer_ = decoded;
    // This cost bounds how far ahead the prefetch thread decodes.
    lastFrameCost_ = ImageSequenceFrameCache::costOf(*decoded);
    return decoded;
}

std::shared_ptr<PixelBuffer> ImageSequenceDecoder::pixelBufferAtTime(double seconds)
{
    return pixelBuffer(descriptor_.frameIndex(seconds));
}

void ImageSequenceDecoder::seek(double seconds)
{
    const std::int64_t index = descriptor_.frameIndex(seconds);
    {
        const std::lock_guard guard(lock_);
        currentFrameIndex_ = index;
    }
    // Only starts the background walk; nothing is decoded on this thread.
    prefetch(index);
}

void ImageSequenceDecoder::prefetch(std::int64_t frameIndex)
{
    startPrefetch(frameIndex, frameIndex);
}

std::optional<VideoSample> ImageSequenceDecoder::nextSampleBuffer()
{
    const std::int64_t index = currentFrameIndex();
    auto buffer = pixelBuffer(index);
    if (!buffer || !usableRate(descriptor_.frameRate))
        return std::nullopt;
    {
        const std::lock_guard guard(lock_);
        // Advanced only after a frame was produced, and clamped to the last frame, so playback
        // past the end keeps returning the last frame.
        currentFrameIndex_ = std::min<std::int64_t>(index + 1, descriptor_.frameCount - 1);
    }
    // For example, index 48 at 24 fps lands at 2 s, which is 48 × kSampleTimescale / 24 ticks.
    const double ticks = static_cast<double>(index) * kSampleTimescale / descriptor_.frameRate;
    return sampleBuffer(std::move(buffer), SampleTime{std::llround(ticks), kSampleTimescale});
}

std::optional<VideoSample> ImageSequenceDecoder::sampleBuffer(std::shared_ptr<PixelBuffer> buffer,
                                                              SampleTime presentationTime) const
{
    if (!buffer || !usableRate(descriptor_.frameRate))
        return std::nullopt;
    VideoSample sample;
    sample.buffer = std::move(buffer);
    sample.presentationTime = presentationTime;
    sample.decodeTime = SampleTime::invalid();
    // One frame's length rounded to whole ticks, for example kSampleTimescale / 30 at 30 fps.
    sample.duration = SampleTime{std::llround(kSampleTimescale / descriptor_.frameRate), kSampleTimescale};
    sample.setDisplayImmediately();
    return sample;
}

std::int64_t ImageSequenceDecoder::currentFrameIndex() const
{
    const std::lock_guard guard(lock_);
    return currentFrameIndex_;
}

double ImageSequenceDecoder::duration() const
{
    if (descriptor_.frameCount <= 0 || !usableRate(descriptor_.frameRate))
        return 0.0;
    // For example, 240 frames at 24 fps last 10 s.
    return static_cast<double>(descriptor_.frameCount) / descriptor_.frameRate;
}

bool ImageSequenceDecoder::isCached(std::int64_t frameIndex) const
{
    return cache_.contains(frameIndex);
}

ImageSequenceDecoder::CacheStatistics ImageSequenceDecoder::cacheStatistics() const
{
    CacheStatistics statistics;
    {
        const std::lock_guard guard(lock_);
        statistics.hits = hits_;
        statistics.misses = misses_;
        statistics.prefetched = prefetched_;
    }
    statistics.evictions = cache_.evictionCount();
    statistics.cachedFrames = cache_.count();
    statistics.cachedBytes = cache_.totalCost();
    return statistics;
}

std::shared_ptr<PixelBuffer> ImageSequenceDecoder::decodeFrame(std::int64_t frameIndex) const
{
    // An index without a URL, or a URL that is not a local file, gives nullptr; callers treat that
    // as a missing frame.
    const std::optional<QUrl> url = descriptor_.frameURL(frameIndex);
    // Only local files are read.
    if (!url || !url->isLocalFile())
        return nullptr;
    auto decoded = StillImageDecoder::decodeFile(url->toLocalFile(), decodeOptions_);
    return decoded.ok() ? std::move(*decoded) : nullptr;
}

std::shared_ptr<PixelBuffer> ImageSequenceDecoder::pooledBuffer(int width, int height, PixelFormat format)
{
    std::shared_ptr<PixelBufferPool> pool;
    {
        const std::lock_guard guard(lock_);
        // The pool is replaced whenever a frame's size or format differs from the previous one. It
        // is held under the lock because both threads decode, and acquire() runs outside the lock.
        if (!pool_ || pool_->width() != width || pool_->height() != height || pool_->format() != format)
            pool_ = PixelBufferPool::create(width, height, format, kPoolBuffers);
        pool = pool_;
    }
    return pool ? pool->acquire() : nullptr;
}

std::shared_ptr<PixelBuffer> ImageSequenceDecoder::missingFrameBuffer()
{
    const std::lock_guard guard(lock_);
    switch (descriptor_.missingFramePolicy) {
    case model::MissingFramePolicy::holdPrevious:
        // Null until a frame has been decoded or found in the cache.
        return lastDecodedBuffer_;
    case model::MissingFramePolicy::blackFrame:
        // The black and transparent frames are made on first use and then reused.
        if (!blackFrame_)
            blackFrame_ = solidFrame(true);
        return blackFrame_;
    case model::MissingFramePolicy::transparent:
        if (!transparentFrame_)
            transparentFrame_ = solidFrame(false);
        return transparentFrame_;
    }
    return nullptr;
}

std::shared_ptr<PixelBuffer> ImageSequenceDecoder::solidFrame(bool opaqueBlack) const
{
    const std::int64_t width = descriptor_.width.value_or(kDefaultFrameWidth);
    const std::int64_t height = descriptor_.height.value_or(kDefaultFrameHeight);
    // A descriptor size that is missing falls back to the default size; a size the still-image
    // caps refuse gives no frame.
    if (!StillImageDecoder::sizeIsAcceptable(width, height))
        return nullptr;
    const PixelFormat format = descriptor_.pixelFormat == model::SequencePixelFormat::rgba16Float
                                   ? PixelFormat::rgba16f
                                   : PixelFormat::bgra8;
    auto buffer = PixelBuffer::create(static_cast<int>(width), static_cast<int>(height), format);
    if (!buffer)
        return nullptr;
    // New buffers are zero: transparent black in both formats.
    if (opaqueBlack) {
        for (int y = 0; y < buffer->height(); ++y) {
            std::uint8_t* row = buffer->row(y);
            for (int x = 0; x < buffer->width(); ++x) {
                if (format == PixelFormat::bgra8)
                    row[4 * x + 3] = 0xFF;
                else
                    std::memcpy(row + 8 * x + 6, &kImageSequenceDecoderHalfOne, sizeof(kImageSequenceDecoderHalfOne));
            }
        }
    }
    buffer->markModified();
    return buffer;
}

void ImageSequenceDecoder::startPrefetch(std::int64_t first, std::int64_t anchor)
{
    {
        const std::lock_guard guard(lock_);
        if (stopping_)
            return;
        // A new generation makes a running walk stop at its next check.
        request_.generation += 1;
        request_.first = std::max<std::int64_t>(first, 0);
        request_.anchor = anchor;
        // The window ends at anchor + prefetchWindow, capped at frameCount; an anchor out of range
        // gives an empty window. For example, with 100 frames and a window of 8, anchor 10 gives
        // end 18 and anchor 95 gives end 100.
        request_.end = anchor < 0 || anchor >= descriptor_.frameCount
                           ? 0
                           : std::min<std::int64_t>(anchor + limits_.prefetchWindow, descriptor_.frameCount);
        // Created under the lock on the first request, so only one prefetch thread is ever
        // started.
        if (!prefetchThread_.joinable())
            prefetchThread_ = std::thread([this] { runPrefetch(); });
    }
    requestChanged_.notify_all();
}

bool ImageSequenceDecoder::wantedByCurrentRequest(std::int64_t frameIndex) const
{
    const std::lock_guard guard(lock_);
    // Uses the anchor rather than `first`, so the frame at the anchor counts as wanted too.
    return !stopping_ && frameIndex >= request_.anchor && frameIndex < request_.end;
}

bool ImageSequenceDecoder::prefetchCancelled(std::uint64_t generation) const
{
    const std::lock_guard guard(lock_);
    return stopping_ || request_.generation != generation;
}

std::int64_t ImageSequenceDecoder::framesTheCacheCanHoldAhead() const
{
    std::int64_t frameCost = 0;
    {
        const std::lock_guard guard(lock_);
        frameCost = lastFrameCost_;
    }
    // capacity = min(maxCacheCount, cacheCostLimit / last frame cost), less one for the shown
    // frame. For example, 30 frames, a 1000 MB limit and 100 MB frames give min(30, 10) − 1 = 9.
    // Before any cost is known, only the count limit applies.
    std::int64_t capacity = limits_.maxCacheCount;
    if (frameCost > 0)
        capacity = std::min(capacity, limits_.cacheCostLimit / frameCost);
    return std::max<std::int64_t>(capacity - 1, 0);
}

void ImageSequenceDecoder::runPrefetch()
{
    pthread_setname_np(pthread_self(), kPrefetchThreadName);
    // Per-thread niceness on Linux; a failure only leaves normal priority.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kPrefetchNiceness);

    std::unique_lock guard(lock_);
    std::uint64_t handled = 0;
    for (;;) {
        // Compares with the last generation handled, so a request that arrives during a walk is
        // not lost. Several requests in a row lead to one walk, of the latest request only.
        requestChanged_.wait(guard, [&] { return stopping_ || request_.generation != handled; });
        if (stopping_)
            return;
        const PrefetchRequest request = request_;
        handled = request.generation;
        guard.unlock();
        for (std::int64_t index = request.first; index < request.end; ++index) {
            if (prefetchCancelled(request.generation))
                break;
            // Never decode more ahead than the cache can hold beside the
            // shown frame: those frames would evict the ones needed first.
            if (index - request.anchor > framesTheCacheCanHoldAhead())
                break;
            // Frames already in the cache are skipped without decoding.
            if (cache_.touch(index))
                continue;
            // Indices without a file are skipped and not counted.
            if (!descriptor_.frameURL(index))
                continue;
            auto buffer = decodeFrame(index);
            // A frame finished after a newer request is kept when the new
            // window still wants it: playback restarts the walk on every
            // tick, often while a frame is being decoded.
            if (!buffer || !wantedByCurrentRequest(index))
                continue;
            const std::int64_t cost = ImageSequenceFrameCache::costOf(*buffer);
            // Counted before the frame becomes visible in the cache, so a
            // reader that sees the frame also sees it counted.
            {
                const std::lock_guard counting(lock_);
                ++prefetched_;
                lastFrameCost_ = cost;
            }
            cache_.insert(index, std::move(buffer));
        }
        guard.lock();
        // Records the walk's own generation; if a newer request has arrived, waitForPrefetch keeps
        // waiting for that one.
        finishedGeneration_ = handled;
        requestFinished_.notify_all();
    }
}

void ImageSequenceDecoder::waitForPrefetch()
{
    std::unique_lock guard(lock_);
    // Blocks until the walk for the latest request has ended, or the decoder is stopping.
    requestFinished_.wait(guard, [&] { return stopping_ || finishedGeneration_ == request_.generation; });
}

}  // namespace tv::media
