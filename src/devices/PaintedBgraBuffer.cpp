#include "devices/PaintedBgraBuffer.h"

#include "devices/overlay/OverlayFont.h"
#include "media/PixelBuffer.h"

#include <QImage>

namespace tv::devices {

std::shared_ptr<media::PixelBuffer> paintedBgraBuffer(int width, int height, QPainter::RenderHints hints,
                                                      const std::function<void(QPainter&)>& paint)
{
    if (width < 1 || height < 1)
        return nullptr;
    // Zero-filled: clear wherever nothing is painted.
    std::shared_ptr<media::PixelBuffer> buffer = media::PixelBuffer::create(width, height, media::PixelFormat::bgra8);
    if (!buffer)
        return nullptr;
    {
        // Format_ARGB32_Premultiplied over the buffer's own rows: BGRA in
        // memory. The painter ends before the buffer is marked modified.
        QImage image = buffer->imageView();
        if (image.isNull())
            return nullptr;
        setOnePointPerPixel(image);
        QPainter painter(&image);
        if (!painter.isActive())
            return nullptr;
        painter.setRenderHints(hints);
        paint(painter);
    }
    buffer->markModified();
    return buffer;
}

}  // namespace tv::devices
