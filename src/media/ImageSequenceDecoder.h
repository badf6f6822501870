#pragma once
// ImageSequenceDecoder: the frames of one numbered image sequence as pixel
// buffers and timed video samples, for one media player. Decoded frames are
// kept in a bounded cache (48 frames, 1 GiB of pixel data), and one
// background task per decoder, at low priority, decodes the frames ahead of
// the one asked for (24 frames, fewer when the cache cannot hold that many
// frames of the sequence's size). Frame numbers without a file, and files
// that cannot be decoded, give what the descriptor's missing-frame policy
// says.
//
// Threads: any (the player's display-link, preparation and seek paths). The
// internal lock is never held while a frame is read or decoded; a caller
// blocks on disk only when the frame it asks for is not cached yet (it then
// decodes that frame itself while the prefetch carries on with the next).
// Destruction cancels the prefetch and waits for the frame it is decoding.

#include "media/ImageSequenceFrameCache.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/PixelFormat.h"
#include "media/SampleTime.h"
#include "media/StillImageDecoder.h"
#include "media/VideoSample.h"
#include "model/ImageSequenceDescriptor.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tv::media {

class ImageSequenceDecoder {
public:
    static constexpr std::int64_t kMaxCacheCount = 48;
    static constexpr std::int64_t kCacheCostLimit = 1'073'741'824;  // bytes of pixel data
    static constexpr std::int64_t kPrefetchWindow = 24;             // frames from the current one
    // Size of black and transparent frames when the descriptor has none.
    static constexpr int kDefaultFrameWidth = 1920;
    static constexpr int kDefaultFrameHeight = 1080;
    static constexpr std::int32_t kSampleTimescale = 60000;

    struct Limits {
        std::int64_t maxCacheCount = kMaxCacheCount;
        std::int64_t cacheCostLimit = kCacheCostLimit;
        std::int64_t prefetchWindow = kPrefetchWindow;
    };

    // Counts of the frames asked for through pixelBuffer(), for playback
    // statistics.
    struct CacheStatistics {
        std::int64_t hits = 0;
        std::int64_t misses = 0;      // decoded by the caller, or missing
        std::int64_t prefetched = 0;  // frames stored by the background task
        std::int64_t evictions = 0;
        std::int64_t cachedFrames = 0;
        std::int64_t cachedBytes = 0;
    };

    explicit ImageSequenceDecoder(model::ImageSequenceDescriptor descriptor);
    ImageSequenceDecoder(model::ImageSequenceDescriptor descriptor, Limits limits);
    ~ImageSequenceDecoder();
    ImageSequenceDecoder(const ImageSequenceDecoder&) = delete;
    ImageSequenceDecoder& operator=(const ImageSequenceDecoder&) = delete;

    [[nodiscard]] const model::ImageSequenceDescriptor& descriptor() const { return descriptor_; }

    // The frame at `frameIndex` (0 = the first number of the sequence), or
    // the missing-frame buffer; nullptr for an index outside [0, frameCount)
    // (which leaves currentFrameIndex alone) and when the policy has nothing
    // to show. Restarts the prefetch from the frame.
    [[nodiscard]] std::shared_ptr<PixelBuffer> pixelBuffer(std::int64_t frameIndex);
    // The frame shown at `seconds` of playback.
    [[nodiscard]] std::shared_ptr<PixelBuffer> pixelBufferAtTime(double seconds);
    // Makes the frame at `seconds` current and prefetches from it.
    void seek(double seconds);
    // Cancels the running prefetch and starts one from `frameIndex`.
    void prefetch(std::int64_t frameIndex);
    // Returns once the prefetch has finished or given up every request made
    // so far (at once when none was made). Any thread but the prefetch's.
    void waitForPrefetch();

    // The current frame as a sample (presentation time index / frameRate),
    // then advances to the next frame, stopping at the last one.
    [[nodiscard]] std::optional<VideoSample> nextSampleBuffer();
    // `buffer` as a sample lasting one frame, marked to be shown at once;
    // nothing without a buffer or a usable frame rate.
    [[nodiscard]] std::optional<VideoSample> sampleBuffer(std::shared_ptr<PixelBuffer> buffer,
                                                          SampleTime presentationTime) const;

    [[nodiscard]] std::int64_t currentFrameIndex() const;
    // frameCount / frameRate seconds, 0 without frames or rate.
    [[nodiscard]] double duration() const;

    // Whether a frame is in the cache right now.
    [[nodiscard]] bool isCached(std::int64_t frameIndex) const;
    [[nodiscard]] CacheStatistics cacheStatistics() const;

private:
    struct PrefetchRequest {
        std::uint64_t generation = 0;
        std::int64_t first = 0;
        std::int64_t anchor = 0;  // the frame being shown; it stays in the cache
        std::int64_t end = 0;     // one past the last frame
    };

    [[nodiscard]] std::shared_ptr<PixelBuffer> decodeFrame(std::int64_t frameIndex) const;
    [[nodiscard]] std::shared_ptr<PixelBuffer> missingFrameBuffer();
    [[nodiscard]] std::shared_ptr<PixelBuffer> solidFrame(bool opaqueBlack) const;
    void startPrefetch(std::int64_t first, std::int64_t anchor);
    void runPrefetch();
    [[nodiscard]] bool prefetchCancelled(std::uint64_t generation) const;
    [[nodiscard]] bool wantedByCurrentRequest(std::int64_t frameIndex) const;
    // A buffer for a decoded frame from the decoder's pool (made anew when
    // the frame size or format changes). Any thread.
    [[nodiscard]] std::shared_ptr<PixelBuffer> pooledBuffer(int width, int height, PixelFormat format);
    // How many frames after the shown one fit in the cache next to it, from
    // the size of the latest decoded frame.
    [[nodiscard]] std::int64_t framesTheCacheCanHoldAhead() const;

    const model::ImageSequenceDescriptor descriptor_;
    const StillImageDecoder::Options decodeOptions_;
    const Limits limits_;
    ImageSequenceFrameCache cache_;

    mutable std::mutex lock_;
    std::int64_t currentFrameIndex_ = 0;              // guarded by lock_
    std::shared_ptr<PixelBuffer> lastDecodedBuffer_;  // guarded by lock_
    std::shared_ptr<PixelBufferPool> pool_;           // guarded by lock_
    std::shared_ptr<PixelBuffer> blackFrame_;         // guarded by lock_; made once, never changed
    std::shared_ptr<PixelBuffer> transparentFrame_;   // guarded by lock_; made once, never changed
    std::int64_t hits_ = 0;                           // guarded by lock_
    std::int64_t misses_ = 0;                         // guarded by lock_
    std::int64_t prefetched_ = 0;                     // guarded by lock_
    std::int64_t lastFrameCost_ = 0;                  // guarded by lock_; bytes of the latest decoded frame
    PrefetchRequest request_;                         // guarded by lock_
    std::uint64_t finishedGeneration_ = 0;            // guarded by lock_; the last request the walk left
    bool stopping_ = false;                           // guarded by lock_
    std::condition_variable requestChanged_;
    std::condition_variable requestFinished_;
    std::thread prefetchThread_;  // started with the first prefetch; joined by the destructor
};

}  // namespace tv::media
