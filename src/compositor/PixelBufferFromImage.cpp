/*
 * Copies a QImage into a new BGRA8 pixel buffer of the same size. Pictures tagged with another
 * colour space are converted to sRGB first, and painting uses the Source mode so the picture's
 * alpha is copied unchanged.
 */
#include "compositor/PixelBufferFromImage.h"

#include "media/PixelBuffer.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>

namespace tv::compositor {

std::shared_ptr<media::PixelBuffer> pixelBufferFromImage(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return nullptr;
    auto buffer = media::PixelBuffer::create(image.width(), image.height(), media::PixelFormat::bgra8);
    if (!buffer)
        return nullptr;

    const QColorSpace srgb(QColorSpace::SRgb);
    // An untagged image (invalid colour space) is taken as already sRGB and is not converted.
    const bool convert = image.colorSpace().isValid() && image.colorSpace() != srgb;
    const QImage source = convert ? image.convertedToColorSpace(srgb) : image;

    QImage target = buffer->imageView();
    if (target.isNull())
        return nullptr;
    {
        QPainter painter(&target);
        if (!painter.isActive())
            return nullptr;
        // The buffer starts cleared; Source copies the picture's alpha as it is.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, source);
    }
    // Runs after the painter's scope has closed, so the drawing is complete when the buffer is
    // marked.
    buffer->markModified();
    return buffer;
}

}  // namespace tv::compositor
