#include "output/MeshWarpRenderer.h"

#include "compositor/AffineTransform.h"
#include "compositor/CpuImageEvaluator.h"
#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/ImageRect.h"
#include "compositor/PerspectiveFallback.h"
#include "compositor/PoolKey.h"
#include "diagnostics/AppLogger.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/TextureCache.h"
#include "media/TextureCacheEntry.h"
#include "model/ProjectionWarpMesh.h"
#include "output/WarpMeshKey.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuPassState.h"
#include "platform/GpuProgram.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tv::output {

namespace {

using compositor::ImageGraph;
using compositor::ImageRect;
using media::PixelBuffer;
using media::PixelFormat;
using model::Result;
using platform::GpuContext;

constexpr int kSourceUnit = 0;
constexpr int kFloatsPerVertex = 4;
constexpr unsigned kPositionAttribute = 0;
constexpr unsigned kTexCoordAttribute = 1;
constexpr std::size_t kTexCoordOffset = 8;  // bytes into a vertex

PixelFormat bufferFormatOf(platform::GpuPixelFormat format)
{
    return format == platform::GpuPixelFormat::rgba16Float ? PixelFormat::rgba16f : PixelFormat::bgra8;
}

// The picture is a half-float pixel buffer's picture as it stands.
bool isHalfFloatSource(const ImageGraph& image)
{
    const auto* source = std::get_if<compositor::graph::Source>(&image.node().operation);
    return source && source->buffer && source->buffer->format() == PixelFormat::rgba16f;
}

// A side in whole pixels: the ceiling, or 0 when it is not a usable number.
std::int64_t ceilingSide(double side)
{
    if (!(side > 0) || !std::isfinite(side) || side > PixelBuffer::kMaximumSide)
        return side > PixelBuffer::kMaximumSide ? PixelBuffer::kMaximumSide + 1 : 0;
    return static_cast<std::int64_t>(std::ceil(side));
}

}  // namespace

// A mesh's tessellation: the vertex data, and its GL buffer once a pass
// has uploaded it (GPU thread only). Buffer objects are shared by the
// share group; the name is deleted on its device's GPU thread.
struct MeshVertexBuffer {
    std::vector<float> vertices;  // kFloatsPerVertex per vertex
    std::size_t vertexCount = 0;
    std::weak_ptr<platform::GpuDevice> device;
    unsigned name = 0;

    ~MeshVertexBuffer()
    {
        if (name == 0)
            return;
        if (const std::shared_ptr<platform::GpuDevice> owner = device.lock())
            owner->deferDeletion(platform::GpuDevice::ObjectKind::buffer, name);
    }
};

struct detail::MeshWarpState {
    std::weak_ptr<platform::GpuDevice> device;
    std::atomic<std::uint64_t> createdTextures{0};

    mutable std::mutex lock;
    std::unordered_map<compositor::PoolKey, std::vector<std::shared_ptr<PixelBuffer>>> texturePool;  // guarded by lock
    std::unordered_map<WarpMeshKey, std::shared_ptr<MeshVertexBuffer>, WarpMeshKeyHash>
        vertexBufferCache;                       // guarded by lock
    std::vector<WarpMeshKey> vertexBufferLRUKeys;  // guarded by lock; least recently used first

    // GPU thread only.
    std::shared_ptr<platform::GpuProgram> program;
    QString programFailure;  // set once the compile failed; never retried
    int sourceLocation = -1;
    platform::GpuPassObjects objects;

    void recycle(std::shared_ptr<PixelBuffer> buffer)
    {
        if (!buffer)
            return;
        const compositor::PoolKey key{buffer->width(), buffer->height(), buffer->format()};
        std::lock_guard guard(lock);
        std::vector<std::shared_ptr<PixelBuffer>>& list = texturePool[key];
        if (list.size() < MeshWarpRenderer::kPooledTexturesPerKey)
            list.push_back(std::move(buffer));
    }

    Result<void> prepare(GpuContext& context)
    {
        if (program)
            return {};
        if (!programFailure.isEmpty())
            return model::fail(programFailure);
        Result<std::shared_ptr<platform::GpuProgram>> made =
            platform::GpuProgram::make(context, QLatin1String(MeshWarpRenderer::kVertexProgram),
                                       QLatin1String(MeshWarpRenderer::kFragmentProgram));
        if (!made) {
            programFailure = made.error();
            return made.failure();
        }
        QOpenGLExtraFunctions& gl = context.gl;
        sourceLocation = gl.glGetUniformLocation((*made)->name(), "source");
        objects.make(context);
        if (std::optional<QString> error = platform::takeGLError(context))
            return model::fail(QStringLiteral("mesh warp setup: ") + *error);
        program = std::move(*made);
        return {};
    }
};

namespace {

struct MeshPassJob {
    std::shared_ptr<media::TextureCacheEntry> source;
    std::shared_ptr<media::TextureCacheEntry> destination;
    std::shared_ptr<MeshVertexBuffer> vertices;
};

Result<void> runMeshPass(GpuContext& context, detail::MeshWarpState& gpu, const MeshPassJob& job)
{
    if (Result<void> ready = gpu.prepare(context); !ready)
        return ready;
    QOpenGLExtraFunctions& gl = context.gl;
    const platform::GpuPassStateRestorer restore(context, kSourceUnit);
    gl.glActiveTexture(GL_TEXTURE0 + kSourceUnit);
    if (Result<void> bound = job.destination->bindAsRenderTarget(context); !bound)
        return bound;
    if (Result<void> sampled = job.source->prepareForSampling(context); !sampled)
        return sampled;
    gl.glBindSampler(kSourceUnit, gpu.objects.sampler());
    platform::setPlainPassState(gl);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gpu.program->use(context);
    gl.glUniform1i(gpu.sourceLocation, kSourceUnit);
    gl.glBindVertexArray(gpu.objects.vertexArray());
    MeshVertexBuffer& vertices = *job.vertices;
    if (vertices.name == 0) {
        vertices.device = gpu.device;
        gl.glGenBuffers(1, &vertices.name);
        gl.glBindBuffer(GL_ARRAY_BUFFER, vertices.name);
        gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.vertices.size() * sizeof(float)),
                        vertices.vertices.data(), GL_STATIC_DRAW);
    } else {
        gl.glBindBuffer(GL_ARRAY_BUFFER, vertices.name);
    }
    const auto stride = static_cast<GLsizei>(MeshWarpRenderer::kVertexStride);
    gl.glEnableVertexAttribArray(kPositionAttribute);
    gl.glVertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl.glEnableVertexAttribArray(kTexCoordAttribute);
    gl.glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(kTexCoordOffset));
    gl.glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.vertexCount));
    if (std::optional<QString> error = platform::takeGLError(context))
        return model::fail(QStringLiteral("mesh warp draw: ") + *error);
    // Into the buffer before the completion; fenced for other contexts.
    return job.destination->readBack(context);
}

}  // namespace

const std::shared_ptr<MeshWarpRenderer>& MeshWarpRenderer::shared()
{
    // The bus first, outside this static's guard: making it may wait for
    // the GUI thread, which must not find the guard held meanwhile.
    media::FrameBus& bus = media::FrameBus::shared();
    static const std::shared_ptr<MeshWarpRenderer> renderer = create(bus);
    return renderer;
}

std::shared_ptr<MeshWarpRenderer> MeshWarpRenderer::create(const media::FrameBus& bus)
{
    return std::make_shared<MeshWarpRenderer>(bus.commandQueue(), bus.textureCache(),
                                              compositor::GpuImageEvaluator::create(bus));
}

MeshWarpRenderer::MeshWarpRenderer(std::shared_ptr<platform::GpuCommandQueue> queue,
                                   std::shared_ptr<media::TextureCache> textures,
                                   std::shared_ptr<compositor::GpuImageEvaluator> evaluator)
    : queue_(std::move(queue)),
      textures_(std::move(textures)),
      evaluator_(std::move(evaluator)),
      state_(std::make_shared<detail::MeshWarpState>())
{
    if (const std::shared_ptr<platform::GpuDevice> device = queue_ ? queue_->device() : nullptr) {
        state_->device = device;
        maximumTextureSide_ = std::min(device->maxTextureSize(), PixelBuffer::kMaximumSide);
    }
}

MeshWarpRenderer::~MeshWarpRenderer() = default;

qint64 MeshWarpRenderer::subdivisions(qint64 columns, qint64 rows)
{
    const qint64 larger = std::max(columns, rows);
    return std::clamp<qint64>(2 * (larger - 1), kMinimumSubdivisions, kMaximumSubdivisions);
}

std::shared_ptr<PixelBuffer> MeshWarpRenderer::dequeueTexture(int width, int height, PixelFormat format)
{
    if (width < 1 || height < 1)
        return nullptr;
    {
        std::lock_guard guard(state_->lock);
        const auto found = state_->texturePool.find(compositor::PoolKey{width, height, format});
        if (found != state_->texturePool.end() && !found->second.empty()) {
            std::shared_ptr<PixelBuffer> buffer = std::move(found->second.back());
            found->second.pop_back();
            return buffer;
        }
    }
    std::shared_ptr<PixelBuffer> made = PixelBuffer::create(width, height, format);
    if (made)
        state_->createdTextures.fetch_add(1, std::memory_order_relaxed);
    return made;
}

std::uint64_t MeshWarpRenderer::createdTextureCount() const
{
    return state_->createdTextures.load(std::memory_order_relaxed);
}

void MeshWarpRenderer::recycleTexture(std::shared_ptr<PixelBuffer> buffer)
{
    state_->recycle(std::move(buffer));
}

void MeshWarpRenderer::recycleTextures(TexturesInFlight textures)
{
    if (textures.empty())
        return;
    std::lock_guard guard(state_->lock);
    for (std::shared_ptr<PixelBuffer>& buffer : textures) {
        if (!buffer)
            continue;
        std::vector<std::shared_ptr<PixelBuffer>>& list =
            state_->texturePool[compositor::PoolKey{buffer->width(), buffer->height(), buffer->format()}];
        if (list.size() < kPooledTexturesPerKey)
            list.push_back(std::move(buffer));
    }
}

void MeshWarpRenderer::clearCaches()
{
    std::lock_guard guard(state_->lock);
    state_->texturePool.clear();
    state_->vertexBufferCache.clear();
    state_->vertexBufferLRUKeys.clear();
}

std::size_t MeshWarpRenderer::cachedVertexBufferCount() const
{
    std::lock_guard guard(state_->lock);
    return state_->vertexBufferCache.size();
}

std::size_t MeshWarpRenderer::pooledTextureCount() const
{
    std::lock_guard guard(state_->lock);
    std::size_t count = 0;
    for (const auto& entry : state_->texturePool)
        count += entry.second.size();
    return count;
}

namespace {

// The cached tessellation of the key's mesh, building it on a miss.
std::shared_ptr<MeshVertexBuffer> vertexBufferFor(detail::MeshWarpState& state, const WarpMeshKey& key,
                                                  const model::ProjectionWarpMesh& mesh)
{
    {
        std::lock_guard guard(state.lock);
        const auto found = state.vertexBufferCache.find(key);
        if (found != state.vertexBufferCache.end()) {
            const auto at = std::find(state.vertexBufferLRUKeys.begin(), state.vertexBufferLRUKeys.end(), key);
            if (at != state.vertexBufferLRUKeys.end())
                std::rotate(at, at + 1, state.vertexBufferLRUKeys.end());
            return found->second;
        }
    }
    const std::vector<model::ProjectionWarpMesh::TriangleVertex> triangles = mesh.triangulate(key.subdivisions);
    if (triangles.empty())
        return nullptr;
    auto made = std::make_shared<MeshVertexBuffer>();
    made->vertexCount = triangles.size();
    made->vertices.reserve(triangles.size() * kFloatsPerVertex);
    for (const model::ProjectionWarpMesh::TriangleVertex& vertex : triangles) {
        made->vertices.push_back(static_cast<float>(vertex.position.x()));
        made->vertices.push_back(static_cast<float>(vertex.position.y()));
        made->vertices.push_back(static_cast<float>(vertex.texCoord.x()));
        made->vertices.push_back(static_cast<float>(vertex.texCoord.y()));
    }
    std::lock_guard guard(state.lock);
    const auto found = state.vertexBufferCache.find(key);
    if (found != state.vertexBufferCache.end())
        return found->second;  // built meanwhile by another thread: that one wins
    while (state.vertexBufferLRUKeys.size() >= MeshWarpRenderer::kCachedVertexBuffers) {
        state.vertexBufferCache.erase(state.vertexBufferLRUKeys.front());
        state.vertexBufferLRUKeys.erase(state.vertexBufferLRUKeys.begin());
    }
    state.vertexBufferCache.emplace(key, made);
    state.vertexBufferLRUKeys.push_back(key);
    return made;
}

}  // namespace

std::size_t MeshWarpRenderer::vertexCount(const model::ProjectionWarpMesh& mesh, qint64 subdivisionCount)
{
    if (!mesh.hasUsableCounts())
        return 0;
    const std::optional<WarpMeshKey> key = WarpMeshKey::make(mesh, subdivisionCount);
    if (!key)
        return 0;
    const std::shared_ptr<MeshVertexBuffer> buffer = vertexBufferFor(*state_, *key, mesh);
    return buffer ? buffer->vertexCount : 0;
}

std::optional<ImageGraph> MeshWarpRenderer::render(const ImageGraph& image, platform::GpuCommandBuffer* commands,
                                                   TexturesInFlight& textures, platform::GpuPixelFormat format,
                                                   const model::ProjectionWarpMesh& mesh, const ImageRect& frame)
{
    if (!queue_ || !textures_ || !evaluator_ || maximumTextureSide_ <= 0 || !mesh.hasUsableCounts())
        return std::nullopt;
    const std::int64_t outputWidth = ceilingSide(frame.width());
    const std::int64_t outputHeight = ceilingSide(frame.height());
    const ImageRect extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite() || outputWidth < 1 || outputHeight < 1)
        return std::nullopt;
    const std::int64_t sourceWidth = std::max<std::int64_t>(ceilingSide(extent.width()), 1);
    const std::int64_t sourceHeight = std::max<std::int64_t>(ceilingSide(extent.height()), 1);
    const std::int64_t largest = maximumTextureSide_;
    if (outputWidth > largest || outputHeight > largest || sourceWidth > largest || sourceHeight > largest)
        return std::nullopt;
    const std::optional<WarpMeshKey> key = WarpMeshKey::make(mesh, subdivisions(mesh.columns, mesh.rows));
    if (!key)
        return std::nullopt;

    const PixelFormat bufferFormat = bufferFormatOf(format);
    std::shared_ptr<PixelBuffer> source =
        dequeueTexture(static_cast<int>(sourceWidth), static_cast<int>(sourceHeight), bufferFormat);
    if (!source)
        return std::nullopt;
    std::shared_ptr<PixelBuffer> destination =
        dequeueTexture(static_cast<int>(outputWidth), static_cast<int>(outputHeight), bufferFormat);
    if (!destination)
        return std::nullopt;  // the source goes with it
    const auto giveUp = [this, &source, &destination] {
        recycleTexture(std::move(source));
        recycleTexture(std::move(destination));
        return std::nullopt;
    };

    std::shared_ptr<platform::GpuCommandBuffer> ownCommands;
    if (!commands) {
        ownCommands = queue_->makeCommandBuffer();
        if (!ownCommands)
            return giveUp();
        commands = ownCommands.get();
    }
    // A picture not based at the origin is drawn as if it were.
    const ImageGraph based =
        image.transformed(compositor::AffineTransform::translation(-extent.minX, -extent.minY));
    if (!evaluator_->encode(*commands, based,
                            ImageRect::make(0, 0, static_cast<double>(sourceWidth), static_cast<double>(sourceHeight)),
                            source))
        return giveUp();
    const std::shared_ptr<MeshVertexBuffer> vertices = vertexBufferFor(*state_, *key, mesh);
    auto job = std::make_shared<MeshPassJob>();
    job->source = textures_->makeTexture(source);
    job->destination = textures_->makeTexture(destination);
    job->vertices = vertices;
    if (!vertices || !job->source || !job->destination)
        return giveUp();
    commands->encode(QStringLiteral("mesh warp"),
                     [state = state_, job](GpuContext& context) { return runMeshPass(context, *state, *job); });

    if (ownCommands) {
        ownCommands->commit();
        ownCommands->waitUntilCompleted();
        job.reset();
        if (!ownCommands->succeeded())
            return giveUp();
        recycleTexture(std::move(source));
    } else {
        // The source goes back once the list has run, whatever the outcome.
        commands->addCompletedHandler(
            [state = state_, source](const platform::GpuCommandBuffer&) mutable { state->recycle(std::move(source)); });
    }
    textures.push_back(destination);
    return ImageGraph::fromPixelBuffer(std::move(destination))
        .transformed(compositor::AffineTransform::translation(frame.minX, frame.minY));
}

ImageGraph MeshWarpRenderer::apply(const ImageGraph& image, platform::GpuCommandBuffer* commands,
                                   TexturesInFlight& textures, platform::GpuPixelFormat format,
                                   const model::ProjectionWarpMesh& mesh, const ImageRect& frame)
{
    const ImageRect extent = image.extent();
    // Counts outside 2 ... 16 come from documents as stored; like points
    // without a cache key, they leave the picture as it is.
    if (!mesh.isEnabled || !mesh.hasUsableCounts() || extent.isEmpty() || frame.isEmpty()
        || !(frame.width() > 0 && frame.height() > 0))
        return image;
    if (!WarpMeshKey::make(mesh, subdivisions(mesh.columns, mesh.rows)))
        return image;
    if (format == platform::GpuPixelFormat::bgra8Unorm && isHalfFloatSource(image))
        format = platform::GpuPixelFormat::rgba16Float;
    if (std::optional<ImageGraph> warped = render(image, commands, textures, format, mesh, frame))
        return *warped;
    return compositor::applyPerspectiveFallback(image, mesh.columns, mesh.rows, mesh.controlPoints, frame);
}

ImageGraph MeshWarpRenderer::applySynchronously(const ImageGraph& image, platform::GpuPixelFormat format,
                                                const model::ProjectionWarpMesh& mesh, const ImageRect& frame)
{
    TexturesInFlight textures;
    ImageGraph result = apply(image, nullptr, textures, format, mesh, frame);
    if (!textures.empty()) {
        // The result reads the pooled destination: copy it out before the
        // buffer can be handed out again.
        const std::shared_ptr<PixelBuffer>& pooled = textures.back();
        std::shared_ptr<PixelBuffer> owned = PixelBuffer::create(pooled->width(), pooled->height(), pooled->format());
        if (owned) {
            const std::size_t rowBytes = std::min(owned->bytesPerRow(), pooled->bytesPerRow());
            for (int y = 0; y < pooled->height(); ++y)
                std::memcpy(owned->row(y), pooled->row(y), rowBytes);
            owned->markModified();
            result = ImageGraph::fromPixelBuffer(std::move(owned))
                         .transformed(compositor::AffineTransform::translation(frame.minX, frame.minY));
        } else {
            result = compositor::applyPerspectiveFallback(image, mesh.columns, mesh.rows, mesh.controlPoints, frame);
        }
    }
    recycleTextures(std::move(textures));
    return result;
}

QImage MeshWarpRenderer::warpedThumbnail(const QImage& thumbnail, const model::ProjectionWarpMesh& mesh)
{
    if (!mesh.isEnabled || thumbnail.isNull())
        return thumbnail;
    const std::shared_ptr<PixelBuffer> source = PixelBuffer::create(thumbnail.width(), thumbnail.height(),
                                                                    PixelFormat::bgra8);
    if (!source)
        return thumbnail;
    const QImage converted = thumbnail.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(source->row(y), converted.constScanLine(y),
                    std::min<std::size_t>(source->bytesPerRow(), static_cast<std::size_t>(converted.bytesPerLine())));
    source->markModified();
    const ImageRect frame = ImageRect::make(0, 0, thumbnail.width(), thumbnail.height());
    const ImageGraph warped = applySynchronously(ImageGraph::fromPixelBuffer(source),
                                                 platform::GpuPixelFormat::bgra8Unorm, mesh, frame);
    // The warp's own buffer; the perspective fallback drawn on the CPU.
    const auto* node = std::get_if<compositor::graph::Source>(&warped.node().operation);
    if (node && node->buffer && node->buffer->width() == thumbnail.width()
        && node->buffer->height() == thumbnail.height())
        return node->buffer->imageView().copy();
    const std::shared_ptr<PixelBuffer> drawn =
        PixelBuffer::create(thumbnail.width(), thumbnail.height(), PixelFormat::bgra8);
    if (!drawn || !compositor::CpuImageEvaluator().render(warped, frame, *drawn))
        return thumbnail;
    return drawn->imageView().copy();
}

}  // namespace tv::output
