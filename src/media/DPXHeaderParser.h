#pragma once
// DPXHeaderParser: reads the fields of a DPX (SMPTE 268M) file header that
// the decoder needs, and decides from them and the file's length where the
// picture's lines lie, refusing what cannot be unpacked. DPXUnpacker reads
// only what these checks have passed.
//
// Stateless: any thread, concurrently. The input is untrusted: every size
// read from the header is checked against the data; nothing here allocates
// but read(), which reads the header into memory.

#include "media/DPXError.h"
#include "media/DPXHeaderInfo.h"
#include "media/DPXImageLayout.h"
#include "media/PixelBuffer.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace tv::media {

class DPXHeaderParser {
public:
    // Fewer bytes than this cannot hold the header fields the decoder reads.
    static constexpr std::int64_t kMinimumHeaderSize = 1024;
    // The generic header (file information 768, image information 640,
    // orientation 256 bytes): no pixel data starts inside it.
    static constexpr std::int64_t kGenericHeaderSize = 1664;
    // The generic header plus the industry-specific film (256) and television
    // (128) headers: where pixel data starts when the header gives no offset.
    static constexpr std::int64_t kStandardHeaderSize = 2048;
    // Largest width or height accepted; matches PixelBuffer's own limit.
    static constexpr std::int64_t kMaximumSide = PixelBuffer::kMaximumSide;

    // Reads the header from the first bytes of a file.
    [[nodiscard]] static DPXResult<DPXHeaderInfo> parse(QByteArrayView bytes);
    // Reads up to 2048 bytes of the file at `path` and parses them.
    [[nodiscard]] static DPXResult<DPXHeaderInfo> read(const QString& path);

    // Where the lines of the frame that `header` describes lie in its file of
    // `fileSize` bytes.
    // Offset: a stated offset of 2048 or more is used as it is; one below
    // kGenericHeaderSize (0 when unset) means 2048. One from 1664 to 2047 is
    // a candidate beside 2048 (some writers state the generic header's end
    // and leave the industry headers in front of the pixels). An offset is
    // pointed at by the picture ending exactly with the file from there and
    // not from the other; by the image element's data offset naming it; by
    // the generic and industry header lengths adding up to it. The one
    // pointed at is read when the other is not; otherwise
    // ambiguousDataOffset, so that the caller can hand the file to another
    // reader rather than show shifted pixels.
    // Lines: the length with which the picture ends exactly where the file
    // ends (or where the header's file size says) is taken, padded first;
    // else lines padded to a whole 32-bit word, as SMPTE 268M lays them out,
    // when they fit. Unpadded lines are read only when they end with the file.
    // Also refuses unsupported depths (unsupportedBitDepth), descriptors of
    // components other than R, G, B (, A) (unsupportedDescriptor) and
    // pictures the file cannot hold (invalidFileSize).
    [[nodiscard]] static DPXResult<DPXImageLayout> locateImageData(const DPXHeaderInfo& header, std::int64_t fileSize);

    // The layout of a frame that can be unpacked into a buffer: whatever
    // locateImageData refuses, sides above kMaximumSide
    // (pixelBufferCreationFailed) and lines beyond `bytes` (invalidFileSize)
    // are refused. `bytes` holds the start of a file of `fileSize` bytes: the
    // layout is the whole file's, and the lines must lie in `bytes`.
    [[nodiscard]] static DPXResult<DPXImageLayout> validatedLayout(const DPXHeaderInfo& header, QByteArrayView bytes,
                                                                   std::int64_t fileSize);

    // Where the picture's last line ends in a file of `fileSize` bytes laid
    // out as `layout` (which locateImageData gave): its padding may be
    // missing at the file's end.
    [[nodiscard]] static std::int64_t pictureEnd(const DPXHeaderInfo& header, const DPXImageLayout& layout,
                                                 std::int64_t fileSize);
};

}  // namespace tv::media
