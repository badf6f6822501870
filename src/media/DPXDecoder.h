#pragma once
// DPXDecoder: turns one uncompressed DPX frame (8, 10, 12 or 16 bits per
// sample, either byte order) into a PixelBuffer, either 8-bit BGRA with 8 x 8
// ordered dithering or half-float RGBA. Code values are carried over without
// any transfer function; the header's colour fields are not read.
//
// Stateless: every operation may run on any thread at the same time. The
// input is untrusted: every size read from the header is checked against the
// data before anything is allocated.

#include "media/DPXError.h"
#include "media/DPXHeaderInfo.h"
#include "media/DPXImageLayout.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/PixelFormat.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace tv::media {

class DPXDecoder {
public:
    enum class TargetPixelFormat {
        autoFormat,   // "auto": bgra8 for sources of 8 bits or less, rgba16Float for deeper ones
        bgra8,
        rgba16Float,
    };

    // What a file with alpha gives: its colours as stored, or multiplied by
    // their alpha at the file's precision before any reduction to 8 bits
    // (what every picture the still decoder hands on holds).
    enum class Alpha {
        asStored,
        premultiplied,
    };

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
    [[nodiscard]] static DPXResult<DPXHeaderInfo> parseHeader(QByteArrayView bytes);
    // Reads up to 2048 bytes of the file at `path` and parses them.
    [[nodiscard]] static DPXResult<DPXHeaderInfo> readHeader(const QString& path);

    // Decodes a whole frame held in memory.
    [[nodiscard]] static DPXResult<std::shared_ptr<PixelBuffer>> decode(QByteArrayView bytes,
                                                                        TargetPixelFormat target,
                                                                        Alpha alpha = Alpha::asStored);
    // The same into a buffer from `pool` when the pool's width, height and
    // format are the frame's, else into a new buffer. A pooled buffer is
    // overwritten whole. Decoding a sequence through a pool allocates
    // nothing per frame; fresh buffers above glibc's mmap threshold (32 MiB:
    // every 4K frame) are mapped and faulted in anew each time.
    [[nodiscard]] static DPXResult<std::shared_ptr<PixelBuffer>> decode(QByteArrayView bytes,
                                                                        TargetPixelFormat target,
                                                                        PixelBufferPool& pool,
                                                                        Alpha alpha = Alpha::asStored);
    // Decodes the file at `path`, read with read() (a file that shrinks while
    // it is read gives fileUnreadable, never a signal); its pages are dropped
    // from the page cache afterwards so that long sequences do not evict
    // everything else.
    [[nodiscard]] static DPXResult<std::shared_ptr<PixelBuffer>> decode(const QString& path,
                                                                        TargetPixelFormat target,
                                                                        Alpha alpha = Alpha::asStored);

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
    // pictures the file cannot hold (invalidFileSize). Allocates nothing.
    [[nodiscard]] static DPXResult<DPXImageLayout> locateImageData(const DPXHeaderInfo& header,
                                                                   std::int64_t fileSize);

    // The buffer format that `target` gives for a file of `bitsPerSample`.
    [[nodiscard]] static PixelFormat outputFormat(TargetPixelFormat target, std::int64_t bitsPerSample);

    // Why `bytes` (the whole file) cannot be decoded as `header` describes:
    // whatever locateImageData refuses, or sides above kMaximumSide. Nothing
    // when the frame can be unpacked. Allocates nothing.
    [[nodiscard]] static std::optional<DPXError> validate(const DPXHeaderInfo& header, QByteArrayView bytes);

    // Unpacks the pixel data of `bytes` (the whole file) into caller memory of
    // header.width x header.height pixels of `format`, rows `bytesPerRow`
    // apart (at least width x bytesPerPixel). Runs validate() first and
    // writes nothing when it fails.
    [[nodiscard]] static std::optional<DPXError> unpack(const DPXHeaderInfo& header, QByteArrayView bytes,
                                                        PixelFormat format, std::uint8_t* destination,
                                                        std::size_t bytesPerRow, Alpha alpha = Alpha::asStored);
};

}  // namespace tv::media
