// libFuzzer target: arbitrary bytes as a DPX file, decoded to both targets.
// A decoded frame must have the size its header states; nothing may read
// past the input or allocate more than the input can fill.

#include "media/DPXDecoder.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using tv::media::DPXDecoder;
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const auto header = DPXDecoder::parseHeader(bytes);
    for (const auto target : {DPXDecoder::TargetPixelFormat::autoFormat, DPXDecoder::TargetPixelFormat::bgra8,
                              DPXDecoder::TargetPixelFormat::rgba16Float}) {
        const auto decoded = DPXDecoder::decode(bytes, target);
        if (!decoded.ok()) {
            if (decoded.error().errorDescription().isEmpty())
                std::abort();
            continue;
        }
        if (!header.ok() || (*decoded)->width() != header->width || (*decoded)->height() != header->height)
            std::abort();
    }
    return 0;
}
