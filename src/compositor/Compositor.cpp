#include "compositor/Compositor.h"

#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageOpacity.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"

#include <algorithm>

namespace tv::compositor {

namespace {

using media::PixelBuffer;
using media::PixelFormat;

// The progress at which a dip reaches its middle colour.
constexpr double kDipMiddle = 0.5;

struct OutputSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

OutputSize outputSize(const Compositor::Inputs& inputs)
{
    return {std::max(inputs.targetW, Compositor::kMinimumWidth), std::max(inputs.targetH, Compositor::kMinimumHeight)};
}

ImageGraph solid(const model::RgbaColor& color, double width, double height)
{
    return ImageGraph::constantColor(color).cropped(ImageRect::make(0, 0, width, height));
}

ImageGraph black(double width, double height)
{
    return solid({0, 0, 0, 1}, width, height);
}

struct ColorSettings {
    float brightness = 0.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
};

ColorSettings settingsOfA(const Compositor::Inputs& inputs)
{
    return {inputs.itemABrightness, inputs.itemAContrast, inputs.itemASaturation};
}

ColorSettings settingsOfB(const Compositor::Inputs& inputs)
{
    return {inputs.itemBBrightness, inputs.itemBContrast, inputs.itemBSaturation};
}

// A buffer's picture fitted to the output, then through the cue's colour
// controls (which therefore also act on the bars the fit leaves).
ImageGraph fitted(const std::shared_ptr<PixelBuffer>& buffer, const std::optional<ColorSettings>& settings,
                  const Compositor::Inputs& inputs, OutputSize size)
{
    ImageGraph picture = Compositor::gravityScale(ImageGraph::fromPixelBuffer(buffer), double(size.width),
                                                  double(size.height), inputs.gravity, inputs.customScaleX,
                                                  inputs.customScaleY);
    if (settings)
        picture = Compositor::applyColorControls(picture, settings->brightness, settings->contrast,
                                                 settings->saturation);
    return picture;
}

// How far the transition has gone from its starting side: 0...1, and
// 0.5 when neither side has any opacity.
double transitionProgress(const Compositor::Inputs& inputs)
{
    const double sum = inputs.opacityA + inputs.opacityB;
    if (!(sum > 0.0))
        return 0.5;
    const double towards = inputs.transitionSrc == ActiveBuffer::a ? inputs.opacityB : inputs.opacityA;
    const double g = towards / sum;
    if (!(g > 0.0))
        return 0.0;  // negative, and NaN from an infinite opacity
    return std::min(g, 1.0);
}

ImageGraph mixed(const ImageGraph& from, const ImageGraph& to, double g, const QString& style, OutputSize size)
{
    const double width = double(size.width);
    const double height = double(size.height);
    if (style == QLatin1String("dipBlack") || style == QLatin1String("fadeBlack")) {
        // Black shows through from the frame's background.
        if (g < kDipMiddle)
            return applyOpacity(from, std::max(1.0 - 2.0 * g, 0.0));
        return applyOpacity(to, std::min((g - kDipMiddle) * 2.0, 1.0));
    }
    if (style == QLatin1String("dipWhite") || style == QLatin1String("fadeWhite")) {
        const ImageGraph white = solid({1, 1, 1, 1}, width, height);
        if (g < kDipMiddle)
            return applyOpacity(white, std::clamp(2.0 * g, 0.0, 1.0)).composited(from);
        return applyOpacity(white, std::clamp(1.0 - (g - kDipMiddle) * 2.0, 0.0, 1.0)).composited(to);
    }
    if (style == QLatin1String("wipe")) {
        // Left to right: `to` covers the first g x width columns.
        const double edge = std::clamp(g * width, 0.0, width);
        return to.cropped(ImageRect::make(0, 0, edge, height)).composited(from);
    }
    return from.dissolve(to, g);
}

ImageGraph transitionMix(const Compositor::Inputs& inputs, OutputSize size)
{
    const ImageGraph a = fitted(inputs.bufferA, settingsOfA(inputs), inputs, size);
    const ImageGraph b = fitted(inputs.bufferB, settingsOfB(inputs), inputs, size);
    const bool fromA = inputs.transitionSrc == ActiveBuffer::a;
    const ImageGraph result =
        mixed(fromA ? a : b, fromA ? b : a, transitionProgress(inputs), inputs.transitionStyle, size);
    return applyOpacity(result, std::min(inputs.opacityA + inputs.opacityB, 1.0));
}

// The one picture shown when the transition mix does not apply: the first
// rule that matches picks the buffer, its colour controls and its opacity
// (none: full).
ImageGraph singleSource(const Compositor::Inputs& inputs, OutputSize size)
{
    struct Choice {
        std::shared_ptr<PixelBuffer> buffer;
        std::optional<ColorSettings> settings;
        std::optional<double> opacity;
    };
    const auto choose = [&inputs]() -> std::optional<Choice> {
        const double oA = inputs.opacityA;
        const double oB = inputs.opacityB;
        if (inputs.bufferA && oA > 0.0)
            return Choice{inputs.bufferA, settingsOfA(inputs), oA};
        if (oB > 0.0 && inputs.bufferB)
            return Choice{inputs.bufferB, settingsOfB(inputs), oB};
        if (inputs.bufferA)
            return Choice{inputs.bufferA, settingsOfA(inputs), oB == 0.0 ? std::nullopt : std::optional(0.0)};
        if (inputs.bufferB)
            return Choice{inputs.bufferB, settingsOfB(inputs), oA == 0.0 ? std::nullopt : std::optional(0.0)};
        if (!inputs.sourceBuffer)
            return std::nullopt;
        if (oA < oB)
            return Choice{inputs.sourceBuffer, settingsOfB(inputs), oB};
        if (!(oA > 0.0))
            return Choice{inputs.sourceBuffer, std::nullopt, std::nullopt};
        return Choice{inputs.sourceBuffer, settingsOfA(inputs), oA};
    };
    const std::optional<Choice> choice = choose();
    if (!choice) {
        if (inputs.fallbackImage)
            return Compositor::gravityScale(*inputs.fallbackImage, double(size.width), double(size.height),
                                            inputs.gravity, inputs.customScaleX, inputs.customScaleY);
        return black(double(size.width), double(size.height));
    }
    ImageGraph picture = fitted(choice->buffer, choice->settings, inputs, size);
    if (choice->opacity && *choice->opacity < kOpaqueThreshold)
        picture = applyOpacity(picture, std::max(*choice->opacity, 0.0));
    return picture;
}

std::optional<ImageGraph> patternBase(const Compositor::Inputs& inputs)
{
    if (inputs.isRandomPatternTransition && inputs.previousPatternImage && inputs.currentPatternImage)
        return inputs.previousPatternImage->dissolve(*inputs.currentPatternImage, inputs.randomTransitionProgress);
    return inputs.currentPatternImage;
}

std::optional<ImageGraph> base(const Compositor::Inputs& inputs, OutputSize size)
{
    if (inputs.blackout || inputs.ftb)
        return black(double(size.width), double(size.height));
    if (inputs.showPattern)
        return patternBase(inputs);
    if (inputs.bufferA && inputs.bufferB && (inputs.opacityA > 0.0 || inputs.opacityB > 0.0))
        return transitionMix(inputs, size);
    return singleSource(inputs, size);
}

bool isHalfFloat(const std::shared_ptr<PixelBuffer>& buffer)
{
    return buffer && buffer->format() == PixelFormat::rgba16f;
}

}  // namespace

Compositor& Compositor::shared()
{
    // The bus first, outside this static's guard: making it may wait for
    // the GUI thread, which must not find the guard held meanwhile.
    media::FrameBus& bus = media::FrameBus::shared();
    static Compositor mixer(gpuOf(bus));
    return mixer;
}

Compositor::Gpu Compositor::gpuOf(const media::FrameBus& bus)
{
    return {bus.commandQueue(), GpuImageEvaluator::create(bus)};
}

Compositor::Compositor(Gpu gpu, CpuImageEvaluator::Options cpu) : gpu_(std::move(gpu)), cpu_(cpu) {}

Compositor::~Compositor() = default;

std::optional<ImageGraph> Compositor::frame(const Inputs& inputs)
{
    const OutputSize size = outputSize(inputs);
    const std::optional<ImageGraph> picture = base(inputs, size);
    if (!picture)
        return std::nullopt;
    ImageGraph result = picture->composited(black(double(size.width), double(size.height)));
    if (!inputs.blackout && !inputs.ftb && inputs.textOverlayImage)
        result = inputs.textOverlayImage->composited(result);
    return result;
}

media::PixelFormat Compositor::outputFormat(const Inputs& inputs)
{
    const bool halfFloat = isHalfFloat(inputs.sourceBuffer) || isHalfFloat(inputs.bufferA) || isHalfFloat(inputs.bufferB);
    return halfFloat ? PixelFormat::rgba16f : PixelFormat::bgra8;
}

void Compositor::compose(const Inputs& inputs, Completion completion)
{
    const std::optional<ImageGraph> picture = frame(inputs);
    if (!picture) {
        completion(nullptr);
        return;
    }
    const OutputSize size = outputSize(inputs);
    std::shared_ptr<PixelBuffer> target = outputPixelBuffer(size.width, size.height, outputFormat(inputs));
    if (!target) {
        completion(nullptr);
        return;
    }
    render(*picture, std::move(target), std::move(completion));
}

void Compositor::render(const ImageGraph& picture, std::shared_ptr<PixelBuffer> target, Completion completion)
{
    if (!target) {
        completion(nullptr);
        return;
    }
    const ImageRect bounds = ImageRect::make(0, 0, target->width(), target->height());
    if (gpu_.evaluator && gpu_.queue) {
        // The evaluator refuses what the GPU cannot take (a side above its
        // largest texture, a step too large); the CPU renders that instead.
        const std::shared_ptr<platform::GpuCommandBuffer> commands = gpu_.queue->makeCommandBuffer();
        if (commands && gpu_.evaluator->encode(*commands, picture, bounds, target)) {
            // The handler holds the buffer until the GPU is done with it.
            commands->addCompletedHandler([target = std::move(target), completion = std::move(completion)](
                                              const platform::GpuCommandBuffer& done) {
                completion(done.succeeded() ? target : nullptr);
            });
            commands->commit();
            return;
        }
    }
    if (cpu_.render(picture, bounds, *target))
        completion(std::move(target));
    else
        completion(nullptr);
}

std::shared_ptr<media::PixelBufferPool> Compositor::pixelBufferPool(std::int64_t width, std::int64_t height,
                                                                    media::PixelFormat format)
{
    return pools_.pool(PoolKey{width, height, format});
}

std::shared_ptr<media::PixelBuffer> Compositor::outputPixelBuffer(std::int64_t width, std::int64_t height,
                                                                  media::PixelFormat format)
{
    const std::shared_ptr<media::PixelBufferPool> pool = pixelBufferPool(width, height, format);
    return pool ? pool->acquire() : nullptr;
}

ImageGraph Compositor::applyColorControls(const ImageGraph& image, float brightness, float contrast, float saturation)
{
    if (brightness == 0.0f && contrast == 1.0f && saturation == 1.0f)
        return image;
    return image.colorControls(brightness, contrast, saturation);
}

ImageGraph Compositor::gravityScale(const ImageGraph& image, double width, double height, const QString& gravity,
                                    double customScaleX, double customScaleY)
{
    const ImageRect extent = image.extent();
    const double w = extent.width();
    const double h = extent.height();
    if (!(w > 0.0 && h > 0.0) || extent.isInfinite())
        return image;
    const double sx = width / w;
    const double sy = height / h;
    const QString mode = gravity.toLower();
    double scaleX = std::min(sx, sy);
    double scaleY = scaleX;
    if (mode == QLatin1String("stretch")) {
        scaleX = sx;
        scaleY = sy;
    } else if (mode == QLatin1String("fill")) {
        scaleX = scaleY = std::max(sx, sy);
    } else if (mode == QLatin1String("custom")) {
        scaleX = customScaleX * std::min(sx, sy);
        scaleY = customScaleY * std::min(sx, sy);
    }
    // The extent's corner goes to the origin first, so that pictures not
    // based there are centred too.
    const AffineTransform placement = AffineTransform::translation(-extent.minX, -extent.minY)
                                          .then(AffineTransform::scale(scaleX, scaleY))
                                          .then(AffineTransform::translation((width - w * scaleX) / 2,
                                                                             (height - h * scaleY) / 2));
    return image.transformed(placement).composited(black(width, height));
}

}  // namespace tv::compositor
