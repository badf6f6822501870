#include "compositor/GpuImageEvaluator.h"

#include "compositor/GpuFilterTables.h"
#include "compositor/GpuImagePrograms.h"
#include "compositor/GpuImageUniforms.h"
#include "compositor/GpuStepRouting.h"
#include "compositor/GpuStepTexturePool.h"
#include "compositor/ImageGraph.h"
#include "compositor/ImageGraphPlan.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/FailureLog.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/TextureCache.h"
#include "media/TextureCacheEntry.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuProgram.h"
#include "platform/GpuTexture.h"
#include "platform/RecycledObjects.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace tv::compositor {

namespace {

using namespace graph;
using platform::GpuContext;
using platform::GpuTexture;
using model::Result;

// Render jobs kept for reuse (one per render in flight).
constexpr std::size_t kRetainedJobs = 8;
// Steps larger than this many pixels are refused, as on the CPU.
constexpr std::int64_t kMaximumStepPixels = std::int64_t{1} << 26;

// Plane pixels (x0, y0, x1, y1) as the prelude's regions take them.
using Region4 = std::array<int, 4>;
constexpr int kUnbounded = static_cast<int>(PixelRegion::kCoordinateLimit * 2);
constexpr Region4 kEverywhere{-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};

Region4 region4(const PixelRegion& region)
{
    if (region.isEmpty())
        return {0, 0, 0, 0};
    return {static_cast<int>(region.x0), static_cast<int>(region.y0), static_cast<int>(region.x1),
            static_cast<int>(region.y1)};
}

Region4 intersected(const Region4& a, const Region4& b)
{
    return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
}

// The value a half-float texture of the software rasteriser stores for v
// (the prelude's roundedToHalf, which the evaluator's test holds to the
// passes' own stores).
float storedAsHalf(float v)
{
    const float size = std::fabs(v);
    if (size >= 65536.0f)
        return std::copysign(std::numeric_limits<float>::infinity(), v);
    if (size < 6.103515625e-05f)
        return std::trunc(v * 16777216.0f) * (1.0f / 16777216.0f);
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & ~std::uint32_t{0x1FFF});
}

Rgba storedAsHalf(const Rgba& colour)
{
    return {storedAsHalf(colour[0]), storedAsHalf(colour[1]), storedAsHalf(colour[2]), storedAsHalf(colour[3])};
}

// A step's result as a later pass reads it (see the prelude's inputs): a
// texture and how plane pixels map onto its texels (see inputMap), or a
// constant colour; with the clip regions, rounding and underlay of the
// steps that were folded into the read instead of being drawn. No texture
// and no colour: clear.
struct StepTexture {
    unsigned name = 0;
    std::array<int, 4> map{0, 0, 1, 0};
    std::array<int, 2> size{0, 0};
    std::shared_ptr<GpuTexture> intermediate;  // pooled; nullptr for sources and constants
    bool constant = false;
    Rgba colour{};
    Region4 base = kEverywhere;
    bool rounded = false;
    bool eightBit = false;  // an 8-bit texture (values 0 or at least 1/255)
    bool underlaid = false;
    bool sumRounded = false;  // an underlaid value rounded after the underlay
    Rgba underlayColour{};
    Region4 underlayRegion{};
    Region4 region = kEverywhere;
};

// Where a pass draws: the window rectangle of the bound framebuffer and the
// plane pixels it shows.
struct PassTarget {
    int viewportX = 0;
    int viewportY = 0;
    int width = 0;
    int height = 0;
    std::int64_t pixelX = 0;  // plane pixel of the first window pixel
    std::int64_t pixelY = 0;
    int rowStep = 1;
};

}  // namespace

struct GpuImageEvaluator::FailureLog : diagnostics::FailureLog {
    FailureLog()
        : diagnostics::FailureLog(diagnostics::AppLogger::render(), QStringLiteral("ImageGraph: GPU render failed: "))
    {
    }
};

// GL objects of an evaluator. GPU thread only (made and used in jobs).
struct detail::ImageGraphGpuState {
    explicit ImageGraphGpuState(const std::weak_ptr<platform::GpuDevice>& owner)
        : device(owner), textures(owner), tables(owner)
    {
    }

    ~ImageGraphGpuState()
    {
        // The pooled textures and the tables hand theirs to the device as
        // they go, after this.
        if (const std::shared_ptr<platform::GpuDevice> owner = device.lock())
            owner->deferDeletion(platform::GpuDevice::ObjectKind::vertexArray, vertexArray);
    }

    ImageGraphGpuState(const ImageGraphGpuState&) = delete;
    ImageGraphGpuState& operator=(const ImageGraphGpuState&) = delete;

    std::weak_ptr<platform::GpuDevice> device;
    unsigned vertexArray = 0;
    GpuImagePrograms programs;
    GpuStepTexturePool textures;  // the steps' intermediates
    GpuFilterTables tables;       // colour cubes and blur weights
};

// Everything one render needs on the GPU thread. Jobs are recycled by
// their evaluator with the capacity of their lists, so a steady render
// allocates nothing for them.
struct detail::ImageGraphRenderJob {
    std::shared_ptr<ImageGraphGpuState> gpu;
    ImageGraph image;  // keeps the plan's nodes alive
    ImageGraphPlan plan;
    std::vector<std::shared_ptr<media::TextureCacheEntry>> sources;  // by step; null for other steps
    std::vector<StepTexture> results;  // by step, while the job runs
    GpuStepRouting routing;            // by step
    bool foldSteps = false;            // routes other than source, drawn and clear allowed
    std::shared_ptr<media::TextureCacheEntry> target;
    PixelRegion bounds;
    QPoint at;
    bool coversTarget = false;  // the rectangle is the whole buffer

    // Lets go of the pictures and textures, keeps the lists' capacity.
    void recycle()
    {
        gpu.reset();
        image = ImageGraph();
        sources.clear();
        results.clear();
        target.reset();
    }
};

namespace {

using RenderJob = detail::ImageGraphRenderJob;

class JobRunner {
    using Program = GpuImageProgram;
    using Route = GpuStepRoute;

public:
    JobRunner(GpuContext& context, detail::ImageGraphGpuState& gpu, RenderJob& job)
        : context_(context), gl_(context.gl), gpu_(gpu), job_(job), results_(job.results)
    {
        results_.assign(job.plan.steps().size(), StepTexture{});
    }

    ~JobRunner()
    {
        // Back to the pool on every path, failures included.
        for (StepTexture& result : results_)
            gpu_.textures.release(std::move(result.intermediate));
        results_.clear();
        gl_.glUseProgram(0);
        gl_.glBindBufferBase(GL_UNIFORM_BUFFER, GpuImageUniforms::kWeightsBinding, 0);
        for (int unit = GpuImageUniforms::kCubeUnit; unit >= 0; --unit) {
            gl_.glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
            gl_.glBindTexture(GL_TEXTURE_2D, 0);
            gl_.glBindTexture(GL_TEXTURE_3D, 0);
        }
        gl_.glBindVertexArray(0);
        gl_.glDisable(GL_SCISSOR_TEST);
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    Result<void> run()
    {
        if (gpu_.vertexArray == 0)
            gl_.glGenVertexArrays(1, &gpu_.vertexArray);
        gl_.glDisable(GL_BLEND);
        gl_.glDisable(GL_DEPTH_TEST);
        gl_.glDisable(GL_CULL_FACE);
        gl_.glDisable(GL_SCISSOR_TEST);
        gl_.glBindVertexArray(gpu_.vertexArray);
        routeGpuSteps(job_.plan, job_.foldSteps, job_.routing);
        if (Result<void> uploaded = uploadSources(); !uploaded)
            return uploaded;
        const std::vector<PlanStep>& steps = job_.plan.steps();
        const std::size_t last = steps.size() - 1;
        for (std::size_t index = 0; index < last; ++index)
            if (Result<void> done = runStep(index); !done)
                return done;
        if (Result<void> written = writeTarget(); !written)
            return written;
        return job_.target->readBack(context_);
    }

private:
    // Where the background of a pass's own source-over comes from.
    struct Underlay {
        Region4 own;               // the pass's own pixels; clear elsewhere
        const StepTexture* under;  // a constant
    };

    Result<void> uploadSources()
    {
        gl_.glActiveTexture(GL_TEXTURE0);
        for (std::size_t index = 0; index < job_.sources.size(); ++index) {
            const std::shared_ptr<media::TextureCacheEntry>& entry = job_.sources[index];
            if (!entry)
                continue;
            if (Result<void> ready = entry->prepareForSampling(context_); !ready)
                return ready;
            const media::PixelBuffer& buffer = *entry->pixelBuffer();
            // Row 0 of a buffer's texture is the top of its picture.
            StepTexture& result = results_[index];
            result.name = entry->texture()->name();
            result.map = {0, buffer.height() - 1, -1, 0};
            result.size = {buffer.width(), buffer.height()};
            result.eightBit = buffer.format() == media::PixelFormat::bgra8;
        }
        return {};
    }

    // Works out a step that is not drawn, or renders a drawn one into a
    // pooled intermediate of its region.
    Result<void> runStep(std::size_t index)
    {
        const PlanStep& step = job_.plan.steps()[index];
        StepTexture& result = results_[index];
        // A root that fills the bounds would have been drawn straight into
        // the target: its own value is not rounded to half float.
        const bool stored = index + 1 < results_.size() || step.region != job_.bounds;
        switch (job_.routing.routes[index]) {
        case Route::clear:
        case Route::source:
        case Route::folded:
            return {};
        case Route::constant:
        {
            // Rounded here, once, as the constant's texture would have held it.
            const Rgba& colour = std::get<ConstantColor>(step.node->operation).color;
            result.constant = true;
            result.colour = stored ? storedAsHalf(colour) : colour;
            result.base = region4(step.region);
            return {};
        }
        case Route::alias:
            result = std::move(results_[static_cast<std::size_t>(job_.routing.from[index])]);
            result.region = intersected(result.region, region4(step.region));
            if (!stored)
                return {};
            if (result.underlaid)
                result.sumRounded = true;
            else if (result.constant)
                result.colour = storedAsHalf(result.colour);  // rounding twice changes nothing
            else
                result.rounded = true;
            return {};
        case Route::shifted: {
            const std::array<int, 2> shift = *wholePixelShift(std::get<AffineWarp>(step.node->operation).inverse);
            result = std::move(results_[static_cast<std::size_t>(job_.routing.from[index])]);
            result.map[0] += shift[0];
            result.map[1] += shift[1];
            result.region = region4(step.region);
            result.rounded = stored;
            return {};
        }
        case Route::patched:
            return patch(index);
        case Route::underlay: {
            const StepTexture& background = results_[static_cast<std::size_t>(step.inputs[1])];
            result = std::move(results_[static_cast<std::size_t>(step.inputs[0])]);
            result.base = intersected(result.base, result.region);
            result.region = region4(step.region);
            result.underlaid = true;
            result.sumRounded = stored;
            result.underlayColour = background.colour;
            result.underlayRegion = intersected(background.base, background.region);
            return {};
        }
        case Route::drawn:
        case Route::drawnOverConstant:
            break;
        }
        const int width = static_cast<int>(step.region.width());
        const int height = static_cast<int>(step.region.height());
        std::shared_ptr<GpuTexture> texture = gpu_.textures.acquire(width, height);
        if (Result<void> bound = texture->bindAsRenderTarget(context_); !bound)
            return bound;
        const PassTarget target{0, 0, width, height, step.region.x0, step.region.y0, 1};
        if (Result<void> drawn = drawRoute(index, target); !drawn)
            return drawn;
        StepTexture made;
        made.name = texture->name();
        made.map = {static_cast<int>(step.region.x0), static_cast<int>(step.region.y0), 1, 0};
        made.size = {width, height};
        made.intermediate = std::move(texture);
        results_[index] = std::move(made);
        return {};
    }

    // A patched step: its pass over the image's pixels into a texture of
    // their size, copied into the background's texture, which then holds
    // the step's result (elsewhere the step is the background as it is).
    Result<void> patch(std::size_t index)
    {
        const PlanStep& step = job_.plan.steps()[index];
        const auto image = static_cast<std::size_t>(step.inputs[0]);
        const auto background = static_cast<std::size_t>(step.inputs[1]);
        const PixelRegion& area = job_.plan.steps()[image].region;
        const int width = static_cast<int>(area.width());
        const int height = static_cast<int>(area.height());
        std::shared_ptr<GpuTexture> part = gpu_.textures.acquire(width, height);
        if (Result<void> bound = part->bindAsRenderTarget(context_); !bound)
            return bound;
        const PassTarget target{0, 0, width, height, area.x0, area.y0, 1};
        if (Result<void> drawn = drawWith(programFor(step.node->operation), step, target, nullptr); !drawn)
            return drawn;
        gpu_.textures.release(std::move(results_[image].intermediate));
        // The part's framebuffer is still the one read from.
        StepTexture& under = results_[background];
        gl_.glActiveTexture(GL_TEXTURE0);
        gl_.glBindTexture(GL_TEXTURE_2D, under.name);
        gl_.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<int>(area.x0) - under.map[0],
                                static_cast<int>(area.y0) - under.map[1], 0, 0, width, height);
        gpu_.textures.release(std::move(part));
        if (std::optional<QString> error = platform::takeGLError(context_))
            return model::fail(QStringLiteral("copy of a %1 x %2 part: %3").arg(width).arg(height).arg(*error));
        results_[index] = std::move(under);
        return {};
    }

    // The pass of a drawn step (or of the step folded into it), then its
    // inputs' textures back to the pool.
    Result<void> drawRoute(std::size_t index, const PassTarget& target)
    {
        const PlanStep& step = job_.plan.steps()[index];
        if (job_.routing.routes[index] != Route::drawnOverConstant) {
            Result<void> drawn = drawWith(programFor(step.node->operation), step, target, nullptr);
            releaseInputs(step);
            return drawn;
        }
        const PlanStep& own = job_.plan.steps()[static_cast<std::size_t>(job_.routing.from[index])];
        const Underlay underlay{region4(own.region), &results_[static_cast<std::size_t>(step.inputs[1])]};
        Result<void> drawn = drawWith(programFor(own.node->operation), own, target, &underlay);
        releaseInputs(own);
        releaseInputs(step);
        return drawn;
    }

    // The root step straight into the target when it is drawn and fills
    // the bounds, else worked out (or drawn into an intermediate) and
    // copied (clear where the root shows nothing).
    Result<void> writeTarget()
    {
        const std::size_t last = job_.plan.steps().size() - 1;
        const PlanStep& root = job_.plan.steps()[last];
        const Route route = job_.routing.routes[last];
        const bool direct = root.region == job_.bounds
                            && (route == Route::drawn || route == Route::drawnOverConstant || route == Route::patched);
        if (!direct)
            if (Result<void> done = runStep(last); !done)
                return done;
        if (!job_.coversTarget) {
            // The rest of the buffer stays: the texture starts from it.
            gl_.glActiveTexture(GL_TEXTURE0);
            if (Result<void> ready = job_.target->prepareForSampling(context_); !ready)
                return ready;
        }
        if (Result<void> bound = job_.target->bindAsRenderTarget(context_); !bound)
            return bound;
        const PixelRegion& bounds = job_.bounds;
        // Target rows run top down: window row 0 of the rectangle shows the
        // bounds' top plane row.
        const PassTarget target{job_.at.x(), job_.at.y(), static_cast<int>(bounds.width()),
                                static_cast<int>(bounds.height()), bounds.x0, bounds.y1 - 1, -1};
        if (direct && route == Route::patched) {
            // The background as it is, then the pass over the image's
            // pixels, both straight into the target (never rounded to half
            // float, as the root's own pass would not be).
            const PlanStep under{root.node, PlanStep::Pass::whole, bounds, {root.inputs[1], PlanStep::kNoInput, PlanStep::kNoInput}};
            if (Result<void> copied = drawWith(Program::copy, under, target, nullptr); !copied)
                return copied;
            const PixelRegion& area = job_.plan.steps()[static_cast<std::size_t>(root.inputs[0])].region;
            const PassTarget part{job_.at.x() + static_cast<int>(area.x0 - bounds.x0),
                                  job_.at.y() + static_cast<int>(bounds.y1 - area.y1), static_cast<int>(area.width()),
                                  static_cast<int>(area.height()), area.x0, area.y1 - 1, -1};
            Result<void> drawn = drawWith(programFor(root.node->operation), root, part, nullptr);
            releaseInputs(root);
            return drawn;
        }
        if (direct)
            return drawRoute(last, target);
        PlanStep copy{root.node, PlanStep::Pass::whole, bounds, {static_cast<int>(last), PlanStep::kNoInput, PlanStep::kNoInput}};
        return drawWith(Program::copy, copy, target, nullptr);
    }

    void releaseInputs(const PlanStep& step)
    {
        for (int from : step.inputs)
            if (from != PlanStep::kNoInput)
                gpu_.textures.release(std::move(results_[static_cast<std::size_t>(from)].intermediate));
    }

    Result<void> drawWith(Program which, const PlanStep& step, const PassTarget& target, const Underlay* underlay)
    {
        int inputModes = 0;
        for (std::size_t slot = 0; slot < 3; ++slot)
            if (step.inputs[slot] != PlanStep::kNoInput)
                inputModes |= readMode(results_[static_cast<std::size_t>(step.inputs[slot])]) << (3 * slot);
        if (underlay != nullptr)
            inputModes |= readMode(*underlay->under) << 9;
        Result<const platform::GpuProgram*> program =
            gpu_.programs.program(context_, which, inputModes, knownInside(which, step, target, underlay),
                         plainSums(which, step, underlay));
        if (!program)
            return program.failure();
        unsigned weights = 0;
        if (const auto* blur = std::get_if<GaussianBlur>(&step.node->operation); blur && which == Program::gaussianBlur) {
            Result<unsigned> made = gpu_.tables.blurWeightsBuffer(context_, *blur);
            if (!made)
                return made.failure();
            weights = *made;
        }
        unsigned cube = 0;
        if (const auto* lookup = std::get_if<ColorCube>(&step.node->operation); lookup && which == Program::colorCube) {
            Result<unsigned> made = gpu_.tables.cubeTexture(context_, *lookup);
            if (!made)
                return made.failure();
            cube = *made;
        }
        gl_.glViewport(target.viewportX, target.viewportY, target.width, target.height);
        gl_.glEnable(GL_SCISSOR_TEST);
        gl_.glScissor(target.viewportX, target.viewportY, target.width, target.height);
        (*program)->use(context_);
        GpuImageUniforms uniforms(context_, (*program)->name());
        uniforms.integers("viewportOrigin", target.viewportX, target.viewportY);
        uniforms.integers("pixelOrigin", static_cast<int>(target.pixelX), static_cast<int>(target.pixelY));
        uniforms.integer("rowStep", target.rowStep);
        setInputs(uniforms, step, underlay);
        if (which != Program::copy)
            setNodeUniforms(uniforms, step);
        if (underlay != nullptr)
            uniforms.integers("ownRegion", underlay->own[0], underlay->own[1], underlay->own[2], underlay->own[3]);
        if (cube != 0) {
            gl_.glActiveTexture(GL_TEXTURE0 + GpuImageUniforms::kCubeUnit);
            gl_.glBindTexture(GL_TEXTURE_3D, cube);
        }
        if (weights != 0)
            gl_.glBindBufferBase(GL_UNIFORM_BUFFER, GpuImageUniforms::kWeightsBinding, weights);
        gl_.glDrawArrays(GL_TRIANGLES, 0, 3);
        gl_.glDisable(GL_SCISSOR_TEST);
        if (std::optional<QString> error = platform::takeGLError(context_))
            return model::fail(QStringLiteral("%1 pass: %2").arg(QLatin1String(fragmentName(which)), *error));
        return {};
    }

    // Whether every tap of a blur pass drawing `target` reads a texel of its
    // input's texture, stored as it is read (no clip, no rounding).
    bool tapsWithinInput(const PlanStep& step, const GaussianBlur& blur, const PassTarget& target) const
    {
        if (step.inputs[0] == PlanStep::kNoInput)
            return false;
        const StepTexture& input = results_[static_cast<std::size_t>(step.inputs[0])];
        if (input.name == 0 || readMode(input) != 0)
            return false;
        // The plane pixels drawn, then grown by the reach along the pass.
        const std::int64_t reach = blur.kernelRadius;
        const bool alongX = step.pass == PlanStep::Pass::blurHorizontal;
        const std::int64_t lowestY = target.rowStep > 0 ? target.pixelY : target.pixelY - target.height + 1;
        const std::int64_t x0 = target.pixelX - (alongX ? reach : 0);
        const std::int64_t x1 = target.pixelX + target.width - 1 + (alongX ? reach : 0);
        const std::int64_t y0 = lowestY - (alongX ? 0 : reach);
        const std::int64_t y1 = lowestY + target.height - 1 + (alongX ? 0 : reach);
        const auto& map = input.map;
        const std::int64_t texelY0 = map[2] * (y0 - map[1]);
        const std::int64_t texelY1 = map[2] * (y1 - map[1]);
        return x0 - map[0] >= 0 && x1 - map[0] < input.size[0] && std::min(texelY0, texelY1) >= 0
               && std::max(texelY0, texelY1) < input.size[1];
    }

    // The regions a pass is given for an input (see the prelude's inputs).
    struct ReadRegions {
        Region4 region = kEverywhere;
        Region4 base = kEverywhere;
        Region4 underlay{};
    };

    static ReadRegions readRegions(const StepTexture& input)
    {
        if (input.underlaid)
            return {input.region, input.base, input.underlayRegion};
        return {intersected(input.base, input.region), kEverywhere, Region4{}};
    }

    // The plane pixels a pass draws.
    static Region4 drawnPixels(const PassTarget& target)
    {
        const std::int64_t lowestY = target.rowStep > 0 ? target.pixelY : target.pixelY - target.height + 1;
        return {static_cast<int>(target.pixelX), static_cast<int>(lowestY),
                static_cast<int>(target.pixelX + target.width), static_cast<int>(lowestY + target.height)};
    }

    static bool contains(const Region4& region, const Region4& pixels)
    {
        return region[0] <= pixels[0] && region[1] <= pixels[1] && region[2] >= pixels[2] && region[3] >= pixels[3];
    }

    // The prelude's KNOWN_INSIDE bits of one input slot: the region tests
    // and texture bounds test that hold at every one of `pixels`.
    static int knownInsideBits(const StepTexture& input, const Region4& pixels)
    {
        const ReadRegions read = readRegions(input);
        int bits = (contains(read.region, pixels) ? 1 : 0) | (contains(read.base, pixels) ? 2 : 0)
                   | (contains(read.underlay, pixels) ? 4 : 0);
        const auto& map = input.map;
        const std::int64_t texelX0 = std::int64_t{pixels[0]} - map[0];
        const std::int64_t texelX1 = std::int64_t{pixels[2]} - 1 - map[0];
        const std::int64_t texelY0 = std::int64_t{map[2]} * (std::int64_t{pixels[1]} - map[1]);
        const std::int64_t texelY1 = std::int64_t{map[2]} * (std::int64_t{pixels[3]} - 1 - map[1]);
        if (input.name != 0 && texelX0 >= 0 && texelX1 < input.size[0] && std::min(texelY0, texelY1) >= 0
            && std::max(texelY0, texelY1) < input.size[1])
            bits |= 8;
        return bits;
    }

    // The prelude's KNOWN_INSIDE for a pass: the tests its variant leaves
    // out because they hold at every pixel it draws (so the pixels are those
    // of the tests made). The software rasteriser runs every test of every
    // pixel; over a whole frame they cost more than the formula.
    int knownInside(Program which, const PlanStep& step, const PassTarget& target, const Underlay* underlay) const
    {
        if (target.width <= 0 || target.height <= 0)
            return 0;
        const Region4 pixels = drawnPixels(target);
        int known = 0;
        if (readsOwnPixelsOnly(which)) {
            for (std::size_t slot = 0; slot < 3; ++slot)
                if (step.inputs[slot] != PlanStep::kNoInput)
                    known |= knownInsideBits(results_[static_cast<std::size_t>(step.inputs[slot])], pixels)
                             << (4 * slot);
        }
        // A blur whose taps all read input 0's texture as stored fetches
        // them with no test.
        if (const auto* blur = std::get_if<GaussianBlur>(&step.node->operation);
            blur && which == Program::gaussianBlur && tapsWithinInput(step, *blur, target))
            known |= 1 << 17;
        // The finish reads its constant and own region at the pixel drawn.
        if (underlay != nullptr) {
            known |= knownInsideBits(*underlay->under, pixels) << 12;
            if (contains(underlay->own, pixels))
                known |= 1 << 16;
        }
        return known;
    }

    // The prelude's PLAIN_SUMS: the inputs read as an 8-bit texture laid
    // over a colour of zeros and ones, the sum rounded. Their sums are zero
    // or between 1/256 and 2 in size, where rounding to half float
    // truncates the bits it drops. Bit 3: a dissolve of two such inputs,
    // laid over a constant, whose time gives each at least 1/16: its own
    // value is zero or between 2^-13 and 2 too.
    int plainSums(Program which, const PlanStep& step, const Underlay* underlay) const
    {
        int plain = 0;
        for (std::size_t slot = 0; slot < 3; ++slot) {
            if (step.inputs[slot] == PlanStep::kNoInput)
                continue;
            const StepTexture& input = results_[static_cast<std::size_t>(step.inputs[slot])];
            const bool zerosAndOnes = std::all_of(input.underlayColour.begin(), input.underlayColour.end(),
                                                  [](float channel) { return channel == 0.0f || channel == 1.0f; });
            if (input.underlaid && input.sumRounded && input.eightBit && zerosAndOnes)
                plain |= 1 << slot;
        }
        constexpr float kLeastShare = 1.0f / 16.0f;
        if (const auto* dissolve = std::get_if<Dissolve>(&step.node->operation);
            dissolve && which == Program::dissolve && underlay != nullptr && (plain & 3) == 3
            && dissolve->time >= kLeastShare && dissolve->time <= 1.0f - kLeastShare)
            plain |= 1 << 3;
        return plain;
    }

    // The prelude's mode of reading an input (see INPUT_MODES there).
    static int readMode(const StepTexture& input)
    {
        if (input.underlaid)
            return 4 + (input.rounded ? 1 : 0) + (input.sumRounded ? 2 : 0);
        if (input.constant)
            return 3;
        if (input.rounded)
            return 2;
        if (input.base != kEverywhere || input.region != kEverywhere)
            return 1;
        return 0;
    }

    // The three inputs' textures and how each is read, and slot 3 (the
    // constant a pass lays its result over, if any).
    void setInputs(GpuImageUniforms& uniforms, const PlanStep& step, const Underlay* underlay)
    {
        constexpr int kSlotCount = 4;
        constexpr auto kSlots = static_cast<std::size_t>(kSlotCount);
        std::array<int, 4 * kSlots> maps{};
        std::array<int, 2 * kSlots> sizes{};
        std::array<float, 4 * kSlots> colours{};
        std::array<int, 4 * kSlots> regions{};
        std::array<int, 4 * kSlots> bases{};
        std::array<int, 4 * kSlots> underlayRegions{};
        static constexpr const char* kSamplers[] = {"input0", "input1", "input2"};
        const StepTexture none;
        const auto put = [](const auto& values, auto& into, std::size_t slot) {
            std::copy(values.begin(), values.end(),
                      into.begin() + static_cast<std::ptrdiff_t>(values.size() * slot));
        };
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            const StepTexture* input = &none;
            if (slot < 3) {
                const int from = step.inputs[slot];
                if (from != PlanStep::kNoInput)
                    input = &results_[static_cast<std::size_t>(from)];
                gl_.glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(slot));
                gl_.glBindTexture(GL_TEXTURE_2D, input->name);
                uniforms.integer(kSamplers[slot], static_cast<int>(slot));
            } else if (underlay != nullptr) {
                input = underlay->under;
            }
            put(input->map, maps, slot);
            put(input->size, sizes, slot);
            put(input->underlaid ? input->underlayColour : input->colour, colours, slot);
            const ReadRegions read = readRegions(*input);
            put(read.region, regions, slot);
            put(read.base, bases, slot);
            put(read.underlay, underlayRegions, slot);
        }
        uniforms.integerArray4("inputMap", maps.data(), kSlotCount);
        uniforms.integerArray2("inputSize", sizes.data(), kSlotCount);
        uniforms.vectorArray4("inputColour", colours.data(), kSlotCount);
        uniforms.integerArray4("inputRegion", regions.data(), kSlotCount);
        uniforms.integerArray4("inputBase", bases.data(), kSlotCount);
        uniforms.integerArray4("underlayRegion", underlayRegions.data(), kSlotCount);
    }

    GpuContext& context_;
    QOpenGLExtraFunctions& gl_;
    detail::ImageGraphGpuState& gpu_;
    RenderJob& job_;
    std::vector<StepTexture>& results_;  // the job's, keeping their capacity
};

}  // namespace

std::shared_ptr<GpuImageEvaluator> GpuImageEvaluator::create(const media::FrameBus& bus)
{
    if (!bus.device() || !bus.commandQueue() || !bus.textureCache())
        return nullptr;
    return std::make_shared<GpuImageEvaluator>(bus.commandQueue(), bus.textureCache());
}

GpuImageEvaluator::GpuImageEvaluator(std::shared_ptr<platform::GpuCommandQueue> queue,
                                     std::shared_ptr<media::TextureCache> textures)
    : queue_(std::move(queue)),
      textures_(std::move(textures)),
      gpu_(std::make_shared<detail::ImageGraphGpuState>(queue_ ? queue_->device() : nullptr)),
      jobs_(std::make_shared<platform::RecycledObjects<detail::ImageGraphRenderJob>>(kRetainedJobs)),
      failures_(std::make_shared<FailureLog>())
{
    if (const std::shared_ptr<platform::GpuDevice> device = queue_ ? queue_->device() : nullptr) {
        maximumTextureSide_ = std::min(device->maxTextureSize(), media::PixelBuffer::kMaximumSide);
        canFoldSteps_ = device->isSoftwareRenderer();
    }
    foldSteps_.store(canFoldSteps_, std::memory_order_relaxed);
}

void GpuImageEvaluator::setStepFolding(bool enabled)
{
    foldSteps_.store(enabled && canFoldSteps_, std::memory_order_relaxed);
}

bool GpuImageEvaluator::foldsSteps() const
{
    return foldSteps_.load(std::memory_order_relaxed);
}

GpuImageEvaluator::~GpuImageEvaluator() = default;

Result<void> GpuImageEvaluator::encode(platform::GpuCommandBuffer& commands, const ImageGraph& image,
                                       const ImageRect& bounds, const std::shared_ptr<media::PixelBuffer>& target,
                                       QPoint at)
{
    if (!target)
        return model::fail(QStringLiteral("no target buffer"));
    if (maximumTextureSide_ <= 0 || !textures_)
        return model::fail(QStringLiteral("no GPU device"));
    if (target->width() > maximumTextureSide_ || target->height() > maximumTextureSide_)
        return model::fail(QStringLiteral("a %1 x %2 target is larger than the GPU's textures (%3)")
                               .arg(target->width())
                               .arg(target->height())
                               .arg(maximumTextureSide_));
    Result<PixelRegion> region = ImageGraphPlan::targetRegion(bounds, target->width(), target->height(), at.x(), at.y());
    if (!region)
        return region.failure();
    ImageGraphPlan::Limits limits;
    limits.maximumSide = maximumTextureSide_;
    limits.maximumPixels = kMaximumStepPixels;
    const std::shared_ptr<RenderJob> job = jobs_->take([] { return new RenderJob; });
    if (Result<void> laid = job->plan.rebuild(image, *region, limits); !laid)
        return laid.failure();
    const ImageGraphPlan* const plan = &job->plan;

    job->sources.resize(plan->steps().size());
    for (std::size_t index = 0; index < plan->steps().size(); ++index) {
        const auto* source = std::get_if<Source>(&plan->steps()[index].node->operation);
        if (!source || plan->steps()[index].region.isEmpty())
            continue;
        if (source->buffer == target)
            return model::fail(QStringLiteral("the target buffer is also a source of the picture"));
        if (source->buffer->width() > maximumTextureSide_ || source->buffer->height() > maximumTextureSide_)
            return model::fail(QStringLiteral("a %1 x %2 source is larger than the GPU's textures (%3)")
                                   .arg(source->buffer->width())
                                   .arg(source->buffer->height())
                                   .arg(maximumTextureSide_));
        job->sources[index] = textures_->makeTexture(source->buffer);
        if (!job->sources[index])
            return model::fail(QStringLiteral("no GPU device"));
    }
    job->target = textures_->makeTexture(target);
    if (!job->target)
        return model::fail(QStringLiteral("no GPU device"));
    job->gpu = gpu_;
    job->image = image;
    job->bounds = *region;
    job->at = at;
    job->coversTarget = region->width() == target->width() && region->height() == target->height();
    job->foldSteps = foldsSteps();

    commands.encode(QStringLiteral("image graph"),
                    [job](GpuContext& context) { return JobRunner(context, *job->gpu, *job).run(); });
    return {};
}

void GpuImageEvaluator::render(const ImageGraph& image, const ImageRect& bounds,
                               std::shared_ptr<media::PixelBuffer> target, QPoint at, Completion completion)
{
    const std::shared_ptr<platform::GpuCommandBuffer> commands = queue_ ? queue_->makeCommandBuffer() : nullptr;
    if (!commands) {
        failures_->note(QStringLiteral("no GPU device"));
        completion(nullptr);
        return;
    }
    if (Result<void> encoded = encode(*commands, image, bounds, target, at); !encoded) {
        failures_->note(encoded.error());
        completion(nullptr);
        return;
    }
    commands->addCompletedHandler([target = std::move(target), completion = std::move(completion),
                                   failures = failures_](const platform::GpuCommandBuffer& done) {
        // A failed job list may have left the buffer half written (or not
        // at all): it is never handed on.
        failures->note(done.succeeded() ? QString() : done.error());
        completion(done.succeeded() ? target : nullptr);
    });
    commands->commit();
}

}  // namespace tv::compositor
