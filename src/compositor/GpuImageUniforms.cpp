/*
 * Sets a bound program's uniforms by name through the context's GL functions, looking up each
 * location on every call. setNodeUniforms() runs the SettingUniforms visitor over the step's node
 * operation, and each overload turns that node's settings into float or integer uniforms. Nodes
 * without settings set nothing: Empty, Source, Crop, SourceOver and ColorInvert. glUniform* writes
 * to the program currently in use, while locations are looked up in program_, so the object must
 * be built for the program that is bound.
 */
#include "compositor/GpuImageUniforms.h"

#include "compositor/FilterCoefficients.h"
#include "compositor/ImageGraphPlan.h"
#include "compositor/PerspectiveTransform.h"
#include "platform/GpuContext.h"

#include <cmath>
#include <cstddef>
#include <variant>

namespace tv::compositor {

namespace {

// Converts the nine double entries to float in the same order, each rounded to the nearest float.
std::array<float, 9> transformFloats(const PerspectiveTransform& transform)
{
    std::array<float, 9> values{};
    for (std::size_t i = 0; i < 9; ++i)
        values[i] = static_cast<float>(transform.m[i]);
    return values;
}

// The settings of one node as uniforms of its program.
class SettingUniforms {
public:
    SettingUniforms(GpuImageUniforms& uniforms, const PlanStep& step) : u_(uniforms), step_(step) {}

    void operator()(const graph::Empty&) const {}
    void operator()(const graph::Source&) const {}
    void operator()(const graph::Crop&) const {}
    void operator()(const graph::SourceOver&) const {}
    void operator()(const graph::ColorInvert&) const {}
    void operator()(const graph::ConstantColor& constant) const { u_.vector("constantColour", constant.color); }
    void operator()(const graph::AffineWarp& warp) const
    {
        // An affine inverse is widened to a 3x3 transform, so both kinds of warp feed the same
        // inverseTransform uniform of the warp program.
        const std::array<float, 9> m = transformFloats(PerspectiveTransform::fromAffine(warp.inverse));
        u_.matrix3("inverseTransform", m.data());
    }
    void operator()(const graph::PerspectiveWarp& warp) const
    {
        const std::array<float, 9> m = transformFloats(warp.inverse);
        u_.matrix3("inverseTransform", m.data());
    }
    void operator()(const graph::ClampToExtent& clamp) const
    {
        // The edge is the region of pixels covering the input's extent, passed as four ints (x0,
        // y0, x1, y1).
        const PixelRegion edge = PixelRegion::covering(clamp.input->extent);
        u_.integers("edge", static_cast<int>(edge.x0), static_cast<int>(edge.y0), static_cast<int>(edge.x1),
                    static_cast<int>(edge.y1));
    }
    void operator()(const graph::Dissolve& dissolve) const { u_.number("time", dissolve.time); }
    void operator()(const graph::ColorControls& controls) const
    {
        u_.number("brightness", controls.brightness);
        u_.number("contrast", controls.contrast);
        u_.number("saturation", controls.saturation);
    }
    void operator()(const graph::ColorMatrix& matrix) const
    {
        // Rows are flattened in row-major order, so rows[1][2] lands at index 6. matrix4() then
        // sends the array transposed.
        std::array<float, 16> rows{};
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t i = 0; i < 4; ++i)
                rows[k * 4 + i] = matrix.rows[k][i];
        u_.matrix4("matrix", rows.data());
        u_.vector("bias", matrix.bias);
    }
    // Numbers 0 to 3 select addition, screen, multiply and overlay inside the shared blend
    // program, and they have to match what that program tests for.
    void operator()(const graph::AdditionCompositing&) const { u_.integer("mode", 0); }
    void operator()(const graph::ScreenBlend&) const { u_.integer("mode", 1); }
    void operator()(const graph::MultiplyBlend&) const { u_.integer("mode", 2); }
    void operator()(const graph::OverlayBlend&) const { u_.integer("mode", 3); }
    void operator()(const graph::HueAdjust& hue) const
    {
        const std::array<float, 9> rotation = coefficients::hueRotation(hue.angle);
        u_.matrix3("rotation", rotation.data());
    }
    void operator()(const graph::TemperatureAndTint& balance) const
    {
        u_.vector("gains", coefficients::whiteBalanceGains({balance.neutral[0], balance.neutral[1]},
                                                           {balance.targetNeutral[0], balance.targetNeutral[1]}));
    }
    void operator()(const graph::GaussianBlur& blur) const
    {
        // The blur runs as two passes. The horizontal pass steps by (1, 0) and any other pass by
        // (0, 1). The weights come from the uniform block at kWeightsBinding, whose buffer the
        // pass binds.
        if (step_.pass == PlanStep::Pass::blurHorizontal)
            u_.integers("direction", 1, 0);
        else
            u_.integers("direction", 0, 1);
        u_.integer("reach", blur.kernelRadius);
        u_.block("BlurWeights", GpuImageUniforms::kWeightsBinding);
    }
    void operator()(const graph::Vignette& vignette) const
    {
        u_.vector("center", static_cast<float>(vignette.center.x), static_cast<float>(vignette.center.y));
        u_.number("intensity", vignette.intensity);
        u_.number("radius", vignette.radius);
    }
    void operator()(const graph::MotionBlur& blur) const
    {
        // A unit direction from the angle in radians: angle 0 gives (1, 0), and pi/2 gives about
        // (0, 1).
        u_.vector("direction", std::cos(blur.angle), std::sin(blur.angle));
        u_.number("radius", blur.radius);
        u_.integer("samples", blur.samples);
    }
    void operator()(const graph::RadialGradient& gradient) const
    {
        u_.vector("center", static_cast<float>(gradient.center.x), static_cast<float>(gradient.center.y));
        u_.number("radius0", gradient.radius0);
        u_.number("radius1", gradient.radius1);
        u_.vector("color0", gradient.color0);
        u_.vector("color1", gradient.color1);
    }
    void operator()(const graph::RoundedRectangle& shape) const
    {
        const ImagePoint center = shape.rect.center();
        u_.vector("center", static_cast<float>(center.x), static_cast<float>(center.y));
        // The half-size of the rectangle minus the corner radius on each axis. A 100 by 40
        // rectangle with radius 8 gives (42, 12).
        u_.vector("inner", static_cast<float>(shape.rect.width() / 2) - shape.radius,
                  static_cast<float>(shape.rect.height() / 2) - shape.radius);
        u_.number("cornerRadius", shape.radius);
        u_.vector("fill", shape.color);
    }
    void operator()(const graph::BlendWithMask& blend) const
    {
        u_.integer("invertMask", blend.invertMask ? 1 : 0);
    }
    void operator()(const graph::ColorCube& cube) const
    {
        // The sampler is pointed at unit kCubeUnit (3), where the pass binds the cube's 3D
        // texture.
        u_.integer("cube", GpuImageUniforms::kCubeUnit);
        u_.integer("dimension", cube.dimension);
    }

private:
    GpuImageUniforms& u_;
    const PlanStep& step_;
};

}  // namespace

// Keeps a reference to the context's GL functions, so the context has to outlive this object.
GpuImageUniforms::GpuImageUniforms(platform::GpuContext& context, unsigned program)
    : gl_(context.gl), program_(program)
{
}

void GpuImageUniforms::integer(const char* name, int value)
{
    gl_.glUniform1i(at(name), value);
}

void GpuImageUniforms::number(const char* name, float value)
{
    gl_.glUniform1f(at(name), value);
}

void GpuImageUniforms::vector(const char* name, float x, float y)
{
    gl_.glUniform2f(at(name), x, y);
}

void GpuImageUniforms::vector(const char* name, const std::array<float, 3>& v)
{
    gl_.glUniform3f(at(name), v[0], v[1], v[2]);
}

void GpuImageUniforms::vector(const char* name, const std::array<float, 4>& v)
{
    gl_.glUniform4f(at(name), v[0], v[1], v[2], v[3]);
}

void GpuImageUniforms::integers(const char* name, int x, int y)
{
    gl_.glUniform2i(at(name), x, y);
}

void GpuImageUniforms::integers(const char* name, int x, int y, int z, int w)
{
    gl_.glUniform4i(at(name), x, y, z, w);
}

// count is the number of ivec4 elements, so values holds 4 * count ints; integerArray2 and
// vectorArray4 likewise hold 2 * count and 4 * count values.
void GpuImageUniforms::integerArray4(const char* name, const int* values, int count)
{
    gl_.glUniform4iv(at(name), count, values);
}

void GpuImageUniforms::integerArray2(const char* name, const int* values, int count)
{
    gl_.glUniform2iv(at(name), count, values);
}

void GpuImageUniforms::vectorArray4(const char* name, const float* values, int count)
{
    gl_.glUniform4fv(at(name), count, values);
}

// A block the compiler dropped has GL_INVALID_INDEX. It is skipped without any error, as with
// uniform locations of -1.
void GpuImageUniforms::block(const char* name, unsigned binding)
{
    const unsigned index = gl_.glGetUniformBlockIndex(program_, name);
    if (index != GL_INVALID_INDEX)
        gl_.glUniformBlockBinding(program_, index, binding);
}

void GpuImageUniforms::matrix3(const char* name, const float* rowMajor)
{
    // GL_TRUE transposes the row-major array into GLSL's column-major layout.
    gl_.glUniformMatrix3fv(at(name), 1, GL_TRUE, rowMajor);
}

void GpuImageUniforms::matrix4(const char* name, const float* rowMajor)
{
    gl_.glUniformMatrix4fv(at(name), 1, GL_TRUE, rowMajor);
}

// Not cached. An inactive name gives -1, and GL ignores uniform calls at location -1.
int GpuImageUniforms::at(const char* name)
{
    return gl_.glGetUniformLocation(program_, name);
}

void setNodeUniforms(GpuImageUniforms& uniforms, const PlanStep& step)
{
    // Only the node's own settings are set here; the caller binds the program, textures and
    // buffers.
    std::visit(SettingUniforms(uniforms, step), step.node->operation);
}

}  // namespace tv::compositor
