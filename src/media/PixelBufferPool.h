#pragma once
// PixelBufferPool: recycles pixel buffers of one width, height and format so
// that steady playback allocates nothing per frame. A buffer from acquire()
// returns to the pool when its last reference drops; when the pool is gone by
// then, the buffer is simply freed. An idle buffer that nobody took again for
// kIdleLifetime is freed as well: what a burst of frames in flight needed
// (a busy machine, a transition) goes back once the burst is over, while the
// buffers that steady playback cycles through stay.
//
// Threads: any; acquire() and the returns take a short internal lock.

#include "media/PixelBuffer.h"
#include "media/PixelFormat.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::media {

class PixelBufferPool : public std::enable_shared_from_this<PixelBufferPool> {
public:
    // Idle buffers kept when fewer than this are asked for as minimum.
    static constexpr int kDefaultRetainedBuffers = 8;
    // How long an idle buffer waits to be taken again before it is freed.
    static constexpr std::chrono::seconds kIdleLifetime{30};

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // nullptr when the size or format cannot make a buffer. No memory is
    // taken until the first acquire(). `clock` (steady_clock by default)
    // dates the returns that kIdleLifetime is measured from.
    [[nodiscard]] static std::shared_ptr<PixelBufferPool> create(int width, int height, PixelFormat format,
                                                                 int minimumBuffers = 4, Clock clock = {});

    // The pool of this size and format that every caller of shared() uses
    // while any of them holds it (made when none does): decoders that follow
    // one another, as the passes of a loop do, take the buffers the one
    // before gave back instead of allocating and clearing new ones.
    // nullptr as create().
    [[nodiscard]] static std::shared_ptr<PixelBufferPool> shared(int width, int height, PixelFormat format);

    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] PixelFormat format() const { return format_; }

    // An idle buffer (content left from its last use, generation bumped) or a
    // new zero-filled one; nullptr when memory cannot be had.
    [[nodiscard]] std::shared_ptr<PixelBuffer> acquire();

    // Idle buffers waiting in the pool.
    [[nodiscard]] std::size_t idleCount() const;
    // Frees the idle buffers (outside the lock); buffers in use still come
    // back later.
    void releaseIdle();

private:
    struct Private {};

public:
    PixelBufferPool(Private, int width, int height, PixelFormat format, int retainedBuffers, Clock clock);

private:
    struct IdleBuffer {
        std::unique_ptr<PixelBuffer> buffer;
        std::chrono::steady_clock::time_point returned;
    };

    void giveBack(PixelBuffer* buffer);
    // Moves the buffers idle since before `now - kIdleLifetime` into `stale`,
    // which the caller frees after letting the lock go.
    void takeStale(std::chrono::steady_clock::time_point now, std::vector<IdleBuffer>& stale);

    const int width_;
    const int height_;
    const PixelFormat format_;
    const std::size_t retainedBuffers_;
    const Clock clock_;
    mutable std::mutex mutex_;
    // Oldest return first: buffers are taken from and given back at the end,
    // so the front holds the ones idle longest. Guarded by mutex_.
    std::vector<IdleBuffer> idle_;
};

}  // namespace tv::media
