#include "media/DPXDecoder.h"

#include "media/DPXUnpacker.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>

namespace tv::media {

namespace {

// Reads the header and the picture's lines of an open file of `size` bytes,
// with read() rather than a mapping: a file cut short while it is mapped
// raises SIGBUS at the first touch of a lost page, which ends the process,
// while a short read is an error for this frame alone. Files are replaced
// and truncated underneath us (a render writing into a sequence's folder, a
// network share going away).
DPXResult<QByteArray> readPicture(QFile& file, std::int64_t size)
{
    QByteArray bytes = file.read(std::min<std::int64_t>(size, DPXDecoder::kStandardHeaderSize));
    if (bytes.size() < DPXDecoder::kMinimumHeaderSize)
        return DPXError::make(DPXError::Code::invalidFileSize);
    const auto header = DPXHeaderParser::parse(bytes);
    if (!header)
        return header.error();
    const auto layout = DPXHeaderParser::locateImageData(*header, size);
    if (!layout)
        return layout.error();
    if (header->width > DPXDecoder::kMaximumSide || header->height > DPXDecoder::kMaximumSide)
        return DPXError::make(DPXError::Code::pixelBufferCreationFailed);
    const std::int64_t end = DPXHeaderParser::pictureEnd(*header, *layout, size);
    qsizetype filled = bytes.size();
    if (end > filled) {
        bytes.resize(static_cast<qsizetype>(end));
        while (filled < bytes.size()) {
            const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
            if (got < 0)
                return DPXError::unreadable(file.errorString());
            if (got == 0)
                return DPXError::unreadable(
                    QStringLiteral("The file \"%1\" became shorter while it was read.").arg(file.fileName()));
            filled += static_cast<qsizetype>(got);
        }
    }
    return bytes;
}

std::optional<DPXError> unpackLaidOut(const DPXHeaderInfo& header, QByteArrayView bytes, std::int64_t fileSize,
                                      PixelFormat format, std::uint8_t* destination, std::size_t bytesPerRow,
                                      DPXDecoder::Alpha alpha)
{
    const auto layout = DPXHeaderParser::validatedLayout(header, bytes, fileSize);
    if (!layout)
        return layout.error();
    return DPXUnpacker::unpack(header, *layout, reinterpret_cast<const std::uint8_t*>(bytes.data()), format,
                               destination, bytesPerRow, alpha == DPXDecoder::Alpha::premultiplied);
}

// Decodes `bytes`, the start of a file of `fileSize` bytes that holds at
// least the header and the picture's lines.
DPXResult<std::shared_ptr<PixelBuffer>> decodeInto(QByteArrayView bytes, std::int64_t fileSize,
                                                   DPXDecoder::TargetPixelFormat target, PixelBufferPool* pool,
                                                   DPXDecoder::Alpha alpha)
{
    auto header = DPXHeaderParser::parse(bytes);
    if (!header)
        return header.error();
    if (header->width == 0 || header->height == 0)
        return DPXError::make(DPXError::Code::invalidFileSize);
    // Everything the header claims is checked against the data before the
    // buffer is made, so a lying header cannot make us allocate.
    if (const auto layout = DPXHeaderParser::validatedLayout(*header, bytes, fileSize); !layout)
        return layout.error();
    const PixelFormat format = DPXDecoder::outputFormat(target, header->bitsPerSample);
    const int width = static_cast<int>(header->width);
    const int height = static_cast<int>(header->height);
    const bool poolFits = pool != nullptr && pool->width() == width && pool->height() == height
                          && pool->format() == format;
    auto buffer = poolFits ? pool->acquire() : PixelBuffer::create(width, height, format);
    if (!buffer || buffer->data() == nullptr)
        return DPXError::make(DPXError::Code::pixelBufferCreationFailed);
    if (auto problem = unpackLaidOut(*header, bytes, fileSize, format, buffer->data(), buffer->bytesPerRow(), alpha))
        return *problem;
    buffer->markModified();
    return buffer;
}

}  // namespace

DPXResult<DPXHeaderInfo> DPXDecoder::parseHeader(QByteArrayView bytes)
{
    return DPXHeaderParser::parse(bytes);
}

DPXResult<DPXHeaderInfo> DPXDecoder::readHeader(const QString& path)
{
    return DPXHeaderParser::read(path);
}

DPXResult<DPXImageLayout> DPXDecoder::locateImageData(const DPXHeaderInfo& header, std::int64_t fileSize)
{
    return DPXHeaderParser::locateImageData(header, fileSize);
}

PixelFormat DPXDecoder::outputFormat(TargetPixelFormat target, std::int64_t bitsPerSample)
{
    switch (target) {
    case TargetPixelFormat::bgra8:
        return PixelFormat::bgra8;
    case TargetPixelFormat::rgba16Float:
        return PixelFormat::rgba16f;
    case TargetPixelFormat::autoFormat:
        break;
    }
    return bitsPerSample <= 8 ? PixelFormat::bgra8 : PixelFormat::rgba16f;
}

std::optional<DPXError> DPXDecoder::validate(const DPXHeaderInfo& header, QByteArrayView bytes)
{
    const auto layout = DPXHeaderParser::validatedLayout(header, bytes, bytes.size());
    if (!layout)
        return layout.error();
    return std::nullopt;
}

std::optional<DPXError> DPXDecoder::unpack(const DPXHeaderInfo& header, QByteArrayView bytes, PixelFormat format,
                                           std::uint8_t* destination, std::size_t bytesPerRow, Alpha alpha)
{
    return unpackLaidOut(header, bytes, bytes.size(), format, destination, bytesPerRow, alpha);
}

DPXResult<std::shared_ptr<PixelBuffer>> DPXDecoder::decode(QByteArrayView bytes, TargetPixelFormat target, Alpha alpha)
{
    return decodeInto(bytes, bytes.size(), target, nullptr, alpha);
}

DPXResult<std::shared_ptr<PixelBuffer>> DPXDecoder::decode(QByteArrayView bytes, TargetPixelFormat target,
                                                           PixelBufferPool& pool, Alpha alpha)
{
    return decodeInto(bytes, bytes.size(), target, &pool, alpha);
}

DPXResult<std::shared_ptr<PixelBuffer>> DPXDecoder::decode(const QString& path, TargetPixelFormat target, Alpha alpha)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DPXError::unreadable(file.errorString());
    const qint64 size = file.size();
    if (size < kMinimumHeaderSize)
        return DPXError::make(DPXError::Code::invalidFileSize);
    auto bytes = readPicture(file, size);
    if (!bytes)
        return bytes.error();
    auto result = decodeInto(*bytes, size, target, nullptr, alpha);
    // Frames are read once per playback pass; keep them out of the page cache.
    ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_DONTNEED);
    return result;
}

}  // namespace tv::media
