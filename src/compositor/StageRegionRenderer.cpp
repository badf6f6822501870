#include "compositor/StageRegionRenderer.h"

#include "compositor/StageRegionPartition.h"
#include "compositor/StageRegionProgram.h"
#include "compositor/StageRegionUniforms.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/FailureLog.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/TextureCache.h"
#include "media/TextureCacheEntry.h"
#include "model/CanvasDisplayConfig.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuPassState.h"
#include "platform/GpuProgram.h"
#include "platform/GpuTexture.h"
#include "platform/GuiThreadCall.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace tv::compositor {

namespace {

using model::Result;
using platform::GpuContext;

constexpr int kCanvasUnit = 0;
// The quad is a four-vertex triangle strip made in the vertex shader.
constexpr int kQuadVertices = 4;

// Everything one pass needs on the GPU thread.
struct RegionJob {
    std::shared_ptr<media::TextureCacheEntry> canvas;
    std::shared_ptr<media::TextureCacheEntry> target;
    StageRegionUniforms uniforms;
    int width = 0;  // the target's, in pixels
    int height = 0;
};

}  // namespace

struct StageRegionRenderer::FailureLog : diagnostics::FailureLog {
    FailureLog()
        : diagnostics::FailureLog(diagnostics::AppLogger::render(),
                                  QStringLiteral("StageRegionRenderer: region pass failed: "))
    {
    }
};

// GL objects of a renderer, made by its first pass. GPU thread only.
struct detail::StageRegionGpuState {
    // One program per variant (StageRegionProgram.h), compiled on first use.
    struct Program {
        std::shared_ptr<platform::GpuProgram> program;
        QString failure;  // set once the compile failed; never retried
        std::array<int, StageRegionUniforms::kCount> locations{};
        int canvasLocation = -1;
    };
    std::array<Program, kStageRegionVariants> programs;
    platform::GpuPassObjects objects;
    // The pass's scissored draws, kept so that passes reuse its capacity.
    std::vector<StageRegionScissor> draws;

    Result<const Program*> prepare(GpuContext& context, int variant)
    {
        Program& slot = programs[static_cast<std::size_t>(variant)];
        if (slot.program)
            return &slot;
        if (!slot.failure.isEmpty())
            return model::fail(slot.failure);
        Result<std::shared_ptr<platform::GpuProgram>> made = compile(context, variant);
        if (!made) {
            slot.failure = made.error();
            qCCritical(diagnostics::AppLogger::render(), "StageRegionRenderer: no region program: %s",
                       qUtf8Printable(slot.failure));
            return made.failure();
        }
        QOpenGLExtraFunctions& gl = context.gl;
        const unsigned name = (*made)->name();
        for (std::size_t i = 0; i < StageRegionUniforms::kCount; ++i)
            slot.locations[i] = gl.glGetUniformLocation(name, StageRegionUniforms::kNames[i]);
        slot.canvasLocation = gl.glGetUniformLocation(name, "canvas");
        // The canvas texture is shared with other contexts: it is sampled
        // through the renderer's own sampler.
        objects.make(context);
        if (std::optional<QString> error = platform::takeGLError(context))
            return model::fail(QStringLiteral("region pass setup: ") + *error);
        slot.program = std::move(*made);
        return &slot;
    }

private:
    static Result<std::shared_ptr<platform::GpuProgram>> compile(GpuContext& context, int variant)
    {
        Result<QByteArray> vertex =
            platform::GpuProgram::shaderSource(QLatin1String(StageRegionRenderer::kVertexProgram));
        if (!vertex)
            return vertex.failure();
        Result<QByteArray> fragment = stageRegionFragmentSource(variant);
        if (!fragment)
            return fragment.failure();
        return platform::GpuProgram::fromSource(context, *vertex, *fragment,
                                                QStringLiteral("%1/%2 variant %3")
                                                    .arg(QLatin1String(StageRegionRenderer::kVertexProgram),
                                                         QLatin1String(StageRegionRenderer::kFragmentProgram))
                                                    .arg(variant));
    }
};

namespace {

Result<void> runRegionPass(GpuContext& context, detail::StageRegionGpuState& gpu, const RegionJob& job)
{
    partitionStageRegion(job.uniforms, job.width, job.height, gpu.draws);
    // Every program the draws need, before anything is drawn.
    for (const StageRegionScissor& draw : gpu.draws)
        if (const Result<const detail::StageRegionGpuState::Program*> ready = gpu.prepare(context, draw.variant);
            !ready)
            return ready.failure();
    QOpenGLExtraFunctions& gl = context.gl;
    const platform::GpuPassStateRestorer restore(context, kCanvasUnit);
    // The target first: binding it as a render target also binds it as a
    // texture of the active unit, which the canvas then replaces.
    gl.glActiveTexture(GL_TEXTURE0 + kCanvasUnit);
    if (Result<void> bound = job.target->bindAsRenderTarget(context); !bound)
        return bound;
    // The canvas's entry waits for its writer's fence (another context)
    // and binds the texture afresh.
    if (Result<void> sampled = job.canvas->prepareForSampling(context); !sampled)
        return sampled;
    gl.glBindSampler(kCanvasUnit, gpu.objects.sampler());
    platform::setPlainPassState(gl);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glEnable(GL_BLEND);
    gl.glBlendEquation(GL_FUNC_ADD);
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.glBindVertexArray(gpu.objects.vertexArray());
    // The target's row 0 is the output's top row: scissor rows are output
    // rows.
    gl.glEnable(GL_SCISSOR_TEST);
    const std::array<float, StageRegionUniforms::kCount> values = job.uniforms.values();
    int used = -1;
    for (const StageRegionScissor& draw : gpu.draws) {
        if (draw.variant != used) {
            const detail::StageRegionGpuState::Program& program = gpu.programs[static_cast<std::size_t>(draw.variant)];
            program.program->use(context);
            for (std::size_t i = 0; i < values.size(); ++i)
                gl.glUniform1f(program.locations[i], values[i]);
            gl.glUniform1i(program.canvasLocation, kCanvasUnit);
            used = draw.variant;
        }
        gl.glScissor(draw.x, draw.y, draw.width, draw.height);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, kQuadVertices);
    }
    gl.glDisable(GL_SCISSOR_TEST);
    if (std::optional<QString> error = platform::takeGLError(context))
        return model::fail(QStringLiteral("region draw: ") + *error);
    // Into the buffer before the completion; fenced for other contexts.
    return job.target->readBack(context);
}

std::optional<model::ResolutionSize> parsedSize(const QString& text)
{
    return model::parseResolutionString(text);
}

}  // namespace

StageRegionRenderer& StageRegionRenderer::shared()
{
    // Made through a serving once: the first caller may be a sink's queue,
    // whose device waits for the GUI thread while the GUI thread asks for
    // the renderer too (a display output opening).
    static platform::ServingOnce once;
    static std::unique_ptr<StageRegionRenderer> renderer;
    once.call([] {
        Result<std::shared_ptr<platform::GpuDevice>> device = platform::GpuDevice::create();
        if (!device)
            qCWarning(diagnostics::AppLogger::render(), "StageRegionRenderer: no GPU device: %s",
                      qUtf8Printable(device.error()));
        renderer = std::make_unique<StageRegionRenderer>(device ? *device : nullptr);
    });
    return *renderer;
}

StageRegionRenderer::StageRegionRenderer(std::shared_ptr<platform::GpuDevice> device)
    : device_(std::move(device)),
      gpu_(std::make_shared<detail::StageRegionGpuState>()),
      failures_(std::make_shared<FailureLog>())
{
    if (!device_)
        return;
    queue_ = device_->makeCommandQueue();
    textures_ = std::make_shared<media::TextureCache>(device_);
    maximumTextureSide_ = std::min(device_->maxTextureSize(), media::PixelBuffer::kMaximumSide);
    // The variant without blend zones is compiled now, not in the first
    // output's pass (a software renderer takes seconds); a failure is
    // logged there and every pass of it then answers none.
    if (const std::shared_ptr<platform::GpuCommandBuffer> warmUp = queue_->makeCommandBuffer()) {
        warmUp->encode(QStringLiteral("region program"), [gpu = gpu_](GpuContext& context) -> Result<void> {
            if (const Result<const detail::StageRegionGpuState::Program*> ready =
                    gpu->prepare(context, stageRegionVariant(StageRegionUniforms{}));
                !ready)
                return ready.failure();
            return {};
        });
        warmUp->commit();
    }
}

StageRegionRenderer::~StageRegionRenderer() = default;

model::ResolutionSize StageRegionRenderer::regionSize(const model::CanvasDisplayConfig& display)
{
    if (display.isForceOverrideEnabled.value_or(false) && display.forcedResolution)
        if (const std::optional<model::ResolutionSize> forced = parsedSize(*display.forcedResolution))
            return *forced;
    if (display.customWidth && display.customHeight && *display.customWidth > 0 && *display.customHeight > 0)
        return {*display.customWidth, *display.customHeight};
    if (const std::optional<model::ResolutionSize> named = parsedSize(display.resolution))
        return *named;
    return kDefaultSize;
}

std::shared_ptr<media::PixelBufferPool> StageRegionRenderer::pixelBufferPool(std::int64_t width, std::int64_t height,
                                                                             media::PixelFormat format)
{
    return pools_.pool(PoolKey{width, height, format});
}

bool StageRegionRenderer::countOutputTexture()
{
    std::int64_t made = flushCounter_.fetch_add(1, std::memory_order_relaxed) + 1;
    while (made >= kTexturesPerCacheFlush) {
        // Whoever moves the count back to 0 flushes.
        if (flushCounter_.compare_exchange_weak(made, 0, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void StageRegionRenderer::renderRegion(const model::CanvasDisplayConfig& display,
                                       std::shared_ptr<media::TextureCacheEntry> canvas, Completion completion,
                                       float lift, float gamma, float exponent, double timestamp)
{
    const auto refuse = [this, &completion](const QString& why) {
        failures_->note(why);
        completion(std::nullopt);
    };
    if (!queue_ || !textures_ || maximumTextureSide_ <= 0)
        return refuse(QStringLiteral("no GPU device"));
    if (!canvas || !canvas->pixelBuffer() || !canvas->texture())
        return refuse(QStringLiteral("no canvas texture"));
    const std::shared_ptr<media::PixelBuffer>& canvasBuffer = canvas->pixelBuffer();
    const model::ResolutionSize size = regionSize(display);
    const std::int64_t largest = maximumTextureSide_;
    if (size.width > largest || size.height > largest)
        return refuse(QStringLiteral("a %1 x %2 output is larger than the GPU's textures (%3)")
                          .arg(size.width)
                          .arg(size.height)
                          .arg(largest));
    if (canvasBuffer->width() > largest || canvasBuffer->height() > largest)
        return refuse(QStringLiteral("a %1 x %2 canvas is larger than the GPU's textures (%3)")
                          .arg(canvasBuffer->width())
                          .arg(canvasBuffer->height())
                          .arg(largest));
    const bool halfFloat = canvas->texture()->pixelFormat() == platform::GpuPixelFormat::rgba16Float;
    const media::PixelFormat format = halfFloat ? media::PixelFormat::rgba16f : media::PixelFormat::bgra8;
    const std::shared_ptr<media::PixelBufferPool> pool = pixelBufferPool(size.width, size.height, format);
    std::shared_ptr<media::PixelBuffer> buffer = pool ? pool->acquire() : nullptr;
    if (!buffer)
        return refuse(QStringLiteral("no %1 x %2 output buffer").arg(size.width).arg(size.height));
    std::shared_ptr<media::TextureCacheEntry> target = textures_->makeTexture(buffer);
    if (countOutputTexture())
        textures_->flush();
    const std::shared_ptr<platform::GpuCommandBuffer> commands = queue_->makeCommandBuffer();
    if (!target || !commands)
        return refuse(QStringLiteral("no GPU device"));

    auto job = std::make_shared<RegionJob>();
    job->canvas = std::move(canvas);
    job->target = target;
    job->uniforms = StageRegionUniforms::make(display, canvasBuffer->width(), canvasBuffer->height(), size.width,
                                              size.height, lift, gamma, exponent);
    job->width = static_cast<int>(size.width);
    job->height = static_cast<int>(size.height);
    commands->encode(QStringLiteral("stage region"), [gpu = gpu_, job](GpuContext& context) {
        return runRegionPass(context, *gpu, *job);
    });
    // The handler holds the buffer and its texture until the GPU is done.
    commands->addCompletedHandler([output = RegionOutput{display.id, std::move(buffer), std::move(target), timestamp,
                                                         size.width, size.height},
                                   completion = std::move(completion),
                                   failures = failures_](const platform::GpuCommandBuffer& done) mutable {
        // A failed job list may have left the buffer unwritten (an old
        // picture of the pool, or nothing): it is never handed on.
        failures->note(done.succeeded() ? QString() : done.error());
        if (done.succeeded())
            completion(std::move(output));
        else
            completion(std::nullopt);
    });
    commands->commit();
}

}  // namespace tv::compositor
