#pragma once
// GpuFilterTables: the tables some of GpuImageEvaluator's filters read,
// kept between renders, least recently used first: a colour cube's entries
// as a 3D texture and a Gaussian blur's weights as a uniform buffer. The
// GL names of tables that fall out, and of all of them when the tables go,
// are deleted by the device before its next command buffer runs.
//
// Threads: GPU thread only (made and used in jobs).

#include "compositor/ImageGraphNode.h"
#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace tv::platform {
class GpuDevice;
class GpuProgram;
struct GpuContext;
}  // namespace tv::platform

namespace tv::compositor {

class GpuFilterTables {
public:
    // Colour cubes kept as 3D textures (one per distinct key setting in use).
    static constexpr std::size_t kRetainedCubes = 8;
    // Blur weights kept as uniform buffers (one per distinct blur setting in
    // use).
    static constexpr std::size_t kRetainedBlurWeights = 8;
    // The program that draws a blur's weights.
    static constexpr char kBlurWeightsProgram[] = "imageGraphBlurWeights";
    // Floats of a weights buffer, as the blur program declares it: room
    // for the widest blur.
    static constexpr int kWeightsCapacity = 4 * 376;

    explicit GpuFilterTables(std::weak_ptr<platform::GpuDevice> device);
    ~GpuFilterTables();
    GpuFilterTables(const GpuFilterTables&) = delete;
    GpuFilterTables& operator=(const GpuFilterTables&) = delete;

    // The uniform buffer of the blur's weights, made on a miss: drawn into a
    // row of 32-bit floats by the GPU itself (so that they are the values
    // its passes would work out), read back and stored in the buffer. The
    // bound framebuffer stays bound; the viewport and program in use do
    // not.
    [[nodiscard]] model::Result<unsigned> blurWeightsBuffer(platform::GpuContext& context,
                                                            const graph::GaussianBlur& blur);
    // The 3D texture of the cube's entries, uploaded on a miss (a cube is
    // known by the address of its shared entries). Leaves texture unit 0
    // active.
    [[nodiscard]] model::Result<unsigned> cubeTexture(platform::GpuContext& context, const graph::ColorCube& cube);

private:
    struct Cube {
        QByteArray entries;  // held so that its address stays the key
        int dimension = 0;
        unsigned texture = 0;
    };
    // A blur's 2 reach + 1 weights as 32-bit floats in a uniform buffer.
    struct BlurWeights {
        float sigma = 0;
        int reach = 0;
        unsigned buffer = 0;
    };

    std::weak_ptr<platform::GpuDevice> device_;
    std::vector<Cube> cubes_;                     // least recently used first
    std::vector<BlurWeights> blurWeights_;        // least recently used first
    std::vector<float> weightValues_;             // read back, kept for its capacity
    std::shared_ptr<platform::GpuProgram> weightsProgram_;
    QString weightsFailure_;  // set once its compile failed; never retried
};

}  // namespace tv::compositor
