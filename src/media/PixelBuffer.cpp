/*
 * Owns one zeroed, row-aligned pixel block of fixed width, height and format. Small blocks come
 * from aligned_alloc and large ones from anonymous mmap, and the destructor picks the matching
 * release by the same size threshold. Process-wide atomic counters track live buffers, their bytes
 * and the total ever made. imageView wraps the pixels in a QImage that holds a shared reference to
 * the buffer until Qt releases the image.
 */
#include "media/PixelBuffer.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tv::media {

namespace {

// Relaxed order is enough: these are statistics only and guard no other memory.
std::atomic<std::int64_t> liveBuffers{0};
std::atomic<std::int64_t> liveBufferBytes{0};
std::atomic<std::int64_t> buffersMade{0};

// Keeps a buffer alive for as long as a QImage wraps its pixels.
struct ImageKeepAlive {
    std::shared_ptr<PixelBuffer> buffer;
};

// QImage's cleanup callback. Deleting the holder drops its shared reference, which may destroy the
// buffer.
void releaseImageKeepAlive(void* info)
{
    std::unique_ptr<ImageKeepAlive> owned(static_cast<ImageKeepAlive*>(info));
}

}  // namespace

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format, std::size_t bytesPerRow, std::uint8_t* data)
    : width_(width), height_(height), format_(format), bytesPerRow_(bytesPerRow), data_(data)
{
    liveBuffers.fetch_add(1, std::memory_order_relaxed);
    // Subtracted with the same size in the destructor, so the byte count returns to its earlier
    // value.
    liveBufferBytes.fetch_add(static_cast<std::int64_t>(sizeInBytes()), std::memory_order_relaxed);
    buffersMade.fetch_add(1, std::memory_order_relaxed);
}

PixelBuffer::~PixelBuffer()
{
    liveBuffers.fetch_sub(1, std::memory_order_relaxed);
    liveBufferBytes.fetch_sub(static_cast<std::int64_t>(sizeInBytes()), std::memory_order_relaxed);
    // Uses the threshold allocate used, so mapped pages are unmapped and heap blocks freed.
    if (sizeInBytes() >= kPageMappedMinimumBytes)
        munmap(data_, sizeInBytes());
    else
        std::free(data_);
}

PixelBuffer::ProcessStatistics PixelBuffer::processStatistics()
{
    return ProcessStatistics{liveBuffers.load(std::memory_order_relaxed),
                             liveBufferBytes.load(std::memory_order_relaxed),
                             buffersMade.load(std::memory_order_relaxed)};
}

std::unique_ptr<PixelBuffer> PixelBuffer::allocate(int width, int height, PixelFormat format)
{
    if (width <= 0 || height <= 0 || width > kMaximumSide || height > kMaximumSide)
        return nullptr;
    // With sides capped at 2^15 and 8 bytes per pixel the sizes stay far below
    // 2^40; the checks guard a narrower size_t all the same.
    const std::size_t pixelBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel(format));
    // Rounds up to the alignment: 4000 pixel bytes with an alignment of 64 give a 4032-byte row.
    // Every row then starts aligned, and size is a multiple of the alignment, as aligned_alloc
    // needs.
    const std::size_t bytesPerRow = (pixelBytes + kAlignment - 1) / kAlignment * kAlignment;
    if (bytesPerRow > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(height))
        return nullptr;
    const std::size_t size = bytesPerRow * static_cast<std::size_t>(height);
    std::uint8_t* data = nullptr;
    if (size >= kPageMappedMinimumBytes) {
        // Page-aligned, and zero-filled by the kernel page by page as it is
        // first written.
        void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            return nullptr;
        data = static_cast<std::uint8_t*>(pages);
    } else {
        data = static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, size));
        if (data == nullptr)
            return nullptr;
        // The mmap branch gets zeroed pages already; the heap block is zeroed here so both start
        // with the same contents.
        std::memset(data, 0, size);
    }
    return std::unique_ptr<PixelBuffer>(new PixelBuffer(width, height, format, bytesPerRow, data));
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, PixelFormat format)
{
    // A failed allocation gives an empty shared pointer.
    return std::shared_ptr<PixelBuffer>(allocate(width, height, format));
}

QImage PixelBuffer::imageView()
{
    const QImage::Format imageFormat = format_ == PixelFormat::bgra8 ? QImage::Format_ARGB32_Premultiplied
                                                                     : QImage::Format_RGBA16FPx4_Premultiplied;
    // shared_from_this requires that the buffer is already owned by a shared_ptr, as create's
    // result is.
    auto keepAlive = std::make_unique<ImageKeepAlive>(ImageKeepAlive{shared_from_this()});
    QImage image(data_, width_, height_, static_cast<qsizetype>(bytesPerRow_), imageFormat,
                 &releaseImageKeepAlive, keepAlive.get());
    if (image.isNull())
        return image;  // QImage calls no cleanup for a null image; keepAlive frees itself
    // Ownership passes to the QImage, whose cleanup callback deletes the holder.
    keepAlive.release();
    return image;
}

}  // namespace tv::media
