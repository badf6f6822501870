#pragma once
// PixelBuffer: one frame of pixels in CPU memory, shared between the decoder
// that fills it and the renderer that uploads it. Rows are 64-byte aligned
// and padded to a multiple of 64 bytes. Always owned through std::shared_ptr
// (create() or PixelBufferPool::acquire()).
//
// Frame-sized pixels live in pages of their own, mapped when the buffer is
// made and returned to the system when it goes. From malloc they came out
// of the arena of whichever thread made them (a decoder's, a renderer's),
// and once glibc had seen one such block freed it kept every later one in
// the arenas too, free but resident: a long show grew by hundreds of
// megabytes of freed frames spread over dozens of arenas.
//
// Threads: any. The pixels are not guarded: one thread writes a buffer before
// handing it on, readers only read. The generation counter is atomic.

#include "media/PixelFormat.h"

#include <QImage>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tv::media {

class PixelBuffer : public std::enable_shared_from_this<PixelBuffer> {
public:
    // Sides are limited to this many pixels; larger requests fail.
    static constexpr int kMaximumSide = 32768;
    static constexpr std::size_t kAlignment = 64;
    // Pixels of at least this size are mapped pages (a 256 x 256 BGRA
    // picture); smaller ones come from the allocator.
    static constexpr std::size_t kPageMappedMinimumBytes = 256 * 1024;  // bytes

    // A zero-filled buffer, or nullptr when a side is <= 0 or above
    // kMaximumSide, or the memory cannot be had.
    [[nodiscard]] static std::shared_ptr<PixelBuffer> create(int width, int height, PixelFormat format);

    // The buffers of the process: how many live now, their bytes, and how
    // many were made since the start (a pool that hands out its buffers
    // again makes none). Any thread.
    struct ProcessStatistics {
        std::int64_t live = 0;
        std::int64_t liveBytes = 0;
        std::int64_t made = 0;
    };
    [[nodiscard]] static ProcessStatistics processStatistics();

    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] PixelFormat format() const { return format_; }
    [[nodiscard]] std::size_t bytesPerRow() const { return bytesPerRow_; }
    [[nodiscard]] std::size_t sizeInBytes() const { return bytesPerRow_ * static_cast<std::size_t>(height_); }

    [[nodiscard]] std::uint8_t* data() { return data_; }
    [[nodiscard]] const std::uint8_t* data() const { return data_; }
    [[nodiscard]] std::uint8_t* row(int y) { return data_ + bytesPerRow_ * static_cast<std::size_t>(y); }
    [[nodiscard]] const std::uint8_t* row(int y) const { return data_ + bytesPerRow_ * static_cast<std::size_t>(y); }

    // Content generation: bumped by every writer when it has finished
    // changing the pixels, and when a pooled buffer is handed out again.
    // The GPU texture cache uploads a buffer once per generation.
    [[nodiscard]] std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    void markModified() { generation_.fetch_add(1, std::memory_order_acq_rel); }

    // A QImage over the pixels, without a copy, for QPainter drawing:
    // bgra8 is Format_ARGB32_Premultiplied (BGRA in memory on little-endian
    // machines), rgba16f is Format_RGBA16FPx4_Premultiplied. The image keeps
    // this buffer alive. Call markModified() after drawing.
    [[nodiscard]] QImage imageView();

private:
    friend class PixelBufferPool;

    PixelBuffer(int width, int height, PixelFormat format, std::size_t bytesPerRow, std::uint8_t* data);
    // The owned form used by create() and the pool.
    [[nodiscard]] static std::unique_ptr<PixelBuffer> allocate(int width, int height, PixelFormat format);

    int width_;
    int height_;
    PixelFormat format_;
    std::size_t bytesPerRow_;
    std::uint8_t* data_;  // owned; unmapped or freed in the destructor
    std::atomic<std::uint64_t> generation_{1};
};

}  // namespace tv::media
