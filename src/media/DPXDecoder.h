#pragma once
// DPXDecoder: turns one uncompressed DPX frame (8, 10, 12 or 16 bits per
// sample, either byte order) into a PixelBuffer, either 8-bit BGRA with 8 x 8
// ordered dithering or half-float RGBA. Code values are carried over without
// any transfer function; the header's colour fields are not read. The header
// is read and checked by DPXHeaderParser, the pixels unpacked by DPXUnpacker;
// this class reads files and makes the buffers.
//
// Stateless: every operation may run on any thread at the same time. The
// input is untrusted: every size read from the header is checked against the
// data before anything is allocated.

#include "media/DPXError.h"
#include "media/DPXHeaderInfo.h"
#include "media/DPXHeaderParser.h"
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

    // The header sizes and the largest side: see DPXHeaderParser.
    static constexpr std::int64_t kMinimumHeaderSize = DPXHeaderParser::kMinimumHeaderSize;
    static constexpr std::int64_t kGenericHeaderSize = DPXHeaderParser::kGenericHeaderSize;
    static constexpr std::int64_t kStandardHeaderSize = DPXHeaderParser::kStandardHeaderSize;
    static constexpr std::int64_t kMaximumSide = DPXHeaderParser::kMaximumSide;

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
    // `fileSize` bytes, or why they cannot be read (see
    // DPXHeaderParser::locateImageData). Allocates nothing.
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
