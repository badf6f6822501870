#include "devices/KeyFillProcessor.h"

#include "compositor/PoolKey.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/TextureCache.h"
#include "media/TextureCacheEntry.h"
#include "model/OutputSignalType.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuPassState.h"
#include "platform/GpuProgram.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace tv::devices {

namespace {

using model::Result;
using platform::GpuContext;

constexpr int kSourceUnit = 0;
// The full-screen triangle of "fullscreenVertex".
constexpr int kTriangleVertices = 3;

}  // namespace

// The programs and vertex array of a splitter; made by the first pass and
// then used only on the GPU thread. `failed` is read by any thread.
struct KeyFillProcessor::GpuState {
    std::weak_ptr<platform::GpuDevice> device;
    QString keyProgramName;
    QString fillProgramName;
    std::function<void(GpuContext&)> afterDraw;
    std::shared_ptr<platform::GpuProgram> key;
    std::shared_ptr<platform::GpuProgram> fill;
    unsigned vertexArray = 0;
    QString failure;                // GPU thread; set once a compile failed
    std::atomic<bool> failed{false};  // the programs cannot be made

    ~GpuState()
    {
        if (const std::shared_ptr<platform::GpuDevice> owner = device.lock(); owner && vertexArray != 0)
            owner->deferDeletion(platform::GpuDevice::ObjectKind::vertexArray, vertexArray);
    }

    Result<void> prepare(GpuContext& context)
    {
        if (key && fill)
            return {};
        if (!failure.isEmpty())
            return model::fail(failure);
        const QString vertex = QLatin1String(kVertexProgram);
        Result<std::shared_ptr<platform::GpuProgram>> madeKey = platform::GpuProgram::make(context, vertex, keyProgramName);
        Result<std::shared_ptr<platform::GpuProgram>> madeFill =
            madeKey ? platform::GpuProgram::make(context, vertex, fillProgramName) : madeKey;
        if (!madeKey || !madeFill) {
            failure = !madeKey ? madeKey.error() : madeFill.error();
            failed.store(true, std::memory_order_release);
            return model::fail(failure);
        }
        context.gl.glGenVertexArrays(1, &vertexArray);
        if (std::optional<QString> error = platform::takeGLError(context))
            return model::fail(QStringLiteral("key/fill setup: ") + *error);
        key = std::move(*madeKey);
        fill = std::move(*madeFill);
        return {};
    }

    Result<void> run(GpuContext& context, Split split, media::TextureCacheEntry& source,
                     media::TextureCacheEntry& target)
    {
        if (Result<void> ready = prepare(context); !ready)
            return ready;
        QOpenGLExtraFunctions& gl = context.gl;
        gl.glActiveTexture(GL_TEXTURE0 + kSourceUnit);
        // The target first: binding it also binds it to the active unit,
        // which the source then replaces. Both check what they bind.
        if (Result<void> bound = target.bindAsRenderTarget(context); !bound)
            return bound;
        if (Result<void> sampled = source.prepareForSampling(context); !sampled)
            return sampled;
        platform::setPlainPassState(gl);
        const platform::GpuProgram& program = split == Split::key ? *key : *fill;
        program.use(context);
        program.setSampler(context, "source", kSourceUnit);
        gl.glBindVertexArray(vertexArray);
        gl.glDrawArrays(GL_TRIANGLES, 0, kTriangleVertices);
        if (afterDraw)
            afterDraw(context);
        std::optional<QString> error = platform::takeGLError(context);
        gl.glBindVertexArray(0);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glUseProgram(0);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (error)
            return model::fail(QStringLiteral("key/fill draw: ") + *error);
        // Into the output buffer before the completion fires.
        return target.readBack(context);
    }
};

KeyFillProcessor& KeyFillProcessor::shared()
{
    // The bus first, outside this static's guard: making it may wait for
    // the GUI thread, which must not find the guard held meanwhile.
    media::FrameBus& bus = media::FrameBus::shared();
    static KeyFillProcessor processor(bus.device());
    return processor;
}

std::optional<KeyFillProcessor::Split> KeyFillProcessor::splitFor(const std::optional<QString>& signalType)
{
    switch (model::signalTypeOrColor(signalType)) {
    case model::OutputSignalType::keyOnly:
        return Split::key;
    case model::OutputSignalType::fillOnly:
        return Split::fill;
    case model::OutputSignalType::color:
        break;
    }
    return std::nullopt;
}

KeyFillProcessor::KeyFillProcessor(std::shared_ptr<platform::GpuDevice> device, Options options)
    : device_(std::move(device)), gpu_(std::make_shared<GpuState>())
{
    gpu_->keyProgramName = std::move(options.keyProgram);
    gpu_->fillProgramName = std::move(options.fillProgram);
    gpu_->afterDraw = std::move(options.afterDraw);
    if (!device_)
        return;
    gpu_->device = device_;
    queue_ = device_->makeCommandQueue();
    textures_ = std::make_shared<media::TextureCache>(device_);
    maximumSide_ = std::min(device_->maxTextureSize(), media::PixelBuffer::kMaximumSide);
}

KeyFillProcessor::~KeyFillProcessor() = default;

std::shared_ptr<media::PixelBufferPool> KeyFillProcessor::bufferPool(int width, int height, media::PixelFormat format)
{
    return pools_.pool(compositor::PoolKey{width, height, format});
}

std::shared_ptr<media::PixelBuffer> KeyFillProcessor::makeOutputBuffer(int width, int height,
                                                                       media::PixelFormat format)
{
    if (const std::shared_ptr<media::PixelBufferPool> pool = bufferPool(width, height, format))
        if (std::shared_ptr<media::PixelBuffer> buffer = pool->acquire())
            return buffer;
    return media::PixelBuffer::create(width, height, format);
}

bool KeyFillProcessor::countPass()
{
    std::int64_t passes = passesSinceFlush_.fetch_add(1, std::memory_order_relaxed) + 1;
    while (passes >= kPassesPerTextureFlush) {
        // Whoever moves the count back to 0 flushes.
        if (passesSinceFlush_.compare_exchange_weak(passes, 0, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void KeyFillProcessor::extractKey(std::shared_ptr<media::PixelBuffer> source, Completion completion)
{
    extract(Split::key, std::move(source), std::move(completion));
}

void KeyFillProcessor::extractFill(std::shared_ptr<media::PixelBuffer> source, Completion completion)
{
    extract(Split::fill, std::move(source), std::move(completion));
}

void KeyFillProcessor::extract(Split split, std::shared_ptr<media::PixelBuffer> source, Completion completion)
{
    const auto cannotRun = [&completion] { completion(nullptr); };
    if (!queue_ || !textures_ || gpu_->failed.load(std::memory_order_acquire))
        return cannotRun();
    if (!source || source->width() < 1 || source->height() < 1 || source->width() > maximumSide_
        || source->height() > maximumSide_)
        return cannotRun();
    std::shared_ptr<media::PixelBuffer> output = makeOutputBuffer(source->width(), source->height(), source->format());
    if (!output)
        return cannotRun();
    std::shared_ptr<media::TextureCacheEntry> input = textures_->makeTexture(source);
    std::shared_ptr<media::TextureCacheEntry> target = textures_->makeTexture(output);
    if (countPass())
        textures_->flush();
    const std::shared_ptr<platform::GpuCommandBuffer> commands = queue_->makeCommandBuffer();
    if (!input || !target || !commands)
        return cannotRun();
    commands->encode(split == Split::key ? QStringLiteral("key matte") : QStringLiteral("fill colour"),
                     [gpu = gpu_, split, input, target](GpuContext& context) {
                         return gpu->run(context, split, *input, *target);
                     });
    // The handler keeps both entries (and so both buffers) until the GPU is
    // done; a failed pass never hands its buffer on.
    commands->addCompletedHandler([output = std::move(output), input, target,
                                   completion = std::move(completion)](const platform::GpuCommandBuffer& done) mutable {
        completion(done.succeeded() ? std::move(output) : nullptr);
    });
    commands->commit();
}

void KeyFillProcessor::process(std::shared_ptr<media::PixelBuffer> source, const std::optional<QString>& signalType,
                               Completion completion)
{
    const std::optional<Split> split = splitFor(signalType);
    if (!split)
        return completion(std::move(source));
    extract(*split, source, [source, completion = std::move(completion)](std::shared_ptr<media::PixelBuffer> made) {
        completion(made ? std::move(made) : source);
    });
}

std::shared_ptr<media::PixelBuffer> KeyFillProcessor::extractBlocking(Split split,
                                                                      std::shared_ptr<media::PixelBuffer> source)
{
    if (!device_ || device_->isGpuThread())
        return nullptr;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::shared_ptr<media::PixelBuffer> result;
    extract(split, std::move(source), [&](std::shared_ptr<media::PixelBuffer> made) {
        std::lock_guard guard(lock);
        result = std::move(made);
        done = true;
        changed.notify_all();
    });
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return done; });
    return result;
}

}  // namespace tv::devices
