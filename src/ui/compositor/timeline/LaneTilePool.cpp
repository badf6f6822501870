/*
 * Hands out images of one size, pixel ratio and format, keeps the ones given back, and can have a
 * worker on Qt's global thread pool make and pre-write new ones ahead of need. All state that
 * `take`, `give` and the worker touch sits in `Shared`, which the worker holds through its own
 * `shared_ptr`, so it outlives the pool; the destructor only raises `stopped`. `made` counts every
 * image made, whether by `take` or by the worker, and `prepare` raises `wanted` and starts at most
 * one worker at a time.
 */
#include "ui/compositor/timeline/LaneTilePool.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace tv::ui::timeline {

namespace {

// One write per page is what the kernel waits for; 4 KB is the smallest page.
constexpr qsizetype kPageBytes = 4096;

QImage newImage(QSize pixels, qreal ratio, QImage::Format format)
{
    QImage image(pixels, format);
    image.setDevicePixelRatio(ratio);
    return image;
}

// Writes one byte at each 4096-byte step and then the last byte, so every page of the buffer is
// written once before the image is handed over; for 10000 bytes it writes at 0, 4096, 8192 and
// 9999.
void touchEveryPage(QImage& image)
{
    uchar* bytes = image.bits();
    const qsizetype size = image.sizeInBytes();
    for (qsizetype at = 0; at < size; at += kPageBytes)
        bytes[at] = 0;
    if (size > 0)
        bytes[size - 1] = 0;
}

}  // namespace

struct LaneTilePool::Shared {
    std::mutex mutex;
    std::vector<QImage> ready;  // guarded by mutex
    std::size_t made = 0;       // guarded by mutex: images made in all
    std::size_t wanted = 0;     // guarded by mutex
    bool working = false;       // guarded by mutex: a worker runs or is queued
    std::atomic<bool> stopped{false};
};

LaneTilePool::LaneTilePool(QSize pixels, qreal ratio, QImage::Format format)
    : pixels_(pixels), ratio_(ratio), format_(format), shared_(std::make_shared<Shared>())
{
}

LaneTilePool::~LaneTilePool()
{
    shared_->stopped = true;
}

QImage LaneTilePool::take()
{
    {
        const std::scoped_lock lock(shared_->mutex);
        if (!shared_->ready.empty()) {
            QImage image = std::move(shared_->ready.back());
            shared_->ready.pop_back();
            return image;
        }
        // Counted before the image is made, so the worker's target includes images `take` made:
        // with `wanted` at 48 and 3 images made here, the worker makes 45.
        ++shared_->made;
    }
    return newImage(pixels_, ratio_, format_);
}

void LaneTilePool::give(QImage image)
{
    // Only images matching the pool's size, ratio and format enter `ready`, so `take` never
    // returns one of another shape.
    if (image.size() != pixels_ || image.devicePixelRatio() != ratio_ || image.format() != format_)
        return;
    const std::scoped_lock lock(shared_->mutex);
    shared_->ready.push_back(std::move(image));
}

void LaneTilePool::prepare(std::size_t count)
{
    {
        const std::scoped_lock lock(shared_->mutex);
        shared_->wanted = std::max(shared_->wanted, count);
        // `wanted` only ever grows, and a call made while a worker runs only raises it; the
        // running worker reads the new value on its next loop.
        if (shared_->working || shared_->made >= shared_->wanted)
            return;
        shared_->working = true;
    }
    QThreadPool::globalInstance()->start([shared = shared_, pixels = pixels_, ratio = ratio_, format = format_] {
        while (!shared->stopped) {
            {
                const std::scoped_lock lock(shared->mutex);
                if (shared->made >= shared->wanted) {
                    shared->working = false;
                    return;
                }
                // The image is counted under the lock but made outside it, so `take` and `give`
                // are not held up while memory is made and written.
                ++shared->made;
            }
            QImage image = newImage(pixels, ratio, format);
            if (!image.isNull())
                touchEveryPage(image);
            const std::scoped_lock lock(shared->mutex);
            if (image.isNull()) {
                shared->working = false;  // out of memory: take() makes its own or fails the same way
                return;
            }
            shared->ready.push_back(std::move(image));
        }
    });
}

}  // namespace tv::ui::timeline
