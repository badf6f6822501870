#include "platform/GpuDevice.h"

#include "platform/GlCommandLock.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GuiThreadCall.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

#include <algorithm>

namespace tv::platform {

namespace {

constexpr int kMajorVersion = 3;
constexpr int kMinorVersion = 3;

QSurfaceFormat requestedFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(kMajorVersion, kMinorVersion);
    format.setProfile(QSurfaceFormat::CoreProfile);
    return format;
}

bool onGuiThread()
{
    return QCoreApplication::instance() != nullptr
           && QThread::currentThread() == QCoreApplication::instance()->thread();
}

const char* glErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "unknown GL error";
    }
}

QString hex4(unsigned value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Every device made, so that all of them stop while the application object
// is destroyed, before the windowing system they draw through goes away.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::weak_ptr<GpuDevice>>& registry()
{
    static std::vector<std::weak_ptr<GpuDevice>> devices;
    return devices;
}

// The context that every device's context shares with, when the application
// has no global share context of Qt's (Qt::AA_ShareOpenGLContexts, which
// main() sets): made on first use, so that a process that never draws does
// not pay for a context (a large part of the start-up of a test program on a
// software rasteriser). GUI thread only.
std::unique_ptr<QOpenGLContext>& ownShareRoot()
{
    static std::unique_ptr<QOpenGLContext> root;
    return root;
}

void shutDownEveryDevice()
{
    std::vector<std::weak_ptr<GpuDevice>> devices;
    {
        std::lock_guard lock(registryLock());
        devices.swap(registry());
    }
    for (const std::weak_ptr<GpuDevice>& weak : devices)
        if (const std::shared_ptr<GpuDevice> device = weak.lock())
            device->shutdown();
    // Runs on the GUI thread while the application object is destroyed.
    ownShareRoot().reset();
}

// Qt's global share context, else ours, made now; null when none can be
// made (the device's context is then made without sharing). GUI thread.
QOpenGLContext* shareRoot()
{
    if (QOpenGLContext* global = QOpenGLContext::globalShareContext())
        return global;
    std::unique_ptr<QOpenGLContext>& root = ownShareRoot();
    if (!root) {
        auto made = std::make_unique<QOpenGLContext>();
        made->setFormat(requestedFormat());
        if (!made->create())
            return nullptr;
        root = std::move(made);
        qAddPostRoutine(&shutDownEveryDevice);  // releases it before the windowing system goes
    }
    return root.get();
}

void registerDevice(const std::shared_ptr<GpuDevice>& device)
{
    std::lock_guard lock(registryLock());
    std::vector<std::weak_ptr<GpuDevice>>& devices = registry();
    std::erase_if(devices, [](const std::weak_ptr<GpuDevice>& weak) { return weak.expired(); });
    if (devices.empty())
        qAddPostRoutine(&shutDownEveryDevice);  // a second registration is harmless
    devices.push_back(device);
}

}  // namespace

bool isSoftwareRendererName(const QString& renderer)
{
    return renderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive)
           || renderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive)
           || renderer.contains(QLatin1String("Software Rasterizer"), Qt::CaseInsensitive);
}

std::optional<QString> takeGLError(GpuContext& context)
{
    std::optional<QString> first;
    // glGetError returns one queued flag per call; a lost context keeps
    // returning errors, hence the bound.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = context.gl.glGetError();
        if (error == GL_NO_ERROR)
            break;
        if (!first)
            first = QStringLiteral("GL error %1 (%2)").arg(hex4(error), QLatin1String(glErrorName(error)));
    }
    return first;
}

QString framebufferStatusText(unsigned status)
{
    const char* name = "unknown framebuffer status";
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE: return QStringLiteral("complete");
    case GL_FRAMEBUFFER_UNDEFINED: name = "GL_FRAMEBUFFER_UNDEFINED"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: name = "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: name = "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"; break;
    case GL_FRAMEBUFFER_UNSUPPORTED: name = "GL_FRAMEBUFFER_UNSUPPORTED"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: name = "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"; break;
    default: break;
    }
    return QStringLiteral("%1 (%2)").arg(QLatin1String(name), hex4(status));
}

model::Result<void> checkFramebuffer(GpuContext& context)
{
    const GLenum status = context.gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return {};
    return model::fail(QStringLiteral("framebuffer incomplete: ") + framebufferStatusText(status));
}

GpuDevice::GpuDevice(Private) {}

model::Result<std::shared_ptr<GpuDevice>> GpuDevice::create()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return model::fail(QStringLiteral("no GPU device: there is no QGuiApplication"));
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        return model::fail(QStringLiteral("no GPU device: the Qt platform 'offscreen' has no display"));

    auto device = std::make_shared<GpuDevice>(Private{});
    // Only the surface (a hidden window on some platforms) and the share
    // root, which the application object releases, are made on the GUI
    // thread; the context is made on the GPU thread.
    QOpenGLContext* share = nullptr;
    const bool served = callOnGuiThread([&device, &share] {
        device->surface_ = std::make_unique<QOffscreenSurface>();
        device->surface_->setFormat(requestedFormat());
        device->surface_->create();
        if (device->surface_->isValid())
            share = shareRoot();
    });
    if (!served)
        return model::fail(QStringLiteral("no GPU device: the application is closing"));
    if (!device->surface_->isValid()) {
        device->releaseSurface();
        return model::fail(QStringLiteral("no GPU device: no offscreen OpenGL surface could be made"));
    }

    device->queue_ = std::make_unique<SerialQueue>(QString::fromLatin1(kQueueLabel), SerialQueue::Priority::high);
    QString failure;
    // Made on the thread that makes it current, so that it belongs to that
    // thread from the start: a context is made current only on its own
    // thread, and only its own thread may move it to another.
    device->queue_->sync([&device, share, &failure] { failure = device->makeContext(share); });
    if (!failure.isEmpty()) {
        device->queue_.reset();
        device->releaseSurface();
        return model::fail(failure);
    }
    device->running_ = true;
    registerDevice(device);
    return device;
}

QString GpuDevice::makeContext(QOpenGLContext* share)
{
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(requestedFormat());
    if (share != nullptr)
        context->setShareContext(share);
    if (!context->create())
        return QStringLiteral("no GPU device: no OpenGL context could be made");
    const QSurfaceFormat made = context->format();
    if (context->isOpenGLES() || made.profile() != QSurfaceFormat::CoreProfile
        || std::pair(made.majorVersion(), made.minorVersion()) < std::pair(kMajorVersion, kMinorVersion)) {
        return QStringLiteral("no GPU device: OpenGL %1.%2 core is needed, the context is %3%4.%5")
            .arg(kMajorVersion)
            .arg(kMinorVersion)
            .arg(context->isOpenGLES() ? QStringLiteral("OpenGL ES ") : QString())
            .arg(made.majorVersion())
            .arg(made.minorVersion());
    }
    if (!context->makeCurrent(surface_.get()))
        return QStringLiteral("no GPU device: the OpenGL context could not be made current");
    QOpenGLExtraFunctions* gl = context->extraFunctions();
    GLint maxSize = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize_ = maxSize;
    for (const QByteArray& name : context->extensions())
        extensions_.push_back(name);
    std::sort(extensions_.begin(), extensions_.end());
    const QString renderer = QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER)));
    isSoftwareRenderer_ = isSoftwareRendererName(renderer);
    description_ = QStringLiteral("OpenGL %1.%2 core, %3").arg(made.majorVersion()).arg(made.minorVersion()).arg(renderer);
    context_ = std::move(context);
    return {};
}

void GpuDevice::releaseSurface()
{
    if (!surface_)
        return;
    // A surface goes on the GUI thread, which made it.
    if (onGuiThread())
        surface_.reset();
    else
        surface_.release()->deleteLater();
}

GpuDevice::~GpuDevice()
{
    shutdown();
}

void GpuDevice::shutdown()
{
    std::unique_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(stateLock_);
        if (!running_)
            return;
        running_ = false;
        queue = std::move(queue_);
    }
    // Buffers committed before this point still run, with the context.
    queue->sync([this] {
        // A context going flushes and frees its scenes.
        const GlCommandLock serialised(isSoftwareRenderer_);
        {
            GpuContext context{*this, *context_, *context_->extraFunctions()};
            deleteDeferred(context);
        }
        context_->doneCurrent();
        context_.reset();
    });
    queue.reset();
    releaseSurface();
}

std::shared_ptr<GpuCommandQueue> GpuDevice::makeCommandQueue()
{
    return std::make_shared<GpuCommandQueue>(weak_from_this());
}

bool GpuDevice::hasExtension(const char* name) const
{
    return std::binary_search(extensions_.begin(), extensions_.end(), QByteArray(name));
}

bool GpuDevice::isGpuThread() const
{
    std::lock_guard lock(stateLock_);
    return queue_ && queue_->isCurrent();
}

bool GpuDevice::submit(Task task)
{
    std::lock_guard lock(stateLock_);
    if (!running_)
        return false;
    queue_->async([this, task = std::move(task)] {
        if (!context_) {
            task(nullptr);
            return;
        }
        GpuContext context{*this, *context_, *context_->extraFunctions()};
        {
            const GlCommandLock serialised(isSoftwareRenderer_);
            deleteDeferred(context);
        }
        // The task takes the lock for its GL work itself: its completions
        // run without it.
        task(&context);
    });
    return true;
}

void GpuDevice::deferDeletion(ObjectKind kind, unsigned name)
{
    if (name == 0)
        return;
    std::lock_guard lock(deletionLock_);
    deferred_.emplace_back(kind, name);
}

void GpuDevice::deferSyncDeletion(void* sync)
{
    if (sync == nullptr)
        return;
    std::lock_guard lock(deletionLock_);
    deferredSyncs_.push_back(sync);
}

void GpuDevice::collectGarbage()
{
    if (pendingDeletions() == 0)
        return;
    (void)submit([](GpuContext*) {});
}

std::size_t GpuDevice::pendingDeletions() const
{
    std::lock_guard lock(deletionLock_);
    return deferred_.size() + deferredSyncs_.size();
}

void GpuDevice::deleteDeferred(GpuContext& context)
{
    std::vector<std::pair<ObjectKind, unsigned>>& names = deleting_;
    std::vector<void*>& syncs = deletingSyncs_;
    {
        std::lock_guard lock(deletionLock_);
        names.swap(deferred_);
        syncs.swap(deferredSyncs_);
    }
    QOpenGLExtraFunctions& gl = context.gl;
    for (void* sync : syncs)
        gl.glDeleteSync(static_cast<GLsync>(sync));
    syncs.clear();
    for (const auto& [kind, name] : names) {
        switch (kind) {
        case ObjectKind::texture: gl.glDeleteTextures(1, &name); break;
        case ObjectKind::framebuffer: gl.glDeleteFramebuffers(1, &name); break;
        case ObjectKind::program: gl.glDeleteProgram(name); break;
        case ObjectKind::buffer: gl.glDeleteBuffers(1, &name); break;
        case ObjectKind::vertexArray: gl.glDeleteVertexArrays(1, &name); break;
        case ObjectKind::sampler: gl.glDeleteSamplers(1, &name); break;
        }
    }
    names.clear();
}

}  // namespace tv::platform
