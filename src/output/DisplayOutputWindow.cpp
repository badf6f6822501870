#include "output/DisplayOutputWindow.h"

#include "diagnostics/AppLogger.h"
#include "media/PixelBuffer.h"
#include "media/TextureCache.h"
#include "platform/DisplayLink.h"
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
#include <cmath>

namespace tv::output {

namespace {

constexpr int kPictureUnit = 0;
constexpr int kStripVertices = 4;
constexpr int kGlMajorVersion = 3;
constexpr int kGlMinorVersion = 3;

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

    bool prepare(QOpenGLExtraFunctions& gl)
    {
        if (program)
            return true;
        if (programFailed)
            return false;
        auto made = std::make_unique<QOpenGLShaderProgram>();
        const model::Result<QByteArray> vertex = platform::GpuProgram::shaderSource(QLatin1String(kVertexProgram));
        const model::Result<QByteArray> fragment =
            platform::GpuProgram::shaderSource(QLatin1String(kFragmentProgram));
        if (!vertex || !fragment || !made->addShaderFromSourceCode(QOpenGLShader::Vertex, *vertex)
            || !made->addShaderFromSourceCode(QOpenGLShader::Fragment, *fragment) || !made->link()) {
            programFailed = true;
            qCCritical(diagnostics::AppLogger::render(), "[DisplayOutputWindow] Failed to build the display program: %s",
                       qUtf8Printable(made->log()));
            return false;
        }
        program = std::move(made);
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
        if (vertexArray != 0)
            gl.glDeleteVertexArrays(1, &vertexArray);
        if (texture != 0)
            gl.glDeleteTextures(1, &texture);
        program.reset();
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
    context->moveToThread(renderer_->queue().context()->thread());
    renderer_->queue().sync([this, &context] {
        *gl_ = GlState{};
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
        if (context_) {
            if (context_->makeCurrent(this))
                gl_->release(*context_->extraFunctions());
            context_->doneCurrent();
        }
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
    link_ = std::make_unique<platform::DisplayLink>(QString::fromLatin1(kDisplayLinkLabel), std::move(source),
                                                    [this](platform::DisplayLink::Clock::time_point) {
                                                        if (exposed_.load(std::memory_order_acquire))
                                                            renderer_->scheduleRender();
                                                    });
    link_->start();
    link_->setPaused(false);
}

bool DisplayOutputWindow::present(const std::shared_ptr<media::PixelBuffer>& picture)
{
    if (!context_ || !picture || !exposed_.load(std::memory_order_acquire))
        return false;
    if (!context_->makeCurrent(this))
        return false;
    QOpenGLExtraFunctions& gl = *context_->extraFunctions();
    if (!gl_->prepare(gl))
        return false;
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
    context_->swapBuffers(this);
    presented_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace tv::output
