#include "compositor/GpuStepRouting.h"

#include "compositor/AffineTransform.h"
#include "compositor/ImageGraphPlan.h"
#include "media/PixelBuffer.h"

#include <cmath>
#include <cstddef>
#include <variant>

namespace tv::compositor {

namespace {

// Blends whose result is the background, exactly, wherever the image is
// clear (addition is not one: it clamps the background too).
bool keepsClearedBackground(const graph::Operation& operation)
{
    return std::holds_alternative<graph::SourceOver>(operation)
           || std::holds_alternative<graph::ScreenBlend>(operation)
           || std::holds_alternative<graph::MultiplyBlend>(operation)
           || std::holds_alternative<graph::OverlayBlend>(operation);
}

// Routes the steps of one plan in order, each from the routes of the steps
// before it.
class StepRouter {
    using Route = GpuStepRoute;

public:
    StepRouter(const ImageGraphPlan& plan, GpuStepRouting& routing)
        : steps_(plan.steps()), routes_(routing.routes), from_(routing.from)
    {
    }

    void route(bool foldSteps)
    {
        routes_.assign(steps_.size(), Route::drawn);
        from_.assign(steps_.size(), PlanStep::kNoInput);
        for (std::size_t index = 0; index < steps_.size(); ++index) {
            const PlanStep& step = steps_[index];
            const graph::Operation& operation = step.node->operation;
            if (std::holds_alternative<graph::Source>(operation)) {
                routes_[index] = step.region.isEmpty() ? Route::clear : Route::source;
                continue;
            }
            if (!foldSteps)
                continue;
            if (step.region.isEmpty()) {
                routes_[index] = Route::clear;
            } else if (std::holds_alternative<graph::ConstantColor>(operation)) {
                routes_[index] = Route::constant;
            } else if (std::holds_alternative<graph::Crop>(operation)) {
                routes_[index] = step.inputs[0] == PlanStep::kNoInput ? Route::clear : Route::alias;
                from_[index] = step.inputs[0];
            } else if (std::holds_alternative<graph::SourceOver>(operation)) {
                routeSourceOver(index);
            } else if (const auto* warp = std::get_if<graph::AffineWarp>(&operation)) {
                const int input = step.inputs[0];
                if (input != PlanStep::kNoInput && routes_[static_cast<std::size_t>(input)] == Route::source
                    && isEightBit(input) && wholePixelShift(warp->inverse)) {
                    routes_[index] = Route::shifted;
                    from_[index] = input;
                }
            }
            if (routes_[index] == Route::drawn && keepsClearedBackground(operation) && canPatch(index))
                routes_[index] = Route::patched;
        }
    }

private:
    void routeSourceOver(std::size_t index)
    {
        const PlanStep& step = steps_[index];
        const int image = step.inputs[0];
        const int background = step.inputs[1];
        if (image == PlanStep::kNoInput || background == PlanStep::kNoInput) {
            from_[index] = image == PlanStep::kNoInput ? background : image;
            routes_[index] = from_[index] == PlanStep::kNoInput ? Route::clear : Route::alias;
        } else if (reachesThroughAliases(background, Route::constant)) {
            Route& imageRoute = routes_[static_cast<std::size_t>(image)];
            if (imageRoute == Route::drawn) {
                imageRoute = Route::folded;
                routes_[index] = Route::drawnOverConstant;
                from_[index] = image;
            } else if (!reachesThroughAliases(image, Route::underlay)
                       && !reachesThroughAliases(image, Route::constant)) {
                routes_[index] = Route::underlay;
            }
        }
    }

    // Whether the step, read through the aliases it stands on, is of the
    // route `wanted`.
    bool reachesThroughAliases(int index, Route wanted) const
    {
        for (int at = index; at != PlanStep::kNoInput; at = from_[static_cast<std::size_t>(at)]) {
            const Route route = routes_[static_cast<std::size_t>(at)];
            if (route == wanted)
                return true;
            if (route != Route::alias)
                return false;
        }
        return false;
    }

    // A source of 8-bit pixels, whose values are all finite.
    bool isEightBit(int index) const
    {
        const auto* source = std::get_if<graph::Source>(&steps_[static_cast<std::size_t>(index)].node->operation);
        return source && source->buffer && source->buffer->format() == media::PixelFormat::bgra8;
    }

    // Whether a blend can be drawn over its image's pixels only: its
    // background is a texture of the step's whole region, drawn by an
    // earlier step (read through crops that cut nothing of it), and the
    // image covers less than the region.
    bool canPatch(std::size_t index) const
    {
        const PlanStep& step = steps_[index];
        const int image = step.inputs[0];
        int background = step.inputs[1];
        if (image == PlanStep::kNoInput || background == PlanStep::kNoInput
            || steps_[static_cast<std::size_t>(image)].region == step.region)
            return false;
        while (routes_[static_cast<std::size_t>(background)] == Route::alias)
            background = from_[static_cast<std::size_t>(background)];
        const Route drawnBy = routes_[static_cast<std::size_t>(background)];
        return (drawnBy == Route::drawn || drawnBy == Route::drawnOverConstant || drawnBy == Route::patched)
               && steps_[static_cast<std::size_t>(background)].region == step.region;
    }

    const std::vector<PlanStep>& steps_;
    std::vector<Route>& routes_;
    std::vector<int>& from_;
};

}  // namespace

void routeGpuSteps(const ImageGraphPlan& plan, bool foldSteps, GpuStepRouting& into)
{
    StepRouter(plan, into).route(foldSteps);
}

std::optional<std::array<int, 2>> wholePixelShift(const AffineTransform& inverse)
{
    const auto asFloat = [](double v) { return static_cast<float>(v); };
    if (asFloat(inverse.a) != 1.0f || asFloat(inverse.b) != 0.0f || asFloat(inverse.c) != 0.0f
        || asFloat(inverse.d) != 1.0f)
        return std::nullopt;
    const float x = asFloat(inverse.tx);
    const float y = asFloat(inverse.ty);
    constexpr float kLimit = static_cast<float>(PixelRegion::kCoordinateLimit);
    if (!(std::fabs(x) <= kLimit && std::fabs(y) <= kLimit) || std::trunc(x) != x || std::trunc(y) != y)
        return std::nullopt;
    // The inverse maps an output pixel back by (tx, ty): the picture moves
    // the other way.
    return std::array<int, 2>{-static_cast<int>(x), -static_cast<int>(y)};
}

}  // namespace tv::compositor
