/*
 * Manages one 2D texture of a GPU device. allocate makes and binds the GL name and, for
 * uncompressed formats, makes its storage once. upload and uploadBlocks fill the texture.
 * bindAsRenderTarget attaches it to a framebuffer of the calling device and sets the viewport, and
 * readBack reads the attached texture back into memory. Framebuffers are not shared between
 * contexts, so each device gets its own, kept in framebuffers_ with a weak pointer to that device.
 * The destructor hands each name back to the device that made it.
 */
#include "platform/GpuTexture.h"

#include "platform/GlCommandLock.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

namespace tv::platform {

namespace {

// Rows of memory: GL counts the row length in pixels.
model::Result<GLint> rowLengthInPixels(std::size_t bytesPerRow, int bytesPerPixel, int width)
{
    // For example, 5 pixels of 4 bytes in rows of 24 bytes give a row length of 6. Rows of 22
    // bytes fail as no whole number of pixels, and rows of 16 bytes fail as too short.
    // Block-compressed formats, with 0 bytes per pixel, always fail.
    if (bytesPerPixel <= 0 || bytesPerRow % static_cast<std::size_t>(bytesPerPixel) != 0
        || bytesPerRow < static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel))
        return model::fail(QStringLiteral("%1 bytes per row do not hold %2 pixels of %3 bytes")
                               .arg(bytesPerRow)
                               .arg(width)
                               .arg(bytesPerPixel));
    return static_cast<GLint>(bytesPerRow / static_cast<std::size_t>(bytesPerPixel));
}

}  // namespace

GpuTexture::GpuTexture(std::weak_ptr<GpuDevice> device, int width, int height, GpuPixelFormat format)
    : device_(std::move(device)), width_(width), height_(height), format_(format)
{
}

GpuTexture::~GpuTexture()
{
    // A framebuffer is deleted by the context that made it; one whose device
    // has gone went with its context.
    for (const Framebuffer& framebuffer : framebuffers_)
        if (const std::shared_ptr<GpuDevice> device = framebuffer.device.lock())
            device->deferDeletion(GpuDevice::ObjectKind::framebuffer, framebuffer.name);
    if (const std::shared_ptr<GpuDevice> device = device_.lock())
        device->deferDeletion(GpuDevice::ObjectKind::texture, name_);
}

model::Result<unsigned> GpuTexture::allocate(GpuContext& context)
{
    QOpenGLExtraFunctions& gl = context.gl;
    // The name is made once; later calls only bind it, and they return straight away once storage
    // exists.
    if (name_ == 0) {
        gl.glGenTextures(1, &name_);
        if (name_ == 0)
            return model::fail(QStringLiteral("no texture name could be had"));
    }
    // On success the texture is left bound to GL_TEXTURE_2D, and the upload calls that follow
    // depend on that.
    gl.glBindTexture(GL_TEXTURE_2D, name_);
    if (allocated_)
        return name_;
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Base and max level 0 make the single level complete, so sampling works without mipmaps.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    const GpuFormatInfo info = formatInfo(format_);
    // allocated_ stays false here, so these parameters are set again on each call until
    // uploadBlocks sets it.
    if (isBlockCompressed(format_)) {
        // Compressed storage is made by the first uploadBlocks().
        return name_;
    }
    GLint internalFormat = static_cast<GLint>(info.internalFormat);
    // Mesa's software rasteriser stores a sized GL_RGBA8 as RGBA and then
    // swaps red and blue of every pixel of every upload and read-back of our
    // BGRA bytes; given the unsized GL_RGBA it stores the layout of the
    // bytes it is handed, BGRA, which then copy as they are. The values
    // sampled, drawn and read are the same 8-bit ones. Other GL drivers keep
    // the sized format, whose precision the unsized one does not promise.
    if (format_ == GpuPixelFormat::bgra8Unorm && context.device.isSoftwareRenderer())
        internalFormat = GL_RGBA;
    // Null data makes storage only; its contents are undefined until an upload or a render fills
    // them.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width_, height_, 0, info.transferFormat, info.transferType,
                    nullptr);
    // allocated_ stays false on failure, so the next call tries the storage again.
    if (std::optional<QString> error = takeGLError(context))
        return model::fail(QStringLiteral("%1 texture of %2 x %3 could not be made: %4")
                               .arg(toString(format_))
                               .arg(width_)
                               .arg(height_)
                               .arg(*error));
    allocated_ = true;
    return name_;
}

model::Result<void> GpuTexture::upload(GpuContext& context, const void* bytes, std::size_t bytesPerRow)
{
    const GpuFormatInfo info = formatInfo(format_);
    // The format and the stride are checked before allocate, so a rejected call makes no GL
    // object.
    if (isBlockCompressed(format_))
        return model::fail(QStringLiteral("a %1 texture takes blocks, not pixels").arg(toString(format_)));
    model::Result<GLint> rowLength = rowLengthInPixels(bytesPerRow, info.bytesPerPixel, width_);
    if (!rowLength)
        return rowLength.failure();
    model::Result<unsigned> name = allocate(context);
    if (!name)
        return name.failure();
    QOpenGLExtraFunctions& gl = context.gl;
    // Alignment 1 and the row length let rows of any stride be read straight from the caller's
    // memory. The row length goes back to 0 afterwards, so later unpacks in this context assume
    // tight rows.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, *rowLength);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, info.transferFormat, info.transferType, bytes);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (std::optional<QString> error = takeGLError(context))
        return model::fail(QStringLiteral("upload to a %1 texture failed: %2").arg(toString(format_), *error));
    return {};
}

model::Result<void> GpuTexture::uploadBlocks(GpuContext& context, const void* blocks, std::size_t count)
{
    const GpuFormatInfo info = formatInfo(format_);
    if (!isBlockCompressed(format_))
        return model::fail(QStringLiteral("a %1 texture takes pixels, not blocks").arg(toString(format_)));
    if (info.requiredExtension != nullptr && !context.context.hasExtension(info.requiredExtension))
        return model::fail(QStringLiteral("%1 textures need %2")
                               .arg(toString(format_), QLatin1String(info.requiredExtension)));
    // Blocks cover 4 x 4 pixels, rounded up. For example, a 10 x 6 bc1RGBA texture takes 3 x 2
    // blocks of 8 bytes, so count must be 48.
    const std::size_t across = (static_cast<std::size_t>(width_) + 3) / 4;
    const std::size_t down = (static_cast<std::size_t>(height_) + 3) / 4;
    if (count != across * down * info.bytesPerBlock)
        return model::fail(QStringLiteral("%1 bytes of blocks for a %2 x %3 %4 texture, which takes %5")
                               .arg(count)
                               .arg(width_)
                               .arg(height_)
                               .arg(toString(format_))
                               .arg(across * down * info.bytesPerBlock));
    model::Result<unsigned> name = allocate(context);
    if (!name)
        return name.failure();
    QOpenGLExtraFunctions& gl = context.gl;
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // glCompressedTexImage2D defines storage and contents at once, so every call specifies the
    // level again; allocated_ is set only after it succeeds.
    gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, info.internalFormat, width_, height_, 0, static_cast<GLsizei>(count),
                              blocks);
    if (std::optional<QString> error = takeGLError(context))
        return model::fail(QStringLiteral("upload of %1 blocks (%2 x %3) failed: %4")
                               .arg(toString(format_))
                               .arg(width_)
                               .arg(height_)
                               .arg(*error));
    allocated_ = true;
    return {};
}

model::Result<void> GpuTexture::bindAsRenderTarget(GpuContext& context, Attachment attachment)
{
    if (isBlockCompressed(format_))
        return model::fail(QStringLiteral("a %1 texture cannot be rendered into").arg(toString(format_)));
    model::Result<unsigned> name = allocate(context);
    if (!name)
        return name.failure();
    // This binds the framebuffer as a side effect; it returns 0 only when a new name could not be
    // generated.
    const unsigned framebuffer = framebufferFor(context, attachment);
    if (framebuffer == 0)
        return model::fail(QStringLiteral("no framebuffer name could be had"));
    // The viewport covers the whole texture, so a full-target pass fills all of it.
    context.gl.glViewport(0, 0, width_, height_);
    return checkFramebuffer(context);
}

unsigned GpuTexture::framebufferFor(GpuContext& context, Attachment attachment)
{
    QOpenGLExtraFunctions& gl = context.gl;
    // Entries of devices that have gone are dropped: a new device may sit at
    // the same address, and the names died with the old context.
    std::erase_if(framebuffers_, [](const Framebuffer& framebuffer) { return framebuffer.device.expired(); });
    for (const Framebuffer& framebuffer : framebuffers_) {
        if (framebuffer.device.lock().get() == &context.device) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
            // An existing framebuffer already holds the texture. Attachment::fresh attaches it
            // again so that this context sees contents another context wrote after a fence wait.
            if (attachment == Attachment::fresh)
                gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name_, 0);
            return framebuffer.name;
        }
    }
    Framebuffer made{context.device.weak_from_this(), 0};
    gl.glGenFramebuffers(1, &made.name);
    // A failed name is not recorded, so the next call tries again.
    if (made.name == 0)
        return 0;
    framebuffers_.push_back(made);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, made.name);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name_, 0);
    return made.name;
}

model::Result<void> GpuTexture::readBack(GpuContext& context, void* bytes, std::size_t bytesPerRow,
                                         Attachment attachment)
{
    const GpuFormatInfo info = formatInfo(format_);
    // The stride is checked before anything is bound, so a bad stride fails with no GL calls.
    model::Result<GLint> rowLength = rowLengthInPixels(bytesPerRow, info.bytesPerPixel, width_);
    if (!rowLength)
        return rowLength.failure();
    if (model::Result<void> bound = bindAsRenderTarget(context, attachment); !bound)
        return bound;
    QOpenGLExtraFunctions& gl = context.gl;
    // The rendering is waited for with the other contexts drawing.
    GlCommandLock::finishCommands(gl);
    // Reads from colour attachment 0 of the framebuffer that bindAsRenderTarget left bound.
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, *rowLength);
    // GL returns the bottom row of the texture first, and each row is written at the caller's
    // stride through the pack row length.
    gl.glReadPixels(0, 0, width_, height_, info.transferFormat, info.transferType, bytes);
    // Reset so that later packs in this context assume tight rows.
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (std::optional<QString> error = takeGLError(context))
        return model::fail(QStringLiteral("read-back of a %1 texture failed: %2").arg(toString(format_), *error));
    return {};
}

}  // namespace tv::platform
