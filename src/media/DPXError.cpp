/*
 * Turns a DPXError into the text shown to users, putting the carried bit depth or descriptor into
 * the message for the two codes that carry one.
 */
#include "media/DPXError.h"

namespace tv::media {

QString DPXError::errorDescription() const
{
    switch (code) {
    case Code::unsupportedBitDepth:
        return QStringLiteral("Unsupported DPX bit depth: %1 bits.").arg(value);
    case Code::invalidFileSize:
        return QStringLiteral("DPX file size is too small to contain a valid SMPTE 268M header.");
    case Code::invalidMagicNumber:
        return QStringLiteral("Invalid DPX magic number. Expected 'SDPX' or 'XPDS'.");
    case Code::unsupportedEncoding:
        return QStringLiteral("Compressed or unsupported DPX encoding format.");
    case Code::unsupportedDescriptor:
        return QStringLiteral("Unsupported DPX image descriptor: %1.").arg(value);
    case Code::pixelBufferCreationFailed:
        return QStringLiteral("Failed to allocate destination pixel buffer for DPX frame.");
    case Code::fileUnreadable:
        // No fixed text here: the reason comes from the system, as handed to unreadable() when
        // opening or reading failed.
        return systemText;
    case Code::ambiguousDataOffset:
        return QStringLiteral("The DPX header does not tell where the image data starts.");
    }
    // Every named code returns above, so only a value outside the enum's codes gets here, giving
    // an empty string.
    return {};
}

}  // namespace tv::media
