#pragma once
// StillImagePixelConverter: turns a decoded StillPicture into the buffer a
// still-image decode hands out. Pixels are converted into the requested
// colour space (ACEScg through linear sRGB and a matrix to the AP1
// primaries), alpha is premultiplied (or dropped), and the result is either
// 8-bit BGRA reduced with the 8 x 8 ordered dither or half-float RGBA.
//
// Stateless: any thread, concurrently.

#include "media/StillImageDecoder.h"
#include "media/StillPicture.h"
#include "model/Result.h"

#include <QStringView>

#include <memory>

namespace tv::media {

class PixelBuffer;

class StillImagePixelConverter {
public:
    // `picture` in the buffer, format, colour space and alpha mode that
    // `options` ask for; the buffer from options.allocateBuffer when set.
    [[nodiscard]] static model::Result<std::shared_ptr<PixelBuffer>> convert(StillPicture picture,
                                                                             const StillImageDecoder::Options& options);

    // Alpha ignored: the premultiplied colour made opaque (as if drawn over
    // black), as convert() shows such a picture. For a buffer that another
    // reader filled with premultiplied alpha.
    static void makeOpaque(PixelBuffer& buffer);

    // Whether a sequence's colour space text names ACEScg ("acescg", any case).
    [[nodiscard]] static bool namesAcescg(QStringView name);
};

}  // namespace tv::media
