#pragma once
// The pixel formats of GPU textures. The numbers are the values the formats
// carry in the frame-exchange vocabulary shared with other GPU code; the GL
// formats behind each are in GpuPixelFormat.cpp. Any thread.

#include <QString>

#include <cstddef>

namespace tv::platform {

enum class GpuPixelFormat {
    rgba8Unorm = 70,
    bgra8Unorm = 80,     // GL_RGBA8 (GL_RGBA on a software rasteriser, see GpuTexture), moved as BGRA bytes
    bgr10a2Unorm = 94,
    rgba16Float = 115,
    bc1RGBA = 130,       // DXT1; uploaded as opaque RGB DXT1 (the fourth colour is black, never clear)
    bc3RGBA = 134,       // DXT5
    bc4RUnorm = 140,     // RGTC1
    bc7RGBAUnorm = 152,  // BPTC, linear
};

// How a format is stored and moved by GL.
struct GpuFormatInfo {
    unsigned internalFormat = 0;  // GLenum
    unsigned transferFormat = 0;  // GLenum, 0 for block-compressed formats
    unsigned transferType = 0;    // GLenum, 0 for block-compressed formats
    int bytesPerPixel = 0;        // 0 for block-compressed formats
    std::size_t bytesPerBlock = 0;  // 4 x 4 blocks; 0 for uncompressed formats
    const char* requiredExtension = nullptr;  // beyond OpenGL 3.3 core; nullptr when none
};

[[nodiscard]] GpuFormatInfo formatInfo(GpuPixelFormat format);
[[nodiscard]] bool isBlockCompressed(GpuPixelFormat format);
[[nodiscard]] QString toString(GpuPixelFormat format);

}  // namespace tv::platform
