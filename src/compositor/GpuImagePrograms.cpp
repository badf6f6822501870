/*
 * Compiles and caches the fragment programs of the image-graph passes. program() looks up a slot
 * by program kind and its three variant numbers, adding an empty slot on first request. It then
 * returns the compiled program, the remembered failure, or the result of compileVariant(), and
 * stores whichever it got. compileVariant() loads the vertex, prelude, node body and finish
 * sources, puts the variant's defines after the prelude's first line, and joins prelude, body and
 * finish into one fragment source. fragmentName(), programFor() and readsOwnPixelsOnly() only map
 * node kinds to programs and programs to properties, and hold no state.
 */
#include "compositor/GpuImagePrograms.h"

#include "compositor/GpuImageEvaluator.h"
#include "platform/GpuContext.h"
#include "platform/GpuProgram.h"

#include <QByteArray>
#include <QLatin1String>

#include <algorithm>
#include <type_traits>
#include <variant>

namespace tv::compositor {

namespace {

using model::Result;

// If any of the four resources fails to load, the variant fails with that resource's failure and
// nothing is compiled; program() then keeps that failure in the slot.
Result<std::shared_ptr<platform::GpuProgram>> compileVariant(platform::GpuContext& context, GpuImageProgram which,
                                                             int inputModes, int knownInside, int plainSums)
{
    // The one name serves both as the resource loaded for the body and as the program name passed
    // to fromSource().
    const QString fragment = QLatin1String(fragmentName(which));
    Result<QByteArray> vertexSource =
        platform::GpuProgram::shaderSource(QLatin1String(GpuImageEvaluator::kVertexProgram));
    if (!vertexSource)
        return vertexSource.failure();
    Result<QByteArray> prelude = platform::GpuProgram::shaderSource(QLatin1String(GpuImageEvaluator::kPrelude));
    if (!prelude)
        return prelude.failure();
    Result<QByteArray> body = platform::GpuProgram::shaderSource(fragment);
    if (!body)
        return body.failure();
    Result<QByteArray> finish = platform::GpuProgram::shaderSource(QLatin1String(GpuImageEvaluator::kFinish));
    if (!finish)
        return finish.failure();
    // The variant's modes go right after the #version line, which has to
    // come first.
    QByteArray source = *prelude;
    // The defines start just past the first newline: if that newline is at index 16, they go in at
    // byte 17. A prelude with no newline gives -1 + 1 = 0, so the defines then come before all of
    // it.
    const qsizetype versionEnd = source.indexOf('\n') + 1;
    // For example, inputModes 5, knownInside 0 and plainSums 2 give the three lines "#define
    // INPUT_MODES 5", "#define KNOWN_INSIDE 0" and "#define PLAIN_SUMS 2".
    source.insert(versionEnd, "#define INPUT_MODES " + QByteArray::number(inputModes) + "\n#define KNOWN_INSIDE "
                                  + QByteArray::number(knownInside) + "\n#define PLAIN_SUMS "
                                  + QByteArray::number(plainSums) + '\n');
    // The joining newlines keep a file whose last line has no newline from running into the first
    // line of the next file.
    return platform::GpuProgram::fromSource(context, *vertexSource, source + '\n' + *body + '\n' + *finish, fragment);
}

}  // namespace

// Every enumerator has its own case. The return after the switch is reached only for a value
// outside the enum, which then gets the copy program's name.
const char* fragmentName(GpuImageProgram program)
{
    switch (program) {
    case GpuImageProgram::copy: return "imageGraphCopy";
    case GpuImageProgram::constant: return "imageGraphConstant";
    case GpuImageProgram::warp: return "imageGraphWarp";
    case GpuImageProgram::clamp: return "imageGraphClamp";
    case GpuImageProgram::sourceOver: return "imageGraphSourceOver";
    case GpuImageProgram::dissolve: return "imageGraphDissolve";
    case GpuImageProgram::colorControls: return "imageGraphColorControls";
    case GpuImageProgram::colorMatrix: return "imageGraphColorMatrix";
    case GpuImageProgram::blend: return "imageGraphBlend";
    case GpuImageProgram::hueAdjust: return "imageGraphHueAdjust";
    case GpuImageProgram::temperature: return "imageGraphTemperature";
    case GpuImageProgram::gaussianBlur: return "imageGraphGaussianBlur";
    case GpuImageProgram::vignette: return "imageGraphVignette";
    case GpuImageProgram::motionBlur: return "imageGraphMotionBlur";
    case GpuImageProgram::radialGradient: return "imageGraphRadialGradient";
    case GpuImageProgram::roundedRectangle: return "imageGraphRoundedRectangle";
    case GpuImageProgram::colorInvert: return "imageGraphColorInvert";
    case GpuImageProgram::blendWithMask: return "imageGraphBlendWithMask";
    case GpuImageProgram::colorCube: return "imageGraphColorCube";
    }
    return "imageGraphCopy";
}

// The alternative is chosen at compile time. Any alternative not named here, such as Source, Crop
// or Empty, maps to copy. The four blends share one program and are told apart by the "mode"
// uniform that SettingUniforms sets.
GpuImageProgram programFor(const graph::Operation& operation)
{
    using namespace graph;
    return std::visit(
        [](const auto& node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, ConstantColor>) return GpuImageProgram::constant;
            else if constexpr (std::is_same_v<T, AffineWarp> || std::is_same_v<T, PerspectiveWarp>)
                return GpuImageProgram::warp;
            else if constexpr (std::is_same_v<T, ClampToExtent>) return GpuImageProgram::clamp;
            else if constexpr (std::is_same_v<T, SourceOver>) return GpuImageProgram::sourceOver;
            else if constexpr (std::is_same_v<T, Dissolve>) return GpuImageProgram::dissolve;
            else if constexpr (std::is_same_v<T, ColorControls>) return GpuImageProgram::colorControls;
            else if constexpr (std::is_same_v<T, ColorMatrix>) return GpuImageProgram::colorMatrix;
            else if constexpr (std::is_same_v<T, AdditionCompositing> || std::is_same_v<T, ScreenBlend>
                               || std::is_same_v<T, MultiplyBlend> || std::is_same_v<T, OverlayBlend>)
                return GpuImageProgram::blend;
            else if constexpr (std::is_same_v<T, HueAdjust>) return GpuImageProgram::hueAdjust;
            else if constexpr (std::is_same_v<T, TemperatureAndTint>) return GpuImageProgram::temperature;
            else if constexpr (std::is_same_v<T, GaussianBlur>) return GpuImageProgram::gaussianBlur;
            else if constexpr (std::is_same_v<T, Vignette>) return GpuImageProgram::vignette;
            else if constexpr (std::is_same_v<T, MotionBlur>) return GpuImageProgram::motionBlur;
            else if constexpr (std::is_same_v<T, RadialGradient>) return GpuImageProgram::radialGradient;
            else if constexpr (std::is_same_v<T, RoundedRectangle>) return GpuImageProgram::roundedRectangle;
            else if constexpr (std::is_same_v<T, ColorInvert>) return GpuImageProgram::colorInvert;
            else if constexpr (std::is_same_v<T, BlendWithMask>) return GpuImageProgram::blendWithMask;
            else if constexpr (std::is_same_v<T, ColorCube>) return GpuImageProgram::colorCube;
            // Sources, crops and empties copy.
            else return GpuImageProgram::copy;
        },
        operation);
}

// Only the twelve programs listed first return true. A value outside the enum falls through to
// false, so a test is never assumed to hold at that program's reads.
bool readsOwnPixelsOnly(GpuImageProgram program)
{
    switch (program) {
    case GpuImageProgram::copy:
    case GpuImageProgram::sourceOver:
    case GpuImageProgram::dissolve:
    case GpuImageProgram::colorControls:
    case GpuImageProgram::colorMatrix:
    case GpuImageProgram::blend:
    case GpuImageProgram::hueAdjust:
    case GpuImageProgram::temperature:
    case GpuImageProgram::vignette:
    case GpuImageProgram::colorInvert:
    case GpuImageProgram::blendWithMask:
    case GpuImageProgram::colorCube:
        return true;
    case GpuImageProgram::constant:
    case GpuImageProgram::warp:
    case GpuImageProgram::clamp:
    case GpuImageProgram::gaussianBlur:
    case GpuImageProgram::motionBlur:
    case GpuImageProgram::radialGradient:
    case GpuImageProgram::roundedRectangle:
        return false;
    }
    return false;
}

GpuImagePrograms::GpuImagePrograms() = default;
GpuImagePrograms::~GpuImagePrograms() = default;

// A linear search over the slots, which grow by one for each combination of kind and variant
// numbers ever requested. The context is not part of the key: a slot keeps the program compiled
// for the context of its first successful call.
Result<const platform::GpuProgram*> GpuImagePrograms::program(platform::GpuContext& context, GpuImageProgram which,
                                                              int inputModes, int knownInside, int plainSums)
{
    auto found = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& slot) {
        return slot.which == which && slot.inputModes == inputModes && slot.knownInside == knownInside
               && slot.plainSums == plainSums;
    });
    // A new slot has no program and an empty failure, so the lookup below goes on to compile it.
    if (found == slots_.end()) {
        slots_.push_back(Slot{which, inputModes, knownInside, plainSums, nullptr, QString()});
        found = slots_.end() - 1;
    }
    Slot& slot = *found;
    // The pointer is to the GpuProgram owned by the slot's shared_ptr. It stays valid when the
    // vector grows and moves its slots, and it lives as long as this object.
    if (slot.program)
        return slot.program.get();
    // A non-empty failure means an earlier compile failed, and its text is returned again without
    // recompiling. A failure whose text is empty is not remembered, so that variant is compiled
    // again on the next call.
    if (!slot.failure.isEmpty())
        return model::fail(slot.failure);
    Result<std::shared_ptr<platform::GpuProgram>> made =
        compileVariant(context, which, inputModes, knownInside, plainSums);
    if (!made) {
        slot.failure = made.error();
        return made.failure();
    }
    slot.program = *made;
    return slot.program.get();
}

}  // namespace tv::compositor
