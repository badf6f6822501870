/*
 * Converts one HAP frame's compressed blocks into a BGRA8 pixel buffer on the GPU of the frame
 * bus. create() runs one setup job that makes a vertex array and a program per codec kind, records
 * which kinds the context can handle, and returns the renderer only if at least one kind works.
 * convert() encodes three jobs in order: upload the blocks into textures kept in GpuState, draw
 * with the kind's program into a target tied to the output buffer, then read back. It blocks until
 * the jobs finish. GpuState is shared with the jobs through a shared_ptr, and failures go to a
 * rate-noting logger.
 */
#include "media/HAPGpuRenderer.h"

#include "diagnostics/AppLogger.h"
#include "media/FrameBus.h"
#include "media/HAPBlockDecoder.h"
#include "media/PixelBuffer.h"
#include "media/TextureCacheEntry.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuPassState.h"
#include "platform/GpuProgram.h"
#include "platform/GpuTexture.h"

namespace tv::media {

namespace {

using platform::GpuPixelFormat;

// The HAP Q Alpha alpha plane goes up as BC4, which takes 8 bytes for each 4×4 block.
constexpr std::size_t kAlphaBytesPerBlock = 8;

// The kind's enum value, used as the index into the per-kind arrays sized by kAllHAPCodecTypes.
std::size_t ordinal(HAPCodecType kind)
{
    return static_cast<std::size_t>(kind);
}

// The texture the blocks of a kind go up as.
GpuPixelFormat blockHAPGpuRendererFormat(HAPCodecType kind)
{
    // Four kinds share BC3 blocks; programName is what sets them apart on the GPU.
    switch (kind) {
    case HAPCodecType::hap1: return GpuPixelFormat::bc1RGBA;
    case HAPCodecType::hapAlpha:
    case HAPCodecType::hapQ:
    case HAPCodecType::hapQAlpha: return GpuPixelFormat::bc3RGBA;
    case HAPCodecType::hapAlphaOnly: return GpuPixelFormat::bc4RUnorm;
    case HAPCodecType::hap7: return GpuPixelFormat::bc7RGBAUnorm;
    }
    return GpuPixelFormat::bc1RGBA;
}

const char* programName(HAPCodecType kind)
{
    switch (kind) {
    case HAPCodecType::hap1:
    case HAPCodecType::hapAlpha:
    case HAPCodecType::hap7: return HAPGpuRenderer::kBCProgram;
    case HAPCodecType::hapQ: return HAPGpuRenderer::kQProgram;
    case HAPCodecType::hapQAlpha: return HAPGpuRenderer::kQAlphaProgram;
    case HAPCodecType::hapAlphaOnly: return HAPGpuRenderer::kAlphaOnlyProgram;
    }
    return HAPGpuRenderer::kBCProgram;
}

}  // namespace

// GL objects of the renderer. GPU thread only (created and used in jobs).
struct HAPGpuRenderer::GpuState {
    // An empty slot means that kind has no program; kinds that share a program name hold the same
    // pointer.
    std::array<std::shared_ptr<platform::GpuProgram>, kAllHAPCodecTypes.size()> programs;
    // Made in the setup job and bound for the draw in convert; this code attaches no vertex
    // buffers to it.
    unsigned vertexArray = 0;
    // Held weakly so that the renderer's state does not keep the device alive.
    std::weak_ptr<platform::GpuDevice> device;
    // Input textures, kept from frame to frame while the size and format
    // stay; re-specified with each frame's blocks.
    std::shared_ptr<platform::GpuTexture> colour;
    std::shared_ptr<platform::GpuTexture> alpha;

    // The destructor may run off the GPU thread, so the vertex array is handed to the device for
    // deferred deletion; if the device is gone, nothing is done.
    ~GpuState()
    {
        if (const std::shared_ptr<platform::GpuDevice> owner = device.lock())
            owner->deferDeletion(platform::GpuDevice::ObjectKind::vertexArray, vertexArray);
    }

    // The texture in `slot`, remade when it does not fit.
    std::shared_ptr<platform::GpuTexture>& fit(std::shared_ptr<platform::GpuTexture>& slot, int width, int height,
                                               GpuPixelFormat format)
    {
        // A texture is reused only while width, height and format all match; any change, such as a
        // new frame size or a different kind, makes a fresh one.
        if (!slot || slot->width() != width || slot->height() != height || slot->pixelFormat() != format)
            slot = std::make_shared<platform::GpuTexture>(device, width, height, format);
        return slot;
    }
};

// Nothing GPU-side exists yet; create() fills in the device and the supported kinds.
HAPGpuRenderer::HAPGpuRenderer(FrameBus& bus)
    : bus_(bus),
      gpu_(std::make_shared<GpuState>()),
      failures_(diagnostics::AppLogger::render(),
                QStringLiteral("HAPDecoder: GPU conversion failed, decoding on the CPU: "))
{
}

HAPGpuRenderer::~HAPGpuRenderer() = default;

std::shared_ptr<HAPGpuRenderer> HAPGpuRenderer::create(FrameBus& bus)
{
    const std::shared_ptr<platform::GpuDevice>& device = bus.device();
    // Both create() and convert() wait for their GPU jobs to finish, so they refuse to run on the
    // GPU thread itself.
    if (!device || !bus.commandQueue() || device->isGpuThread())
        return nullptr;
    std::shared_ptr<HAPGpuRenderer> renderer(new HAPGpuRenderer(bus));
    std::shared_ptr<GpuState> gpu = renderer->gpu_;
    gpu->device = device;
    // Captured by reference: the job writes it, and create() reads it only after
    // waitUntilCompleted.
    std::array<bool, kAllHAPCodecTypes.size()> supported{};

    const std::shared_ptr<platform::GpuCommandBuffer> setup = bus.commandQueue()->makeCommandBuffer();
    setup->encode(QStringLiteral("HAP programs"), [gpu, &supported](platform::GpuContext& context) {
        context.gl.glGenVertexArrays(1, &gpu->vertexArray);
        for (HAPCodecType kind : kAllHAPCodecTypes) {
            const GpuPixelFormat format = blockHAPGpuRendererFormat(kind);
            const char* extension = platform::formatInfo(format).requiredExtension;
            // A kind whose block format needs an extension the context lacks stays unsupported.
            if (extension != nullptr && !context.context.hasExtension(extension))
                continue;
            // One program serves several kinds: reuse it when made already.
            const QString name = QLatin1String(programName(kind));
            // For example, once hap1 has its kBCProgram, hapAlpha and hap7 take the same pointer
            // instead of compiling it again.
            for (HAPCodecType other : kAllHAPCodecTypes) {
                if (gpu->programs[ordinal(other)] && QLatin1String(programName(other)) == name) {
                    gpu->programs[ordinal(kind)] = gpu->programs[ordinal(other)];
                    break;
                }
            }
            if (!gpu->programs[ordinal(kind)]) {
                auto program = platform::GpuProgram::make(context, QLatin1String(kVertexProgram), name);
                // Only this kind is skipped; a later kind with the same program name will try to
                // compile it again.
                if (!program) {
                    qCWarning(diagnostics::AppLogger::render(), "HAPDecoder: GPU program %s unavailable: %s",
                              qUtf8Printable(name), qUtf8Printable(program.error()));
                    continue;
                }
                gpu->programs[ordinal(kind)] = *program;
            }
            supported[ordinal(kind)] = true;
        }
        // The setup succeeds even when some kinds are unsupported; a failure here comes only from
        // the command buffer itself.
        return model::Result<void>();
    });
    setup->commit();
    setup->waitUntilCompleted();
    if (!setup->succeeded()) {
        qCWarning(diagnostics::AppLogger::render(), "HAPDecoder: GPU route unavailable: %s",
                  qUtf8Printable(setup->error()));
        return nullptr;
    }
    renderer->supported_ = supported;
    if (!renderer->available())
        return nullptr;
    return renderer;
}

bool HAPGpuRenderer::available() const
{
    for (bool kind : supported_)
        if (kind)
            return true;
    return false;
}

bool HAPGpuRenderer::supports(HAPCodecType kind) const
{
    return supported_[ordinal(kind)];
}

bool HAPGpuRenderer::convert(const HAPTextureView& view, PixelBuffer& output)
{
    const std::shared_ptr<platform::GpuDevice>& device = bus_.device();
    // Returning false sends the frame to the caller's CPU route.
    if (!supports(view.kind) || device->isGpuThread())
        return false;
    // The output must already be exactly the frame's size and be BGRA8; nothing is scaled or
    // converted.
    if (view.width < 1 || view.height < 1 || output.width() != view.width || output.height() != view.height
        || output.format() != PixelFormat::bgra8)
        return false;
    const GpuPixelFormat format = blockHAPGpuRendererFormat(view.kind);
    const int across = HAPBlockDecoder::blocksAcross(view.width);
    const int down = HAPBlockDecoder::blocksDown(view.height);
    const std::size_t blocks = static_cast<std::size_t>(across) * static_cast<std::size_t>(down);
    // For example, 1920×1080 is 480×270 blocks, and at BC1's 8 bytes per block that needs
    // 1,036,800 bytes.
    const std::size_t colourBytes = blocks * platform::formatInfo(format).bytesPerBlock;
    const bool withAlpha = view.kind == HAPCodecType::hapQAlpha;
    // Texture data that ends early is the CPU route's to handle (it keeps
    // the blocks that are there); so is HAP Q Alpha without its alpha.
    if (view.blocks == nullptr || view.blockBytes < colourBytes)
        return false;
    if (withAlpha && (view.alphaBlocks == nullptr || view.alphaBytes < blocks * kAlphaBytesPerBlock))
        return false;

    // The render target made from the output buffer; its readBack is the last job.
    std::shared_ptr<TextureCacheEntry> target = bus_.makeTexture(output.shared_from_this());
    if (!target)
        return false;

    const std::shared_ptr<platform::GpuCommandBuffer> commands = bus_.commandQueue()->makeCommandBuffer();
    const std::shared_ptr<GpuState> gpu = gpu_;
    // The textures cover whole blocks, so they can be larger than the frame when its size is not a
    // multiple of 4.
    const int textureWidth = across * 4;
    const int textureHeight = down * 4;
    // The jobs capture `view` by value, so the block pointers are read later on the GPU thread.
    // They stay in use only until waitUntilCompleted below returns.
    commands->encode(QStringLiteral("HAP upload"), [=](platform::GpuContext& context) -> model::Result<void> {
        context.gl.glActiveTexture(GL_TEXTURE0);
        auto& colour = gpu->fit(gpu->colour, textureWidth, textureHeight, format);
        if (model::Result<void> uploaded = colour->uploadBlocks(context, view.blocks, colourBytes); !uploaded)
            return uploaded;
        // Kinds other than HAP Q Alpha stop here, and the alpha texture keeps whatever it held.
        if (!withAlpha)
            return {};
        auto& alpha = gpu->fit(gpu->alpha, textureWidth, textureHeight, GpuPixelFormat::bc4RUnorm);
        return alpha->uploadBlocks(context, view.alphaBlocks, blocks * kAlphaBytesPerBlock);
    });
    commands->encode(QStringLiteral("HAP render"), [=](platform::GpuContext& context) -> model::Result<void> {
        if (model::Result<void> bound = target->bindAsRenderTarget(context); !bound)
            return bound;
        QOpenGLExtraFunctions& gl = context.gl;
        platform::setPlainPassState(gl);
        // Never empty here, because supports() was checked before any job was encoded.
        const platform::GpuProgram& program = *gpu->programs[ordinal(view.kind)];
        program.use(context);
        program.setSampler(context, "blocks", 0);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, gpu->colour->name());
        if (withAlpha) {
            program.setSampler(context, "alphaBlocks", 1);
            gl.glActiveTexture(GL_TEXTURE1);
            gl.glBindTexture(GL_TEXTURE_2D, gpu->alpha->name());
        }
        gl.glBindVertexArray(gpu->vertexArray);
        // Three vertices, drawn with only the empty vertex array bound.
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        gl.glBindVertexArray(0);
        // Unbinding unit 1 and then returning to unit 0 lets the unbind below clear unit 0's
        // colour texture as well.
        if (withAlpha) {
            gl.glBindTexture(GL_TEXTURE_2D, 0);
            gl.glActiveTexture(GL_TEXTURE0);
        }
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glUseProgram(0);
        return {};
    });
    commands->encode(QStringLiteral("HAP read-back"),
                     [target](platform::GpuContext& context) { return target->readBack(context); });
    commands->commit();
    commands->waitUntilCompleted();
    // The error is noted with the prefix telling that the CPU takes over, and false makes the
    // caller decode the frame there.
    if (!commands->succeeded()) {
        noteOutcome(commands->error());
        return false;
    }
    // An empty text is noted when the conversion succeeds.
    noteOutcome(QString());
    return true;
}

void HAPGpuRenderer::noteOutcome(const QString& failure) { failures_.note(failure); }

}  // namespace tv::media
