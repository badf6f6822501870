#pragma once
// BgraScaler: scales a rectangle of an 8-bit BGRA picture onto a rectangle
// of another by bilinear sampling, the way QPainter's smooth image draws
// sample, on the calling thread alone. QPainter's scaled draws hand their
// spans to Qt's global thread pool and wait for it, the same pool the GUI
// thread's own fills wait on; pictures fitted every frame off the GUI
// thread are scaled here instead. (swscale is no help: for BGRA it turns the
// whole source into YUV and back, ten times the work for a small monitor.)
// The column taps are kept while the sizes stay.
//
// One thread at a time.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace tv::media {

class BgraScaler {
public:
    // Scales the `from` part of `source` onto the `to` part of `target`,
    // leaving the rest of `target` as it was. Both images hold BGRA in
    // memory (Format_ARGB32_Premultiplied, Format_ARGB32 or Format_RGB32);
    // channels are interpolated as stored, which is exact for premultiplied
    // and opaque pictures. False, with `target` untouched, when a rectangle
    // is empty or reaches outside its image or a format is another.
    [[nodiscard]] bool scale(const QImage& source, const QRect& from, QImage& target, const QRect& to);

    // One output position's two source samples and the second one's weight.
    struct Tap {
        int first = 0;
        int second = 0;
        std::uint32_t weight = 0;  // 0 .. 256
    };

private:
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    QRect columnsFrom_;  // what columns_ and rows_ were made for
    QRect columnsTo_;
};

// Whether `image` holds 8-bit BGRA in memory, as BgraScaler takes it.
[[nodiscard]] bool isBgraImage(const QImage& image);

// Makes the `area` of a premultiplied BGRA `image` what it looks like on
// black: the colour channels stay as they are and every pixel becomes
// opaque. A picture shown on a screen has no see-through parts; without
// this a transparent pixel (the master's idle frame is all of them) lets
// the picture painted before it show through.
void showOnBlack(QImage& image, const QRect& area);

}  // namespace tv::media
