#pragma once
// What a GPU job gets while it runs on the GPU thread: the device, its
// current OpenGL 3.3 core context and the context's functions. Valid only
// for the duration of the job; GPU thread only.

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

namespace tv::platform {

class GpuDevice;

struct GpuContext {
    GpuDevice& device;
    QOpenGLContext& context;
    QOpenGLExtraFunctions& gl;
};

}  // namespace tv::platform
