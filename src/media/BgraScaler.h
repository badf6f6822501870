#pragma once
// BgraScaler: scales a rectangle of an 8-bit BGRA picture onto a rectangle
// of another with libswscale, on the calling thread alone. QPainter's scaled
// draws hand their spans to Qt's global thread pool and wait for it, the
// same pool the GUI thread's own fills wait on; pictures fitted every frame
// off the GUI thread are scaled here instead. The scaler is remade only
// when a size changes.
//
// One thread at a time.

#include "media/MediaFFmpegHandles.h"

#include <QImage>
#include <QRect>

namespace tv::media {

class BgraScaler {
public:
    BgraScaler();
    ~BgraScaler();
    BgraScaler(const BgraScaler&) = delete;
    BgraScaler& operator=(const BgraScaler&) = delete;

    // Scales the `from` part of `source` onto the `to` part of `target`,
    // leaving the rest of `target` as it was. Both images hold BGRA in
    // memory (Format_ARGB32_Premultiplied, Format_ARGB32 or Format_RGB32).
    // False, with `target` untouched, when a rectangle is empty or reaches
    // outside its image, a format is another, or swscale refuses the sizes.
    [[nodiscard]] bool scale(const QImage& source, const QRect& from, QImage& target, const QRect& to);

private:
    ScalerHandle scaler_;
};

// Whether `image` holds 8-bit BGRA in memory, as BgraScaler takes it.
[[nodiscard]] bool isBgraImage(const QImage& image);

}  // namespace tv::media
