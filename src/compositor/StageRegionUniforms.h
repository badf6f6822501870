#pragma once
// StageRegionUniforms: the 26 numbers one region pass hands to its shaders
// (src/shaders/stageRegionVertex.glsl and stageRegionFragment.glsl), in
// their fixed order: the keystone homography, the slice, the edge-blend
// widths and curve, the fit and the orientation. They are set as 26 scalar
// float uniforms of the same names (kNames), not as a std140 block, where
// a float array would pad every element to 16 bytes. Plain value; any
// thread.

#include <array>
#include <cstdint>

namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::compositor {

struct EdgeBlendCurve;

struct StageRegionUniforms {
    static constexpr std::size_t kCount = 26;

    // The keystone map (QuadHomography): H11 = a, H21 = d, H31 = g,
    // H12 = b, H22 = e, H32 = h, H13 = c, H23 = f; H33 = 1.
    float homography11 = 1.0f;
    float homography21 = 0.0f;
    float homography31 = 0.0f;
    float homography12 = 0.0f;
    float homography22 = 1.0f;
    float homography32 = 0.0f;
    float homography13 = 0.0f;
    float homography23 = 0.0f;
    // Fractions of the canvas.
    float sliceOriginX = 0.0f;
    float sliceOriginY = 0.0f;
    float sliceWidth = 1.0f;
    float sliceHeight = 1.0f;
    // Blend zone widths: overlap pixels over the output's width or height.
    float blendLeft = 0.0f;
    float blendRight = 0.0f;
    float blendTop = 0.0f;
    float blendBottom = 0.0f;
    // The edge-blend curve (EdgeBlendCurve).
    float blendMidpoint = 0.5f;
    float blendLift = 0.0f;
    float blendGamma = 1.0f;
    float blendExponent = 1.0f;
    // SliceFit.
    float fitScaleX = 1.0f;
    float fitOffsetX = 0.0f;
    float fitScaleY = 1.0f;
    float fitOffsetY = 0.0f;
    // Of the orientation angle (degrees x pi / 180).
    float orientationCos = 1.0f;
    float orientationSin = 0.0f;

    // The uniform names, in the order of the fields.
    static const std::array<const char*, kCount> kNames;

    // The numbers for `display` on a canvas of `canvasWidth` x
    // `canvasHeight` into an output of `outputWidth` x `outputHeight`, with
    // the callers' curve settings.
    [[nodiscard]] static StageRegionUniforms make(const model::CanvasDisplayConfig& display, std::int64_t canvasWidth,
                                                  std::int64_t canvasHeight, std::int64_t outputWidth,
                                                  std::int64_t outputHeight, float lift, float gamma,
                                                  float exponent);

    // The fields in order.
    [[nodiscard]] std::array<float, kCount> values() const;
    [[nodiscard]] EdgeBlendCurve blendCurve() const;
};

}  // namespace tv::compositor
