#pragma once
// GpuImageUniforms: sets the uniforms of the GpuImageEvaluator program in
// use by name; names the compiler dropped are ignored (location -1).
// setNodeUniforms() gives a node's settings to its program (a colour
// cube's texture and a blur's weights are bound by the pass, at the unit
// and binding named here).
//
// Threads: GPU thread only (used in jobs, with the program in use).

#include <array>

class QOpenGLExtraFunctions;

namespace tv::platform {
struct GpuContext;
}

namespace tv::compositor {

struct PlanStep;

class GpuImageUniforms {
public:
    // The texture unit of a colour cube's 3D texture.
    static constexpr int kCubeUnit = 3;
    // The uniform buffer binding of a blur's weights.
    static constexpr unsigned kWeightsBinding = 0;

    GpuImageUniforms(platform::GpuContext& context, unsigned program);

    void integer(const char* name, int value);
    void number(const char* name, float value);
    void vector(const char* name, float x, float y);
    void vector(const char* name, const std::array<float, 3>& v);
    void vector(const char* name, const std::array<float, 4>& v);
    void integers(const char* name, int x, int y);
    void integers(const char* name, int x, int y, int z, int w);
    void integerArray4(const char* name, const int* values, int count);
    void integerArray2(const char* name, const int* values, int count);
    void vectorArray4(const char* name, const float* values, int count);
    void block(const char* name, unsigned binding);
    // Row-major in memory; GL takes it transposed.
    void matrix3(const char* name, const float* rowMajor);
    void matrix4(const char* name, const float* rowMajor);

private:
    int at(const char* name);

    QOpenGLExtraFunctions& gl_;
    unsigned program_;
};

// The settings of the step's node as uniforms of its program.
void setNodeUniforms(GpuImageUniforms& uniforms, const PlanStep& step);

}  // namespace tv::compositor
