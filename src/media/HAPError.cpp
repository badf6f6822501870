/*
 * Maps each HAPError code to the fixed text shown to users. Only the Snappy case adds something at
 * run time: the decoder's own `message`, placed after a prefix.
 */
#include "media/HAPError.h"

namespace tv::media {

namespace {
constexpr auto kInvalidDataLength = "HAP frame data length is invalid or truncated.";
constexpr auto kDecompressionFailed = "HAP texture block decompression failed.";
constexpr auto kPixelBufferCreationFailed = "Failed to create a pixel buffer for HAP frame.";
constexpr auto kEmptyBlockBuffer = "CMSampleBuffer contains empty CMBlockBuffer.";
constexpr auto kSnappyPrefix = "Snappy decompression failed: ";
}  // namespace

QString HAPError::errorDescription() const
{
    switch (code) {
    case Code::invalidDataLength: return QString::fromLatin1(kInvalidDataLength);
    case Code::decompressionFailed: return QString::fromLatin1(kDecompressionFailed);
    case Code::pixelBufferCreationFailed: return QString::fromLatin1(kPixelBufferCreationFailed);
    case Code::emptyBlockBuffer: return QString::fromLatin1(kEmptyBlockBuffer);
    case Code::snappyDecompressionFailed: return QString::fromLatin1(kSnappyPrefix) + message;
    }
    // Reached only when `code` holds a value that is none of the five cases above; such a value is
    // described as a bad data length.
    return QString::fromLatin1(kInvalidDataLength);
}

}  // namespace tv::media
