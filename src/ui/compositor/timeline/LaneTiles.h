#pragma once
// The timeline's lanes in tiles of content, each painted as the lanes were
// at one generation of what they show. Lanes seen once as they are (a zoom
// notch, an edit) are drawn directly; a large paint that shows them the
// same again makes the tiles it covers, and a small one (a strip scrolled
// in) uses the tiles made. A tile is painted as far as it has shown: a page
// scroll paints the rows it reaches only, and a later scroll the rest. The
// tiles' images come from a LaneTilePool. Main thread only.

#include "ui/compositor/timeline/TimelinePainter.h"

#include <QtGlobal>

#include <cstddef>
#include <memory>

class QImage;
class QObject;
class QRect;

namespace tv::ui::timeline {

class LaneTilePool;

class LaneTiles {
public:
    // The pool is asked to make images ahead on a later turn of `context`.
    explicit LaneTiles(QObject& context);
    // A pool's worker still running stops after the image in hand.
    ~LaneTiles();
    LaneTiles(const LaneTiles&) = delete;
    LaneTiles& operator=(const LaneTiles&) = delete;

    // Something the lanes show changed: the kept tiles no longer hold.
    void changed() { ++generation_; }
    // The kept tiles go, their images back to the pool.
    void drop();
    // The lanes' part of the pass's exposed rectangle, drawn from kept tiles
    // where they hold and directly elsewhere.
    void paint(TimelinePainter::Pass& paint);

private:
    struct Kept;

    // The lanes into a kept tile's image, over `part` of it (tile points).
    static void paintTile(const TimelinePainter::Pass& paint, QImage& image, const QRect& part, qint64 column,
                          qint64 row);

    QObject& context_;
    std::unique_ptr<Kept> kept_;
    std::unique_ptr<LaneTilePool> pool_;  // the tiles' images, of the last paint's pixel ratio
    std::size_t prepared_ = 0;            // images the pool is to make ahead
    quint64 generation_ = 0;
};

}  // namespace tv::ui::timeline
