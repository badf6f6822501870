#pragma once
// HeifImageReader: reads the primary image of a HEIC/HEIF file through
// libheif into a StillPicture (8-bit sources as 8-bit samples, deeper ones
// widened to 16 bits), with its embedded colour profile or sRGB. Sizes are
// checked against StillImageDecoder's caps before anything is decoded.
//
// Stateless: any thread, concurrently. Blocks on reading the file.

#include "media/StillPicture.h"
#include "model/Result.h"

#include <QString>

namespace tv::media {

class HeifImageReader {
public:
    [[nodiscard]] static model::Result<StillPicture> decodeFile(const QString& path);
};

}  // namespace tv::media
