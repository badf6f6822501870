/*
 * Sets up and tears down the GL state a renderer pass relies on. setPlainPassState switches off
 * the fixed-function tests. GpuPassObjects makes a vertex array and a sampler in the device's
 * context on first use and returns their names to that device when destroyed.
 * GpuPassStateRestorer's destructor unbinds what a pass bound.
 */
#include "platform/GpuPassState.h"

#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

#include <QOpenGLExtraFunctions>

namespace tv::platform {

void setPlainPassState(QOpenGLExtraFunctions& gl)
{
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_SCISSOR_TEST);
}

GpuPassObjects::~GpuPassObjects()
{
    // If the device has gone, its context and these names went with it, so there is nothing to
    // hand back.
    const std::shared_ptr<GpuDevice> owner = device_.lock();
    if (!owner)
        return;
    if (vertexArray_ != 0)
        owner->deferDeletion(GpuDevice::ObjectKind::vertexArray, vertexArray_);
    if (sampler_ != 0)
        owner->deferDeletion(GpuDevice::ObjectKind::sampler, sampler_);
}

void GpuPassObjects::make(GpuContext& context)
{
    QOpenGLExtraFunctions& gl = context.gl;
    // Recorded so that the destructor can return the names to this device's deferred deletion.
    device_ = context.device.weak_from_this();
    if (vertexArray_ == 0)
        gl.glGenVertexArrays(1, &vertexArray_);
    if (sampler_ == 0) {
        gl.glGenSamplers(1, &sampler_);
        gl.glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

GpuPassStateRestorer::GpuPassStateRestorer(GpuContext& context, int textureUnit)
    : gl_(context.gl), textureUnit_(textureUnit)
{
}

GpuPassStateRestorer::~GpuPassStateRestorer()
{
    gl_.glDisable(GL_BLEND);
    gl_.glUseProgram(0);
    gl_.glBindSampler(static_cast<GLuint>(textureUnit_), 0);
    // The active unit is selected before the texture unbind, so the unbind reaches textureUnit and
    // that unit stays active.
    gl_.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(textureUnit_));
    gl_.glBindTexture(GL_TEXTURE_2D, 0);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl_.glBindVertexArray(0);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace tv::platform
