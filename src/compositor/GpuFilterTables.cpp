/*
 * Keeps two small least-recently-used caches of GL objects for the GPU filters: uniform buffers of
 * Gaussian blur weights keyed by (sigma, reach), and 3D textures of colour cubes keyed by
 * dimension and the address of their entries. A hit moves its entry to the back of its vector. A
 * miss builds the object, evicts the front entry once the cache is full, and appends the new one.
 * Evicted objects, and all held ones on destruction, go to the device's deferred deletion; if the
 * device no longer exists, nothing is queued.
 */
#include "compositor/GpuFilterTables.h"

#include "compositor/FilterCoefficients.h"
#include "compositor/GpuImageEvaluator.h"
#include "compositor/GpuImageUniforms.h"
#include "compositor/ImageGraph.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuProgram.h"

#include <QLatin1String>

#include <algorithm>
#include <optional>

namespace tv::compositor {

// The weights buffer must fit a kernel reaching three times the maximum blur radius on each side:
// 2 reach + 1 taps.
static_assert(GpuFilterTables::kWeightsCapacity >= 2 * static_cast<int>(3 * ImageGraph::kMaximumBlurRadius) + 1);

GpuFilterTables::GpuFilterTables(std::weak_ptr<platform::GpuDevice> device) : device_(std::move(device)) {}

GpuFilterTables::~GpuFilterTables()
{
    // Once the device is gone its objects cannot be queued, so nothing is released here.
    const std::shared_ptr<platform::GpuDevice> owner = device_.lock();
    if (!owner)
        return;
    for (const Cube& cube : cubes_)
        owner->deferDeletion(platform::GpuDevice::ObjectKind::texture, cube.texture);
    for (const BlurWeights& weights : blurWeights_)
        owner->deferDeletion(platform::GpuDevice::ObjectKind::buffer, weights.buffer);
}

model::Result<unsigned> GpuFilterTables::blurWeightsBuffer(platform::GpuContext& context,
                                                           const graph::GaussianBlur& blur)
{
    for (auto it = blurWeights_.begin(); it != blurWeights_.end(); ++it) {
        // Sigma is compared exactly, so a sigma differing only in its last bit builds another
        // buffer.
        if (it->sigma == blur.sigma && it->reach == blur.kernelRadius) {
            // Rotating the hit to the back keeps the order least recently used first, so the front
            // is always the entry evicted.
            std::rotate(it, it + 1, blurWeights_.end());
            return blurWeights_.back().buffer;
        }
    }
    if (!weightsProgram_) {
        // After a failed compile, every later call returns the stored error without compiling
        // again.
        if (!weightsFailure_.isEmpty())
            return model::fail(weightsFailure_);
        model::Result<std::shared_ptr<platform::GpuProgram>> made = platform::GpuProgram::make(
            context, QLatin1String(GpuImageEvaluator::kVertexProgram), QLatin1String(kBlurWeightsProgram));
        if (!made) {
            weightsFailure_ = made.error();
            return made.failure();
        }
        weightsProgram_ = *made;
    }
    QOpenGLExtraFunctions& gl = context.gl;
    int bound = 0;
    // The caller's draw framebuffer is saved so it can be rebound after the offscreen draw.
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    const int width = 2 * blur.kernelRadius + 1;
    // Example: reach 3 gives 7 taps. The width is checked before any texture or framebuffer is
    // made.
    if (width > kWeightsCapacity)
        return model::fail(QStringLiteral("a blur of %1 taps is wider than its program takes").arg(width));
    BlurWeights made{blur.sigma, blur.kernelRadius, 0};
    unsigned texture = 0;
    unsigned framebuffer = 0;
    gl.glGenTextures(1, &texture);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // A single row of R32F texels, one per tap, is the render target the weights are drawn into.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, 1, 0, GL_RED, GL_FLOAT, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        gl.glViewport(0, 0, width, 1);
        weightsProgram_->use(context);
        GpuImageUniforms uniforms(context, weightsProgram_->name());
        uniforms.integer("reach", blur.kernelRadius);
        uniforms.number("twoSigmaSquared", 2.0f * blur.sigma * blur.sigma);
        uniforms.number("norm", coefficients::gaussianNormalisation(blur.sigma, blur.kernelRadius));
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        // Once per setting: a wait for the GPU here costs nothing later.
        weightValues_.assign(static_cast<std::size_t>(kWeightsCapacity), 0.0f);
        gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
        // Alignment 4 and row length 0 read the one row of floats packed tightly.
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // Only width floats are read; the rest of the kWeightsCapacity-long array stays 0, so the
        // buffer is zero past the last tap.
        gl.glReadPixels(0, 0, width, 1, GL_RED, GL_FLOAT, weightValues_.data());
        gl.glGenBuffers(1, &made.buffer);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, made.buffer);
        // The buffer is always kWeightsCapacity floats, the size the blur program declares,
        // whatever the width.
        gl.glBufferData(GL_UNIFORM_BUFFER, kWeightsCapacity * static_cast<int>(sizeof(float)), weightValues_.data(),
                        GL_STATIC_DRAW);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    // The saved binding is restored, and the temporary framebuffer and texture are deleted on
    // success and failure alike; only the uniform buffer outlives the call.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(bound));
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteTextures(1, &texture);
    // This picks up any error from the whole sequence, including the readback and the upload.
    const std::optional<QString> error = platform::takeGLError(context);
    if (!complete || error) {
        // The new buffer was never handed out, so it is deleted at once rather than deferred.
        if (made.buffer != 0)
            gl.glDeleteBuffers(1, &made.buffer);
        return model::fail(QStringLiteral("the weights of a blur could not be drawn: %1")
                               .arg(error ? *error : QStringLiteral("incomplete framebuffer")));
    }
    // The least recently used buffer is evicted once kRetainedBlurWeights are held, so the cache
    // never grows past that count.
    if (blurWeights_.size() >= kRetainedBlurWeights) {
        if (const std::shared_ptr<platform::GpuDevice> owner = device_.lock())
            owner->deferDeletion(platform::GpuDevice::ObjectKind::buffer, blurWeights_.front().buffer);
        blurWeights_.erase(blurWeights_.begin());
    }
    blurWeights_.push_back(made);
    return made.buffer;
}

model::Result<unsigned> GpuFilterTables::cubeTexture(platform::GpuContext& context, const graph::ColorCube& cube)
{
    for (auto it = cubes_.begin(); it != cubes_.end(); ++it) {
        // The key is the entries' data pointer: a cube sharing the same QByteArray data hits,
        // while equal entries held in a separate copy miss and are uploaded again.
        if (it->dimension == cube.dimension && it->entries.constData() == cube.entries.constData()) {
            std::rotate(it, it + 1, cubes_.end());
            return cubes_.back().texture;
        }
    }
    QOpenGLExtraFunctions& gl = context.gl;
    unsigned name = 0;
    gl.glGenTextures(1, &name);
    // Name 0 means no texture could be generated.
    if (name == 0)
        return model::fail(QStringLiteral("no texture name for a colour cube"));
    // The texture is bound on the cube's own unit while it is set up; unit 0 is made active again
    // before returning.
    gl.glActiveTexture(GL_TEXTURE0 + GpuImageUniforms::kCubeUnit);
    gl.glBindTexture(GL_TEXTURE_3D, name);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // dimension³ RGBA32F texels are read directly from the entries, with the unpack state set just
    // above.
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, cube.dimension, cube.dimension, cube.dimension, 0, GL_RGBA,
                    GL_FLOAT, cube.entries.constData());
    gl.glBindTexture(GL_TEXTURE_3D, 0);
    gl.glActiveTexture(GL_TEXTURE0);
    // On an upload error the new name is deleted straight away and nothing is cached.
    if (std::optional<QString> error = platform::takeGLError(context)) {
        gl.glDeleteTextures(1, &name);
        return model::fail(QStringLiteral("colour cube upload failed: ") + *error);
    }
    if (cubes_.size() >= kRetainedCubes) {
        if (const std::shared_ptr<platform::GpuDevice> owner = device_.lock())
            owner->deferDeletion(platform::GpuDevice::ObjectKind::texture, cubes_.front().texture);
        cubes_.erase(cubes_.begin());
    }
    // Holding the entries keeps their data alive, so the address used as the key cannot be freed
    // and reused by another cube while it is cached.
    cubes_.push_back(Cube{cube.entries, cube.dimension, name});
    return name;
}

}  // namespace tv::compositor
