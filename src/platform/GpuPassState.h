#pragma once
// What the GL passes of the renderers share: the fixed-function state of a
// plain full-target pass, a vertex array and sampler of their own, and
// putting the context's bindings back when a pass ends.
//
// Threads: the functions and the restorer on the GPU thread, inside a job;
// GpuPassObjects may be destroyed on any thread.

#include <memory>

class QOpenGLExtraFunctions;

namespace tv::platform {

class GpuDevice;
struct GpuContext;

// Blending, depth test, face culling and scissor test off.
void setPlainPassState(QOpenGLExtraFunctions& gl);

// The vertex array (passes draw without vertex buffers, or bind their own)
// and the sampler (linear filtering, clamped to the edge) of one renderer,
// made in its device's context by the first pass. Sampling through its own
// sampler leaves the filtering of textures shared with other contexts as
// those set it. The names go back to the device for deletion when this
// goes, from any thread.
class GpuPassObjects {
public:
    GpuPassObjects() = default;
    ~GpuPassObjects();
    GpuPassObjects(const GpuPassObjects&) = delete;
    GpuPassObjects& operator=(const GpuPassObjects&) = delete;

    // Makes both unless made already.
    void make(GpuContext& context);
    [[nodiscard]] unsigned vertexArray() const { return vertexArray_; }
    [[nodiscard]] unsigned sampler() const { return sampler_; }

private:
    std::weak_ptr<GpuDevice> device_;
    unsigned vertexArray_ = 0;
    unsigned sampler_ = 0;
};

// On leaving scope, on every path of a pass: no program, no sampler or
// texture on `textureUnit` (left as the active unit), no array buffer,
// vertex array or framebuffer bound, blending off, as the other passes of
// the context expect it.
class GpuPassStateRestorer {
public:
    GpuPassStateRestorer(GpuContext& context, int textureUnit);
    ~GpuPassStateRestorer();
    GpuPassStateRestorer(const GpuPassStateRestorer&) = delete;
    GpuPassStateRestorer& operator=(const GpuPassStateRestorer&) = delete;

private:
    QOpenGLExtraFunctions& gl_;
    const int textureUnit_;
};

}  // namespace tv::platform
