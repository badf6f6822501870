#pragma once
// What the stage compositor reads from a layer's file after the layer is
// made: its duration, picture size and sound envelopes, a still's size,
// and a small picture of a still or of a sequence's first frame. Every
// call reads the file and blocks: worker threads only. The standard probe
// reads the real files; tests hand the model their own.

#include "compositor/LayerSources.h"

#include <QImage>
#include <QSize>
#include <QUrl>

#include <optional>

namespace tv::compositor {

class LayerMediaProbe {
public:
    virtual ~LayerMediaProbe() = default;

    // The file's duration and displayed picture size (rotation applied,
    // cover pictures not counted), and its envelopes at 20 values per
    // second when `wantEnvelopes`. What cannot be read stays empty.
    [[nodiscard]] virtual LoadedMediaInfo mediaInfo(const QUrl& url, bool wantEnvelopes) = 0;
    // A still's size from its header, or a video's displayed size; none
    // when the file says nothing.
    [[nodiscard]] virtual std::optional<QSize> pictureSize(const QUrl& url, bool isStill) = 0;
    // The picture stretched over `size`; a null image when it cannot be read.
    [[nodiscard]] virtual QImage thumbnail(const QUrl& url, QSize size) = 0;

    // The process's probe of real files.
    [[nodiscard]] static LayerMediaProbe& standard();
};

}  // namespace tv::compositor
