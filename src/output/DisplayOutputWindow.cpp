#include "output/DisplayOutputWindow.h"

#include "compositor/StageRegionPartition.h"
#include "compositor/StageRegionProgram.h"
#include "compositor/StageRegionRenderer.h"
#include "diagnostics/AppLogger.h"
#include "media/PixelBuffer.h"
#include "media/TextureCache.h"
#include "media/TextureCacheEntry.h"
#include "platform/DisplayLink.h"
#include "platform/GlCommandLock.h"
#include "platform/GpuDevice.h"
#include "platform/GpuPixelFormat.h"
#include "platform/GpuProgram.h"
#include "platform/SerialQueue.h"
#include "platform/SteadyClockTickSource.h"

#include <QExposeEvent>
#include <QPlatformSurfaceEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tv::output {

namespace {

constexpr int kPictureUnit = 0;
constexpr int kStripVertices = 4;
constexpr int kGlMajorVersion = 3;
constexpr int kGlMinorVersion = 3;
// glClipControl: core from OpenGL 4.5, else GL_ARB_clip_control.
constexpr GLenum kLowerLeftOrigin = 0x8CA1;   // GL_LOWER_LEFT
constexpr GLenum kUpperLeftOrigin = 0x8CA2;   // GL_UPPER_LEFT
constexpr GLenum kNegativeOneToOne = 0x935E;  // GL_NEGATIVE_ONE_TO_ONE
constexpr int kClipControlMajorVersion = 4;
constexpr int kClipControlMinorVersion = 5;
using ClipControl = void(QOPENGLF_APIENTRYP)(GLenum origin, GLenum depth);

std::unique_ptr<QOpenGLShaderProgram> buildProgram(const char* vertexName, const char* fragmentName)
{
    auto made = std::make_unique<QOpenGLShaderProgram>();
    const model::Result<QByteArray> vertex = platform::GpuProgram::shaderSource(QLatin1String(vertexName));
    const model::Result<QByteArray> fragment = platform::GpuProgram::shaderSource(QLatin1String(fragmentName));
    if (!vertex || !fragment || !made->addShaderFromSourceCode(QOpenGLShader::Vertex, *vertex)
        || !made->addShaderFromSourceCode(QOpenGLShader::Fragment, *fragment) || !made->link()) {
        qCCritical(diagnostics::AppLogger::render(), "[DisplayOutputWindow] Failed to build the %s program: %s",
                   fragmentName, qUtf8Printable(made->log()));
        return nullptr;
    }
    return made;
}

QSurfaceFormat windowFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setVersion(kGlMajorVersion, kGlMinorVersion);
    // The drawable is 8-bit on X11; the display link paces the frames, so
    // a swap never waits for a vertical blank.
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setSwapInterval(0);
    return format;
}

double refreshRateOf(const QScreen* screen)
{
    const double rate = screen ? screen->refreshRate() : 0.0;
    return rate > 0.0 && std::isfinite(rate) ? rate : platform::DisplayLink::kFallbackRefreshRate;
}

}  // namespace

// GL objects of the window's context. Render queue only.
struct DisplayOutputWindow::GlState {
    std::unique_ptr<QOpenGLShaderProgram> program;
    bool programFailed = false;
    unsigned vertexArray = 0;
    unsigned texture = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    unsigned textureInternalFormat = 0;

    // The overlay: its own program (keeps the image's alpha), texture and
    // the version of the image uploaded into it.
    std::unique_ptr<QOpenGLShaderProgram> overlayProgram;
    bool overlayProgramFailed = false;
    unsigned overlayTexture = 0;
    QSize overlayTextureSize;
    quint64 overlayVersion = 0;
    bool hasOverlay = false;

    // The region pass: the region renderer's program, drawn straight into
    // the window from the canvas's shared texture.
    struct RegionProgram {
        std::unique_ptr<QOpenGLShaderProgram> program;
        bool failed = false;
        std::array<int, compositor::StageRegionUniforms::kCount> locations{};
        int canvasLocation = -1;
    };
    std::array<RegionProgram, compositor::kStageRegionVariants> regionPrograms;
    // The region's scissored draws, kept so that frames reuse its capacity.
    std::vector<compositor::StageRegionScissor> regionScissors;
    bool regionReady = false;
    bool regionUnavailable = false;  // no shared textures or no clip control
    unsigned sampler = 0;
    ClipControl clipControl = nullptr;
    // Made with the devices' share group (their textures and fences are
    // valid here).
    bool sharesTextures = false;
    // Canvases drawn from, each held with a fence after its draw until the
    // GPU has read it: the texture is not written (its buffer not reused)
    // before that.
    std::vector<std::pair<GLsync, std::shared_ptr<media::TextureCacheEntry>>> readsInFlight;
    // Whether the context's commands take the process's GL command lock:
    // until the driver has told its name, as on the software rasteriser.
    bool serialisesCommands = true;
    bool rendererKnown = false;

    // With the context current: learns the driver once.
    void noteRenderer(QOpenGLExtraFunctions& gl)
    {
        if (rendererKnown)
            return;
        const auto* name = reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER));
        serialisesCommands = platform::isSoftwareRendererName(QString::fromLatin1(name ? name : ""));
        rendererKnown = true;
    }

    bool prepare(QOpenGLExtraFunctions& gl)
    {
        if (program)
            return true;
        if (programFailed)
            return false;
        program = buildProgram(kVertexProgram, kFragmentProgram);
        if (!program) {
            programFailed = true;
            return false;
        }
        gl.glGenVertexArrays(1, &vertexArray);
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return true;
    }

    // With the context current. The region renderer's target has its row 0
    // at the top of the picture and GL's origin there (its vertex shader
    // does not flip); the window's drawable is stored top row first with
    // GL's origin at the bottom. An upper-left clip origin makes the two
    // rasterise alike, so the region's pixels come out as its render
    // target's would, bit for bit.
    bool prepareRegion(QOpenGLContext& context)
    {
        if (regionReady)
            return true;
        if (regionUnavailable || !sharesTextures)
            return false;
        QOpenGLExtraFunctions& gl = *context.extraFunctions();
        if (context.format().version() >= qMakePair(kClipControlMajorVersion, kClipControlMinorVersion)
            || context.hasExtension(QByteArrayLiteral("GL_ARB_clip_control")))
            clipControl = reinterpret_cast<ClipControl>(context.getProcAddress("glClipControl"));
        if (!clipControl || !prepare(gl)) {
            regionUnavailable = true;
            return false;
        }
        // The canvas's own filtering belongs to the contexts that made it;
        // this samples it as the region renderer's sampler does.
        gl.glGenSamplers(1, &sampler);
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        regionReady = true;
        return true;
    }

    // The region program of `variant` (StageRegionProgram.h), built on
    // first use; null when it cannot be built.
    const RegionProgram* regionProgram(int variant)
    {
        RegionProgram& slot = regionPrograms[static_cast<std::size_t>(variant)];
        if (slot.program || slot.failed)
            return slot.program ? &slot : nullptr;
        const model::Result<QByteArray> vertex =
            platform::GpuProgram::shaderSource(QLatin1String(compositor::StageRegionRenderer::kVertexProgram));
        const model::Result<QByteArray> fragment = compositor::stageRegionFragmentSource(variant);
        auto made = std::make_unique<QOpenGLShaderProgram>();
        if (!vertex || !fragment || !made->addShaderFromSourceCode(QOpenGLShader::Vertex, *vertex)
            || !made->addShaderFromSourceCode(QOpenGLShader::Fragment, *fragment) || !made->link()) {
            slot.failed = true;
            qCCritical(diagnostics::AppLogger::render(),
                       "[DisplayOutputWindow] Failed to build the region program (variant %d): %s", variant,
                       qUtf8Printable(!fragment ? fragment.error() : made->log()));
            return nullptr;
        }
        for (std::size_t i = 0; i < compositor::StageRegionUniforms::kCount; ++i)
            slot.locations[i] = made->uniformLocation(compositor::StageRegionUniforms::kNames[i]);
        slot.canvasLocation = made->uniformLocation("canvas");
        slot.program = std::move(made);
        return &slot;
    }

    // Lets go of the canvases the GPU has finished reading; all of them,
    // after waiting, when `all`.
    void releaseFinishedReads(QOpenGLExtraFunctions& gl, bool all)
    {
        if (all && !readsInFlight.empty())
            gl.glFinish();
        std::erase_if(readsInFlight, [&gl, all](const auto& read) {
            if (!all) {
                const GLenum state = gl.glClientWaitSync(read.first, 0, 0);
                if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
                    return false;
            }
            gl.glDeleteSync(read.first);
            return true;
        });
    }

    // The overlay image into its texture, `changed` alone when the texture
    // has the image's size; 4 bytes a pixel, B G R A in memory as
    // premultiplied ARGB32 is on little-endian machines.
    void uploadOverlay(QOpenGLExtraFunctions& gl, const QImage& image, QRect changed)
    {
        if (overlayTexture == 0) {
            gl.glGenTextures(1, &overlayTexture);
            gl.glBindTexture(GL_TEXTURE_2D, overlayTexture);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        const platform::GpuFormatInfo info = platform::formatInfo(platform::GpuPixelFormat::bgra8Unorm);
        gl.glBindTexture(GL_TEXTURE_2D, overlayTexture);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
        changed = changed.intersected(image.rect());
        if (image.size() != overlayTextureSize || changed.isEmpty()) {
            gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), image.width(), image.height(), 0,
                            info.transferFormat, info.transferType, image.constBits());
            overlayTextureSize = image.size();
        } else {
            gl.glPixelStorei(GL_UNPACK_SKIP_PIXELS, changed.x());
            gl.glPixelStorei(GL_UNPACK_SKIP_ROWS, changed.y());
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, changed.x(), changed.y(), changed.width(), changed.height(),
                               info.transferFormat, info.transferType, image.constBits());
            gl.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
            gl.glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        }
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    // The picture into the window's texture (bound to the active unit).
    void upload(QOpenGLExtraFunctions& gl, const media::PixelBuffer& picture)
    {
        const platform::GpuFormatInfo info =
            platform::formatInfo(media::TextureCache::texturePixelFormat(picture.format()));
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH,
                         static_cast<GLint>(picture.bytesPerRow() / static_cast<std::size_t>(info.bytesPerPixel)));
        if (picture.width() != textureWidth || picture.height() != textureHeight
            || info.internalFormat != textureInternalFormat) {
            gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), picture.width(),
                            picture.height(), 0, info.transferFormat, info.transferType, picture.data());
            textureWidth = picture.width();
            textureHeight = picture.height();
            textureInternalFormat = info.internalFormat;
        } else {
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width(), picture.height(), info.transferFormat,
                               info.transferType, picture.data());
        }
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }

    void release(QOpenGLExtraFunctions& gl)
    {
        releaseFinishedReads(gl, true);
        if (sampler != 0)
            gl.glDeleteSamplers(1, &sampler);
        regionPrograms = {};
        if (vertexArray != 0)
            gl.glDeleteVertexArrays(1, &vertexArray);
        if (texture != 0)
            gl.glDeleteTextures(1, &texture);
        if (overlayTexture != 0)
            gl.glDeleteTextures(1, &overlayTexture);
        program.reset();
        overlayProgram.reset();
    }
};

DisplayOutputWindow::DisplayOutputWindow(Options options, QScreen* screen)
    : givenTickSource_(std::move(options.tickSource)), gl_(std::make_unique<GlState>())
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(windowFormat());
    if (screen)
        setScreen(screen);
    create();

    options.renderer.surface = this;
    renderer_ = std::make_unique<DisplayOutputRenderer>(std::move(options.renderer));
    makeContext();
    noteDrawableSize();
    connect(this, &QWindow::screenChanged, this, [this](QScreen* moved) { attachToScreen(moved); });
    attachToScreen(this->screen());
}

DisplayOutputWindow::~DisplayOutputWindow()
{
    exposed_.store(false, std::memory_order_release);
    link_.reset();  // waits for a running tick
    renderer_->drain();
    // Answers that reach the queue later find no context and draw nothing.
    dropContext();
    renderer_.reset();
}

bool DisplayOutputWindow::event(QEvent* event)
{
    // The renderer exists from the end of construction on; the first
    // native window gets its context there.
    if (event->type() == QEvent::PlatformSurface && renderer_) {
        switch (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()) {
        case QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed:
            dropContext();
            break;
        case QPlatformSurfaceEvent::SurfaceCreated:
            makeContext();
            break;
        }
    }
    return QWindow::event(event);
}

void DisplayOutputWindow::makeContext()
{
    // A context for the window's own screen (each X screen has its own GL
    // contexts). It joins the share group where the platform allows it;
    // the window uploads its pictures itself, so it also works alone.
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(windowFormat());
    context->setScreen(screen());
    if (QOpenGLContext* share = QOpenGLContext::globalShareContext())
        context->setShareContext(share);
    bool made = context->create();
    if (!made) {
        context->setShareContext(nullptr);
        made = context->create();
    }
    if (!made) {
        qCWarning(diagnostics::AppLogger::render(), "[DisplayOutputWindow] No OpenGL context for the window");
        return;
    }
    // Made current only on the render queue's thread.
    const bool shares = context->shareContext() != nullptr;
    context->moveToThread(renderer_->queue().context()->thread());
    renderer_->queue().sync([this, &context, shares] {
        *gl_ = GlState{};
        gl_->sharesTextures = shares;
        context_ = std::move(context);
    });
}

void DisplayOutputWindow::dropContext()
{
    exposed_.store(false, std::memory_order_release);
    // The context goes on the thread it belongs to. Its program and texture
    // live in the share group, so they are deleted with the context current
    // rather than left behind with it.
    renderer_->queue().sync([this] {
        // A context going flushes and frees its scenes.
        const platform::GlCommandLock serialised(gl_->serialisesCommands);
        if (context_) {
            if (context_->makeCurrent(this))
                gl_->release(*context_->extraFunctions());
            context_->doneCurrent();
        }
        gl_->readsInFlight.clear();  // gone with the context, if it could not be made current
        *gl_ = GlState{};
        context_.reset();
    });
}

QSize DisplayOutputWindow::drawableSize() const
{
    return {drawableWidth_.load(std::memory_order_relaxed), drawableHeight_.load(std::memory_order_relaxed)};
}

void DisplayOutputWindow::noteDrawableSize()
{
    const qreal ratio = devicePixelRatio();
    drawableWidth_.store(std::max(1, static_cast<int>(std::lround(width() * ratio))), std::memory_order_relaxed);
    drawableHeight_.store(std::max(1, static_cast<int>(std::lround(height() * ratio))), std::memory_order_relaxed);
}

void DisplayOutputWindow::exposeEvent(QExposeEvent* event)
{
    noteDrawableSize();
    exposed_.store(isExposed(), std::memory_order_release);
    QWindow::exposeEvent(event);
}

void DisplayOutputWindow::resizeEvent(QResizeEvent* event)
{
    noteDrawableSize();
    QWindow::resizeEvent(event);
}

void DisplayOutputWindow::showEvent(QShowEvent* event)
{
    if (QScreen* shown = screen())
        renderer_->publishRefreshRate(static_cast<int>(std::lround(refreshRateOf(shown))));
    QWindow::showEvent(event);
}

void DisplayOutputWindow::attachToScreen(QScreen* screen)
{
    if (screen)
        renderer_->publishRefreshRate(static_cast<int>(std::lround(refreshRateOf(screen))));
    if (givenTickSource_ && link_)
        return;
    link_.reset();
    std::shared_ptr<platform::DisplayLinkTickSource> source =
        givenTickSource_ ? givenTickSource_
                         : std::make_shared<platform::SteadyClockTickSource>(refreshRateOf(screen));
    link_ = std::make_unique<platform::DisplayLink>(
        QString::fromLatin1(kDisplayLinkLabel), std::move(source),
        [this](platform::DisplayLink::Clock::time_point) {
            if (exposed_.load(std::memory_order_acquire))
                renderer_->scheduleRender();
        },
        QByteArray(kDisplayLinkThreadName));
    link_->start();
    link_->setPaused(false);
}

bool DisplayOutputWindow::present(const std::shared_ptr<media::PixelBuffer>& picture)
{
    if (!context_ || !picture || !exposed_.load(std::memory_order_acquire))
        return false;
    const platform::GlCommandLock serialised(gl_->serialisesCommands);
    if (!context_->makeCurrent(this))
        return false;
    QOpenGLExtraFunctions& gl = *context_->extraFunctions();
    gl_->noteRenderer(gl);
    if (!gl_->prepare(gl))
        return false;
    gl_->releaseFinishedReads(gl, false);
    const QSize drawable = drawableSize();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    gl.glViewport(0, 0, drawable.width(), drawable.height());
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    gl_->upload(gl, *picture);
    gl_->program->bind();
    gl_->program->setUniformValue("picture", kPictureUnit);
    gl.glBindVertexArray(gl_->vertexArray);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, kStripVertices);
    gl.glBindVertexArray(0);
    gl_->program->release();
    drawOverlay();
    platform::GlCommandLock::finishCommands(gl);
    context_->swapBuffers(this);
    presented_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void DisplayOutputWindow::setOverlay(const QImage& overlay, const QRect& changed)
{
    QImage premultiplied =
        overlay.isNull() ? QImage() : overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::lock_guard lock(overlayLock_);
    // Parts changed since the last upload add up; a new size is all new.
    if (changed.isEmpty() || premultiplied.size() != overlay_.size())
        overlayUploadAll_ = true;
    else
        overlayChanged_ = overlayChanged_.united(changed);
    overlay_ = std::move(premultiplied);
    ++overlayVersion_;
}

QImage DisplayOutputWindow::overlay() const
{
    std::lock_guard lock(overlayLock_);
    return overlay_;
}

void DisplayOutputWindow::drawOverlay()
{
    GlState& state = *gl_;
    QOpenGLExtraFunctions& gl = *context_->extraFunctions();
    {
        std::unique_lock lock(overlayLock_);
        if (overlayVersion_ != state.overlayVersion) {
            // A shared copy: the upload runs outside the lock.
            const QImage image = overlay_;
            const QRect changed = overlayUploadAll_ ? QRect() : overlayChanged_;
            overlayUploadAll_ = false;
            overlayChanged_ = QRect();
            state.overlayVersion = overlayVersion_;
            lock.unlock();
            state.hasOverlay = !image.isNull();
            if (state.hasOverlay)
                state.uploadOverlay(gl, image, changed);
        }
    }
    if (!state.hasOverlay)
        return;
    if (!state.overlayProgram) {
        if (state.overlayProgramFailed)
            return;
        state.overlayProgram = buildProgram(kVertexProgram, kOverlayFragmentProgram);
        if (!state.overlayProgram) {
            state.overlayProgramFailed = true;
            return;
        }
    }
    const QSize drawable = drawableSize();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    gl.glViewport(0, 0, drawable.width(), drawable.height());
    gl.glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    gl.glBindTexture(GL_TEXTURE_2D, state.overlayTexture);
    gl.glEnable(GL_BLEND);
    gl.glBlendEquation(GL_FUNC_ADD);
    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    state.overlayProgram->bind();
    state.overlayProgram->setUniformValue("overlay", kPictureUnit);
    gl.glBindVertexArray(state.vertexArray);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, kStripVertices);
    gl.glBindVertexArray(0);
    state.overlayProgram->release();
    gl.glDisable(GL_BLEND);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

bool DisplayOutputWindow::drawsRegion(std::int64_t width, std::int64_t height, platform::GpuPixelFormat canvasFormat)
{
    // A half-float canvas's region is rounded to half floats before the
    // window's 8 bits; drawn here it would be rounded once.
    if (canvasFormat != platform::GpuPixelFormat::bgra8Unorm && canvasFormat != platform::GpuPixelFormat::rgba8Unorm)
        return false;
    // Another size is the region scaled to the drawable, from its pixels.
    if (width != drawableSize().width() || height != drawableSize().height())
        return false;
    if (!context_ || !exposed_.load(std::memory_order_acquire))
        return false;
    const platform::GlCommandLock serialised(gl_->serialisesCommands);
    if (!context_->makeCurrent(this))
        return false;
    gl_->noteRenderer(*context_->extraFunctions());
    return gl_->prepareRegion(*context_);
}

bool DisplayOutputWindow::presentRegion(const RegionDraw& draw)
{
    if (!draw.canvas || !context_ || !exposed_.load(std::memory_order_acquire))
        return false;
    const QSize drawable = drawableSize();
    if (draw.width != drawable.width() || draw.height != drawable.height())
        return false;
    const platform::GlCommandLock serialised(gl_->serialisesCommands);
    if (!context_->makeCurrent(this))
        return false;
    gl_->noteRenderer(*context_->extraFunctions());
    if (!gl_->prepareRegion(*context_))
        return false;
    std::vector<compositor::StageRegionScissor>& scissors = gl_->regionScissors;
    compositor::partitionStageRegion(draw.uniforms, drawable.width(), drawable.height(), scissors);
    // Every program the draws need, before anything is drawn.
    for (const compositor::StageRegionScissor& scissor : scissors)
        if (!gl_->regionProgram(scissor.variant))
            return false;
    QOpenGLExtraFunctions& gl = *context_->extraFunctions();
    gl_->releaseFinishedReads(gl, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    gl.glViewport(0, 0, drawable.width(), drawable.height());
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    if (!draw.canvas->bindInSharingContext(gl))
        return false;
    gl.glBindSampler(kPictureUnit, gl_->sampler);
    // As the region pass over its clear target: the colour times the alpha
    // written, over black.
    gl.glEnable(GL_BLEND);
    gl.glBlendEquation(GL_FUNC_ADD);
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_->clipControl(kUpperLeftOrigin, kNegativeOneToOne);
    gl.glBindVertexArray(gl_->vertexArray);
    // Scissor boxes stay in window coordinates, whose row 0 is the bottom
    // one whatever the clip origin: output row y is window row height - 1 - y.
    gl.glEnable(GL_SCISSOR_TEST);
    const std::array<float, compositor::StageRegionUniforms::kCount> values = draw.uniforms.values();
    const GlState::RegionProgram* used = nullptr;
    for (const compositor::StageRegionScissor& scissor : scissors) {
        const GlState::RegionProgram* region = gl_->regionProgram(scissor.variant);
        if (region != used) {
            region->program->bind();
            for (std::size_t i = 0; i < values.size(); ++i)
                gl.glUniform1f(region->locations[i], values[i]);
            gl.glUniform1i(region->canvasLocation, kPictureUnit);
            used = region;
        }
        gl.glScissor(scissor.x, drawable.height() - scissor.y - scissor.height, scissor.width, scissor.height);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, kStripVertices);
    }
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glBindVertexArray(0);
    gl_->clipControl(kLowerLeftOrigin, kNegativeOneToOne);
    if (used)
        used->program->release();
    gl.glDisable(GL_BLEND);
    gl.glBindSampler(kPictureUnit, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    if (GLsync read = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0))
        gl_->readsInFlight.emplace_back(read, draw.canvas);
    else
        gl.glFinish();  // no fence: the canvas is let go once read
    drawOverlay();
    platform::GlCommandLock::finishCommands(gl);
    context_->swapBuffers(this);
    presented_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace tv::output
