/*
 * Maps each GpuPixelFormat to how GL stores and moves it, and to its name for messages.
 * isBlockCompressed reads the same table, so a format counts as block-compressed exactly when its
 * entry has a nonzero bytesPerBlock.
 */
#include "platform/GpuPixelFormat.h"

#include <QOpenGLContext>

namespace tv::platform {

GpuFormatInfo formatInfo(GpuPixelFormat format)
{
    switch (format) {
    case GpuPixelFormat::rgba8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, nullptr};
    case GpuPixelFormat::bgra8Unorm: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, nullptr};
    case GpuPixelFormat::bgr10a2Unorm: return {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 0, nullptr};
    case GpuPixelFormat::rgba16Float: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0, nullptr};
    case GpuPixelFormat::bc1RGBA:
        return {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 0, 8, "GL_EXT_texture_compression_s3tc"};
    case GpuPixelFormat::bc3RGBA:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, "GL_EXT_texture_compression_s3tc"};
    case GpuPixelFormat::bc4RUnorm: return {GL_COMPRESSED_RED_RGTC1, 0, 0, 0, 8, nullptr};
    case GpuPixelFormat::bc7RGBAUnorm:
        return {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0, 16, "GL_ARB_texture_compression_bptc"};
    }
    // Reached only for a value outside the enum: every field keeps its default of zero or null, so
    // the value reads as uncompressed with no transfer format.
    return {};
}

bool isBlockCompressed(GpuPixelFormat format)
{
    // For example, bc3RGBA has 16 bytes per 4 x 4 block and gives true, while rgba8Unorm has 0 and
    // gives false.
    return formatInfo(format).bytesPerBlock != 0;
}

QString toString(GpuPixelFormat format)
{
    switch (format) {
    case GpuPixelFormat::rgba8Unorm: return QStringLiteral("rgba8Unorm");
    case GpuPixelFormat::bgra8Unorm: return QStringLiteral("bgra8Unorm");
    case GpuPixelFormat::bgr10a2Unorm: return QStringLiteral("bgr10a2Unorm");
    case GpuPixelFormat::rgba16Float: return QStringLiteral("rgba16Float");
    case GpuPixelFormat::bc1RGBA: return QStringLiteral("bc1RGBA");
    case GpuPixelFormat::bc3RGBA: return QStringLiteral("bc3RGBA");
    case GpuPixelFormat::bc4RUnorm: return QStringLiteral("bc4RUnorm");
    case GpuPixelFormat::bc7RGBAUnorm: return QStringLiteral("bc7RGBAUnorm");
    }
    // An empty string for a value outside the enum.
    return QString();
}

}  // namespace tv::platform
