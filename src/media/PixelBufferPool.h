#pragma once
// PixelBufferPool: recycles pixel buffers of one width, height and format so
// that steady playback allocates nothing per frame. A buffer from acquire()
// returns to the pool when its last reference drops; when the pool is gone by
// then, the buffer is simply freed.
//
// Threads: any; acquire() and the returns take a short internal lock.

#include "media/PixelBuffer.h"
#include "media/PixelFormat.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::media {

class PixelBufferPool : public std::enable_shared_from_this<PixelBufferPool> {
public:
    // Idle buffers kept when fewer than this are asked for as minimum.
    static constexpr int kDefaultRetainedBuffers = 8;

    // nullptr when the size or format cannot make a buffer. No memory is
    // taken until the first acquire().
    [[nodiscard]] static std::shared_ptr<PixelBufferPool> create(int width, int height, PixelFormat format,
                                                                 int minimumBuffers = 4);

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
    PixelBufferPool(Private, int width, int height, PixelFormat format, int retainedBuffers);

private:
    void giveBack(PixelBuffer* buffer);

    const int width_;
    const int height_;
    const PixelFormat format_;
    const std::size_t retainedBuffers_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<PixelBuffer>> idle_;  // guarded by mutex_
};

}  // namespace tv::media
