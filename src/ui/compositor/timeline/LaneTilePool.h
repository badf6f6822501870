#pragma once
// The images of the timeline's kept lane tiles, all of one size. A new
// image's memory costs the kernel a page fault on the first write to each
// of its pages, which on a loaded machine outlasts painting the tile: tiles
// that go give their images back here, and a worker on the global thread
// pool writes into new images once, ahead of need, and hands them over.
// Main thread only; the worker reaches only images it has not handed over,
// and the lock is held only to pass an image across.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <memory>

namespace tv::ui::timeline {

class LaneTilePool {
public:
    // Images of `pixels`, of that device pixel ratio and format.
    LaneTilePool(QSize pixels, qreal ratio, QImage::Format format);
    // A worker still running stops after the image in hand and frees what it made.
    ~LaneTilePool();
    LaneTilePool(const LaneTilePool&) = delete;
    LaneTilePool& operator=(const LaneTilePool&) = delete;

    [[nodiscard]] QSize pixels() const { return pixels_; }
    [[nodiscard]] qreal ratio() const { return ratio_; }

    // An image written before when one is ready, else a new one; its
    // pixels are whatever they were. Never waits for the worker.
    [[nodiscard]] QImage take();
    // An image taken from this pool, back for another tile; other images are dropped.
    void give(QImage image);
    // Lets the worker make images until `count` have been made in all,
    // by it or by take().
    void prepare(std::size_t count);

private:
    struct Shared;
    QSize pixels_;
    qreal ratio_;
    QImage::Format format_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tv::ui::timeline
